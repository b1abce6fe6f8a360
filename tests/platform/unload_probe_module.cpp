// A module for the unload test: one class whose factory hands out plain objects. Its entry
// point dawdles so that a thread calling it is inside the module long enough for another
// thread's CoFreeUnusedLibraries to find the module idle by its own count.
#include <sched.h>

#include <atomic>

#include "pendrel/com.h"

namespace {

std::atomic<long> gLive{0};  // objects and factory references handed out

class Thing final : public IUnknown {
 public:
  Thing() { ++gLive; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = riid == IID_IUnknown ? this : nullptr;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --refs_;
    if (left == 0) {
      delete this;
      --gLive;
    }
    return left;
  }

 private:
  std::atomic<ULONG> refs_{0};
};

class Factory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = riid == IID_IUnknown || riid == IID_IClassFactory ? this : nullptr;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    ++gLive;
    return 2;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    --gLive;
    return 1;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* thing = new Thing;
    thing->AddRef();
    HRESULT hr = thing->QueryInterface(riid, ppv);
    thing->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    gLive += lock ? 1 : -1;
    return S_OK;
  }
};

Factory gFactory;

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID, REFIID riid, void** ppv) {
  for (int i = 0; i < 50; ++i) sched_yield();  // the window the unloader used to hit
  return gFactory.QueryInterface(riid, ppv);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return gLive == 0 ? S_OK : S_FALSE; }
