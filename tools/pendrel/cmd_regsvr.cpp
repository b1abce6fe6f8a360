// pendrel regsvr: a module registers (or unregisters) itself through its own entry points.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "arguments.h"
#include "command.h"
#include "pendrel/registry.h"
#include "pendrel/text.h"

namespace pendrel::tool {

namespace {

// Why a registration could not write to the hive it was writing, as the store tells it: the
// store's file is damaged, or this user may not write it. Empty when the store looks sound.
std::string storeFault(registry::Root hive) {
  const std::string file = registry::hivePath(hive);
  const std::string folder = file.substr(0, file.rfind('/'));
  if (::access(file.c_str(), F_OK) != 0) return "";
  try {
    const std::string check = registry::integrityCheck(hive);
    if (check != "ok") return "The registry store " + file + " is damaged: " + check;
  } catch (const registry::RegistryError& e) {
    return e.what();
  }
  if (::access(file.c_str(), W_OK) != 0 || ::access(folder.c_str(), W_OK) != 0)
    return "Access to the registry store " + file + " is denied.";
  return "";
}

int registerModule(const std::string& module, bool unregister, bool perUser) {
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
    SetErrorInfo(0, nullptr);
    hr = fn();
  }
  // The record is read before the module goes: its texts are the module's to explain.
  std::optional<ErrorRecord> record = FAILED(hr) ? takeErrorRecord() : std::nullopt;
  ::dlclose(handle);
  if (FAILED(hr)) {
    std::string why = record && !record->description.empty() ? text::toUtf8(record->description) : statusText(hr);
    const std::size_t cause = why.find('\r');
    // A store that cannot be written is named with its fault; the status of the first entry
    // that failed (often the type library's) would not say which file or why.
    const registry::Root hive = perUser ? registry::Root::CurrentUser : registry::Root::LocalMachine;
    if (const std::string fault = storeFault(hive); !fault.empty()) {
      std::fprintf(stderr, "pendrel regsvr: %s failed in %s: %s: %s\n", entry, resolved, why.substr(0, cause).c_str(),
                   fault.c_str());
      if (fault.starts_with("Access") && !perUser)
        std::fprintf(stderr,
                     "  Registering for the machine needs write access to its registry (run as root); --user "
                     "registers for the current user only.\n");
      return 1;
    }
    for (std::size_t p = 0; (p = why.find('\r', p)) != std::string::npos;) why.replace(p, 1, ": ");
    std::fprintf(stderr, "pendrel regsvr: %s failed in %s: %s (%s)\n", entry, resolved, why.c_str(),
                 statusName(hr).c_str());
    return 1;
  }
  std::printf("%s succeeded in %s%s\n", entry, resolved, perUser ? " (current user)" : "");
  return 0;
}

}  // namespace

Command addRegsvrCommand(CLI::App& tool) {
  struct Options {
    std::string module;
    bool unregister = false, perUser = false;
  };
  auto o = std::make_shared<Options>();
  CLI::App* app = tool.add_subcommand("regsvr", "Registers (or unregisters) a module's classes and type library "
                                                "through its own entry points.");
  setUsage(app, "usage: pendrel regsvr [--unregister] [--user] MODULE");
  app->add_option("MODULE", o->module, "the module's file (libPendrel02.so, libPendrelDesktop.so)")->required();
  app->add_flag("-u,--unregister", o->unregister, "unregister instead");
  app->add_flag("--user", o->perUser, "for the current user only (the machine's hive needs write access to it)");
  return {app, [o] { return registerModule(o->module, o->unregister, o->perUser); }};
}

}  // namespace pendrel::tool
