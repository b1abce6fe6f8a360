// Keys are stored by parent and folded name, so a key costs the same at any depth; values by
// key and folded name, enumerated in the order they were first written (rowid).
//
// The earlier tables stored every key with its full folded path, its parent's folded path and
// its stored path: keys(fold, parent, path) and vals(key, fold, name, kind, data), the key
// given by its folded path.
#include "schema.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

#include "hive.h"

namespace pendrel::registry {
namespace {

constexpr const char* kCurrentTables =
    "CREATE %s TABLE IF NOT EXISTS nodes(id INTEGER PRIMARY KEY, parent INTEGER NOT NULL, fold TEXT NOT NULL, "
    "name TEXT NOT NULL, UNIQUE(parent, fold));"
    "CREATE %s TABLE IF NOT EXISTS items(node INTEGER NOT NULL, fold TEXT NOT NULL, name TEXT NOT NULL, "
    "kind INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(node, fold));";

void createTables(sql::Database& db, bool temporary) {
  std::string sql = kCurrentTables;
  for (std::size_t at; (at = sql.find("%s")) != std::string::npos;) sql.replace(at, 2, temporary ? "TEMP" : "");
  db.exec(sql.c_str());
}

bool hasTable(sql::Database& db, const char* name) {
  auto st = db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
  st.bind(1, std::string_view(name));
  return st.step();
}

// Copies the earlier tables into the current ones, parents before children.
void copyEarlierTables(sql::Database& db, const char* into) {
  std::vector<std::tuple<std::size_t, std::string, std::string, std::string>> keys;  // depth, fold, parent, path
  {
    auto st = db.prepare("SELECT fold, parent, path FROM main.keys");
    while (st.step()) {
      std::string path = st.text(2);
      keys.emplace_back(splitPath(path).size(), st.text(0), st.text(1), std::move(path));
    }
  }
  std::sort(keys.begin(), keys.end());
  const std::string schema = into;
  const std::string insertNode = "INSERT INTO " + schema + ".nodes(parent, fold, name) VALUES(?, ?, ?) RETURNING id";
  const std::string insertItem = "INSERT OR REPLACE INTO " + schema + ".items(node, fold, name, kind, data) VALUES(?, ?, ?, ?, ?)";
  std::map<std::string, int64_t> ids{{"", 0}};
  for (const auto& [depth, foldPath, parentFold, path] : keys) {
    auto parent = ids.find(parentFold);
    if (parent == ids.end()) continue;  // an orphan the earlier tables could not reach either
    const auto levels = splitPath(path);
    if (levels.empty()) continue;
    sql::Statement st(db, insertNode.c_str());
    st.bind(1, parent->second).bind(2, fold(levels.back())).bind(3, levels.back());
    if (st.step()) ids[foldPath] = st.integer(0);
    st.run();
  }
  auto values = db.prepare("SELECT key, fold, name, kind, data FROM main.vals ORDER BY rowid");
  while (values.step()) {
    auto node = ids.find(values.text(0));
    if (node == ids.end()) continue;
    sql::Statement st(db, insertItem.c_str());
    st.bind(1, node->second).bind(2, values.text(1)).bind(3, values.text(2)).bind(4, values.integer(3)).bind(5, values.blob(4));
    st.run();
  }
}

}  // namespace

void ensureSchema(sql::Database& db) {
  if (db.readOnly()) {
    if (!hasTable(db, "nodes") && hasTable(db, "keys") && hasTable(db, "vals")) {
      createTables(db, true);
      copyEarlierTables(db, "temp");
    }
    return;
  }
  if (hasTable(db, "nodes") && hasTable(db, "items")) return;  // nothing to write: no lock taken
  sql::Transaction tx(db);
  if (!hasTable(db, "nodes")) {
    createTables(db, false);
    if (hasTable(db, "keys") && hasTable(db, "vals")) {
      copyEarlierTables(db, "main");
      db.exec("DROP TABLE main.vals; DROP TABLE main.keys;");
    }
  }
  tx.commit();
}

}  // namespace pendrel::registry
