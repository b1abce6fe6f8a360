/*
 * Locates the loaded module's own file from an address inside it, and keeps the single
 * library-wide mutex.
 */
#include "frame/module_info.h"

#include "pendrel/modules.h"

namespace pendrel::frame {

std::string modulePath() {
  static const char anchor = 0;  // any address inside this module
  return moduleFileName(moduleHandleOf(&anchor)).value_or(std::string());
}

std::string moduleFolder() {
  std::string path = modulePath();
  auto slash = path.rfind('/');
  // A path without a slash, including an empty one, gives "."; "/opt/lib/x.so" gives "/opt/lib".
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::mutex& libraryLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace pendrel::frame
