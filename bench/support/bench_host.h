// A benchmark process acts as a host: a private registry, the module registered in it.
#pragma once

#include "pendrel/OruPendrel.h"

namespace pendrel::bench {

// Sets up the private registry and registers the module once; safe to call repeatedly.
void ensureModuleRegistered();

}  // namespace pendrel::bench
