// The module's start-up runs when the shared object is loaded, before any host call can
// arrive; the steps run once, in this order, and stop in reverse order on unload.
#include "frame/module.h"

#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "arith/arithmetic_ex_object.h"
#include "arith/arithmetic_object.h"
#include "arith/random.h"
#include "chem/molecular_weight_object.h"
#include "frame/server.h"
#include "support/shared_wrappers.h"
#include "util/hash_object.h"
#include "util/string_functions_object.h"

namespace pendrel::frame {

std::string modulePath() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&modulePath), &info) || !info.dli_fname) return {};
  char resolved[PATH_MAX];
  if (::realpath(info.dli_fname, resolved)) return resolved;
  return info.dli_fname;
}

std::string moduleFolder() {
  std::string path = modulePath();
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::mutex& libraryLock() {
  static std::mutex lock;
  return lock;
}

namespace {

// The factories, in the order the classes register; later parts of the library join here.
void registerFactories(TComServer& server) {
  chem::registerMolecularWeight(server);
  arith::registerArithmeticEx(server);
  util::registerHash(server);
  util::registerStringFunctions(server);
  arith::registerArithmetic(server);
}

void startModule() {
  // Floating-point faults are detected around each computation from the status flags; the
  // host's floating-point environment is left as the host set it.
  arith::resetRandomSeed();
  auto* server = new TComServer();
  setComServer(server);
  try {
    registerFactories(*server);
  } catch (const std::exception& e) {
    // A class whose type information does not fit stays unavailable; the others work.
    std::fprintf(stderr, "Pendrel02: %s\n", e.what());
  }
  try {
    support::openSharedWrappers();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Pendrel02: %s\n", e.what());
  }
  libraryLock();
}

void stopModule() {
  support::closeSharedWrappers();
  delete comServer();
  setComServer(nullptr);
}

struct ModuleLifetime {
  ModuleLifetime() { startModule(); }
  ~ModuleLifetime() { stopModule(); }
  ModuleLifetime(const ModuleLifetime&) = delete;
  ModuleLifetime& operator=(const ModuleLifetime&) = delete;
};

const ModuleLifetime gModule;

}  // namespace
}  // namespace pendrel::frame
