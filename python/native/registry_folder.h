// The registry folder a script asked for with PENDREL_REGISTRY_DIR, checked before the first
// look-up: a missing folder would be made there (and found empty), an unreadable one read as
// empty, and every class looked for in vain.
#pragma once

#include <string>

namespace pendrel::python {

// Raises pendrel.ComError naming the variable and its folder ("no class 'X' is registered:
// PENDREL_REGISTRY_DIR names '/x', which is not an existing folder ..."), with the status of a
// missing path or of denied access; `what` says what was being done.
void checkRegistryFolder(const std::string& what);

}  // namespace pendrel::python
