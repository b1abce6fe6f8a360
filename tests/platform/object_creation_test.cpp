// Object creation through the registry: threads create objects of a module while another
// thread frees unused libraries (the module must stay mapped while any call into it is under
// way, and go once it is idle); a damaged user store does not hide the machine's classes.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "harness/sandbox.h"
#include "pendrel/com_util.h"
#include "pendrel/registry.h"

namespace {

constexpr CLSID kProbe{0x6a1c0e2b, 0x33d4, 0x4f0e, {0x9a, 0x51, 0x1d, 0x7e, 0x20, 0x4c, 0x88, 0x01}};

void registerProbe(pendrel::registry::Root hive) {
  using namespace pendrel::registry;
  Key::create(hive, "Software\\Classes\\CLSID\\" + pendrel::guidToString(kProbe) + "\\InprocServer32")
      .setValue("", Value::string(UNLOAD_PROBE_MODULE));
}

bool probeLoaded() {
  void* h = ::dlopen(UNLOAD_PROBE_MODULE, RTLD_NOW | RTLD_NOLOAD);
  if (h) ::dlclose(h);
  return h != nullptr;
}

}  // namespace

TEST(ModuleUnload, CallsUnderWayKeepTheModuleAndAnIdleModuleGoes) {
  using namespace pendrel::registry;
  pendrel::test::ScopedRegistry sandbox("unload");
  registerProbe(Root::CurrentUser);

  std::atomic<bool> stop{false};
  std::atomic<long> created{0}, failed{0};
  std::vector<std::thread> creators;
  for (int t = 0; t < 3; ++t) {
    creators.emplace_back([&] {
      for (int i = 0; i < 400; ++i) {
        pendrel::ComPtr<IUnknown> thing;
        if (SUCCEEDED(CoCreateInstance(kProbe, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, thing.putVoid())) && thing)
          ++created;
        else
          ++failed;
      }
    });
  }
  std::thread unloader([&] {
    while (!stop) CoFreeUnusedLibrariesEx(0, 0);
  });
  for (auto& t : creators) t.join();
  stop = true;
  unloader.join();
  EXPECT_EQ(created, 1200);
  EXPECT_EQ(failed, 0);

  // Idle now: an immediate unload takes two looks, the default waits its delay.
  CoFreeUnusedLibrariesEx(0, 0);
  CoFreeUnusedLibrariesEx(0, 0);
  EXPECT_FALSE(probeLoaded()) << "an idle module is unloaded";

  pendrel::ComPtr<IUnknown> held;
  ASSERT_EQ(CoCreateInstance(kProbe, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, held.putVoid()), S_OK);
  CoFreeUnusedLibrariesEx(0, 0);
  CoFreeUnusedLibrariesEx(0, 0);
  EXPECT_TRUE(probeLoaded()) << "a module with a live object stays";
  held = nullptr;
  CoFreeUnusedLibraries();
  CoFreeUnusedLibraries();
  EXPECT_TRUE(probeLoaded()) << "the plain form waits its delay before unloading";
}

TEST(ObjectCreation, ADamagedUserStoreFallsBackToTheMachineAndIsReportedOnce) {
  using namespace pendrel::registry;
  pendrel::test::ScopedRegistry sandbox("damaged-user");
  registerProbe(Root::LocalMachine);
  std::ofstream(sandbox.folder() + "/user.db", std::ios::binary) << std::string(8192, 'x');

  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) {
    pendrel::ComPtr<IUnknown> thing;
    EXPECT_EQ(CoCreateInstance(kProbe, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, thing.putVoid()), S_OK);
  }
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string path = sandbox.folder() + "/user.db";
  ASSERT_NE(said.find(path), std::string::npos) << said;
  EXPECT_EQ(said.find(path), said.rfind(path)) << "reported more than once: " << said;
  EXPECT_NE(said.find("damaged"), std::string::npos) << said;

  // The user's own keys still name the real problem.
  try {
    Key::open(Root::CurrentUser, "Software");
    FAIL() << "no error";
  } catch (const RegistryError& e) {
    EXPECT_EQ(e.code(), kBadDatabase);
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
}
