// TAutoObject, which gives a class its interfaces from one list on top of TComObject
// (frame/com_object_core.h): IDispatch through the type description of the default interface,
// ISupportErrorInfo and IProvideClassInfo. Published methods run their bodies inside guard().
// Hosts never reach an object's own vtables for its interfaces: they get the generated shims
// (frame/published_shims.h, generated from the module's IDL), which clear every out parameter
// before the object's method runs.
#pragma once

#include <tuple>

#include "frame/com_object_core.h"
#include "frame/published_shims.h"

namespace pendrel::frame {

template <class Derived, class Default, class... Others>
class TAutoObject : public TComObject,
                    public Default,
                    public Others...,
                    public ISupportErrorInfo,
                    public IProvideClassInfo {
 public:
  TAutoObject(TComObjectFactory& factory, IUnknown* controller) : TComObject(factory, controller) {
    defaultShim_.owner = this;
    std::apply([this](auto&... shim) { ((shim.owner = this), ...); }, otherShims_);
  }

  static ClassInfo classInfo(const char* implementingClass, const CLSID& clsid) {
    return {implementingClass, clsid, {uuidof_v<Default>, uuidof_v<Others>...},
            [](TComObjectFactory& f, IUnknown* controller) -> TComObject* { return new Derived(f, controller); }};
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    return controller() ? controller()->QueryInterface(riid, ppv) : ObjQueryInterface(riid, ppv);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return controller() ? controller()->AddRef() : ObjAddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return controller() ? controller()->Release() : ObjRelease(); }

  // IDispatch, always through the default interface's description
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    *info = &factory().dispatchInfo();
    (*info)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return factory().dispatchInfo().GetIDsOfNames(names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* excep, UINT* argErr) override {
    if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) flags |= DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF;
    return factory().dispatchInfo().Invoke(static_cast<Default*>(&defaultShim_), id, flags, params, result, excep,
                                           argErr);
  }

  // ISupportErrorInfo: every interface the object answers (IDispatch included: its Invoke
  // passes the members' error records on).
  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID riid) override {
    return findInterface(riid) ? S_OK : S_FALSE;
  }

  // IProvideClassInfo
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = &factory().classInfo();
    (*info)->AddRef();
    return S_OK;
  }

 protected:
  void* findInterface(REFIID riid) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == uuidof_v<Default>)
      return static_cast<Default*>(&defaultShim_);
    if (riid == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
    if (riid == IID_IProvideClassInfo) return static_cast<IProvideClassInfo*>(this);
    void* found = nullptr;
    (void)((riid == uuidof_v<Others>
                ? (found = static_cast<Others*>(&std::get<Published<Others, Derived>>(otherShims_)), true)
                : false) ||
           ...);
    return found;
  }

 private:
  Published<Default, Derived> defaultShim_;
  std::tuple<Published<Others, Derived>...> otherShims_;
};

}  // namespace pendrel::frame
