// pendrel regsvr: a module registers (or unregisters) itself through its own entry points.
#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "arguments.h"
#include "pendrel/registry.h"

namespace pendrel::tool {

int runRegsvr(const std::vector<std::string>& args) {
  bool unregister = false, perUser = false;
  std::string module;
  for (const std::string& a : args) {
    if (a == "--unregister" || a == "-u") unregister = true;
    else if (a == "--user") perUser = true;
    else if (module.empty()) module = a;
    else throw std::invalid_argument("usage: pendrel regsvr [--unregister] [--user] MODULE");
  }
  if (module.empty()) throw std::invalid_argument("usage: pendrel regsvr [--unregister] [--user] MODULE");
  char resolved[PATH_MAX];
  if (!::realpath(module.c_str(), resolved)) throw std::runtime_error("cannot find module " + module);

  void* handle = ::dlopen(resolved, RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw std::runtime_error(std::string("cannot load module: ") + ::dlerror());
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto fn = reinterpret_cast<PFN_DllRegisterServer>(::dlsym(handle, entry));
  if (!fn) {
    ::dlclose(handle);
    throw std::runtime_error(std::string(resolved) + " has no entry point " + entry);
  }
  HRESULT hr;
  {
    std::optional<registry::ClassesRootToUser> toUser;
    if (perUser) toUser.emplace();
    hr = fn();
  }
  ::dlclose(handle);
  if (FAILED(hr)) {
    std::fprintf(stderr, "%s failed in %s: %s\n", entry, resolved, statusName(hr).c_str());
    return 1;
  }
  std::printf("%s succeeded in %s%s\n", entry, resolved, perUser ? " (current user)" : "");
  return 0;
}

}  // namespace pendrel::tool
