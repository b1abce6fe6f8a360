/*
 * Loads the module once per process and registers it through a gtest global environment before the
 * first test. After the last test its unload check must report S_OK, and then the runtime is asked
 * to free unused libraries. Entry points are looked up by name on the one shared handle, and
 * takeErrorRecord copies the thread's error record into plain strings.
 */
#include "harness/module_environment.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "harness/sandbox.h"

namespace pendrel::test {
namespace {

void* moduleHandle() {
  // A function-local static makes the dlopen happen once, on first use; a failed load stays null
  // for every later call.
  static void* handle = ::dlopen(PENDREL_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

class ModuleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    sandboxFolder();
    ASSERT_NE(moduleHandle(), nullptr) << ::dlerror();
    ASSERT_EQ(moduleRegister(true), S_OK);
  }
  void TearDown() override {
    // Every object and factory reference the tests took is gone again.
    EXPECT_EQ(moduleCanUnloadNow()(), S_OK) << "objects or factory references outlived the tests";
    CoFreeUnusedLibraries();
  }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);

}  // namespace

PFN_DllCanUnloadNow moduleCanUnloadNow() {
  return reinterpret_cast<PFN_DllCanUnloadNow>(::dlsym(moduleHandle(), "DllCanUnloadNow"));
}

HRESULT moduleRegister(bool doRegister) {
  auto fn = reinterpret_cast<PFN_DllRegisterServer>(
      ::dlsym(moduleHandle(), doRegister ? "DllRegisterServer" : "DllUnregisterServer"));
  return fn ? fn() : E_FAIL;
}

ErrorRecord takeErrorRecord() {
  ErrorRecord r;
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put()) != S_OK || !info) return r;
  Bstr d, s;
  info->GetDescription(d.put());
  info->GetSource(s.put());
  info->GetGUID(&r.iid);
  r.description = std::u16string(d.view());
  r.source = std::u16string(s.view());
  r.present = true;
  return r;
}

}  // namespace pendrel::test
