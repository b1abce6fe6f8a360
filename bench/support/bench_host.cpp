/*
 * Gives a benchmark process its own registry in a fresh temporary folder, named through
 * PENDREL_REGISTRY_DIR, and registers the module there by calling its exported DllRegisterServer;
 * the folder is removed at exit.
 */
#include "support/bench_host.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace pendrel::bench {

void ensureModuleRegistered() {
  static const bool done = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "pendrel-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    setenv("PENDREL_REGISTRY_DIR", pattern.c_str(), 1);
    // Static so that the atexit lambda, which captures nothing, can still reach the path.
    static std::string folder = pattern;
    std::atexit([] { std::filesystem::remove_all(folder); });
    void* module = ::dlopen(PENDREL_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    auto reg = module ? reinterpret_cast<PFN_DllRegisterServer>(::dlsym(module, "DllRegisterServer")) : nullptr;
    if (!reg || reg() != S_OK) {
      std::fprintf(stderr, "cannot register %s\n", PENDREL_MODULE_PATH);
      std::abort();
    }
    return true;
  }();
  (void)done;
}

}  // namespace pendrel::bench
