// The tables of a hive, and the move of a hive written with the earlier tables to these.
#pragma once

#include "sqlite_db.h"

namespace pendrel::registry {

// Makes sure the hive has its tables. A writable hive that still has the earlier tables (every
// key stored by its full path) is moved to the current ones in one transaction; a read-only one
// is read through temporary tables filled from the earlier ones.
void ensureSchema(sql::Database& db);

}  // namespace pendrel::registry
