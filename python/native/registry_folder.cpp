/*
 * Checks the folder that PENDREL_REGISTRY_DIR names before a registry look-up and raises ComError
 * when it cannot be entered, is missing or not a folder, or cannot be read and searched; an unset
 * or empty variable means no check.
 */
#include "registry_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "errors.h"

namespace pendrel::python {

void checkRegistryFolder(const std::string& what) {
  const char* dir = std::getenv("PENDREL_REGISTRY_DIR");
  if (!dir || !*dir) return;
  const std::string named = what + ": PENDREL_REGISTRY_DIR names '" + std::string(dir) + "', which ";
  auto unreadable = [&] {
    raiseDescribed(static_cast<HRESULT>(0x80070005),  // access denied
                   named + "this user may not read (give read access, or name another folder)");
  };
  struct stat st {};
  const bool found = ::stat(dir, &st) == 0;
  if (!found && errno == EACCES) unreadable();  // a folder on the way may not be entered
  if (!found || !S_ISDIR(st.st_mode))
    raiseDescribed(static_cast<HRESULT>(0x80070003),  // the path was not found
                   named + "is not an existing folder (create it, or unset the variable)");
  // Read and search rights are both needed to list the folder and reach its entries.
  if (::access(dir, R_OK | X_OK) != 0) unreadable();
}

}  // namespace pendrel::python
