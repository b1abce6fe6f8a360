// The plumbing of a one-class module that a test registers in its sandbox: the module's live
// count (objects and factory references), a reference count for its objects, and a factory that
// makes them. Each such module is one source file, so everything here stays inside it.
#pragma once

#include <atomic>
#include <type_traits>

#include "pendrel/com.h"

namespace {

// Objects alive and factory references held; DllCanUnloadNow answers from it.
std::atomic<long> gModuleLive{0};

// Counts the object in the module while it lives, and gives it IUnknown's counting. Nothing
// here is a virtual destructor: that would add slots after the interface's own, and hosts call
// the stand-ins by slot.
template <class Derived, class Interface>
class CountedObject : public Interface {
 public:
  CountedObject() { ++gModuleLive; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = riid == IID_IUnknown || riid == uuidOf() ? static_cast<Interface*>(this) : nullptr;
    if (!*ppv) return E_NOINTERFACE;
    this->AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      delete static_cast<Derived*>(this);
      --gModuleLive;  // last: the module may be unloaded from here on, so free the object first
    }
    return left;
  }

 private:
  static const IID& uuidOf() {
    if constexpr (std::is_same_v<Interface, IDispatch>) return IID_IDispatch;
    else return IID_IUnknown;
  }
  std::atomic<ULONG> refs_{0};
};

// The module's one class factory: it lives as long as the module and only counts references.
template <class Object>
class TestClassFactory final : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = riid == IID_IUnknown || riid == IID_IClassFactory ? this : nullptr;
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++gModuleLive); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--gModuleLive); }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* object = new Object;
    object->AddRef();
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    gModuleLive += lock ? 1 : -1;
    return S_OK;
  }
};

HRESULT testModuleCanUnloadNow() { return gModuleLive == 0 ? S_OK : S_FALSE; }

}  // namespace
