// A module for the unload test: one class whose factory hands out plain objects. Its entry
// point dawdles so that a thread calling it is inside the module long enough for another
// thread's CoFreeUnusedLibraries to find the module idle by its own count.
#include <sched.h>

#include <atomic>

#include "harness/test_class_module.h"
#include "pendrel/com.h"

namespace {

class Thing final : public CountedObject<Thing, IUnknown> {};

TestClassFactory<Thing> gFactory;

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID, REFIID riid, void** ppv) {
  for (int i = 0; i < 50; ++i) sched_yield();  // the window the unloader used to hit
  return gFactory.QueryInterface(riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return testModuleCanUnloadNow(); }
