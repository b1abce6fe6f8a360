// TComObject, the base of every object the library publishes, and TAutoObject, which gives a
// class its interfaces from one list: QueryInterface, reference counting (delegating to an
// outer object when aggregated), IDispatch through the type description of the default
// interface, ISupportErrorInfo and IProvideClassInfo. Published methods run their bodies
// inside guard(), the single place where exceptions become a status and an error record.
// Hosts never reach an object's own vtables for its interfaces: they get the generated shims
// (frame/published_shims.h), which clear every out parameter before the object's method runs.
#pragma once

#include <atomic>
#include <exception>
#include <string>
#include <string_view>
#include <tuple>

#include "base/errors.h"
#include "frame/factory.h"
#include "frame/published_shims.h"
#include "pendrel/com_util.h"

namespace pendrel::frame {

class TComObject {
 public:
  TComObject(TComObjectFactory& factory, IUnknown* controller);
  virtual ~TComObject();  // the object's Destroy step

  // Creation: counts the object, runs Initialize, and leaves the reference count at zero so the
  // factory's first QueryInterface yields the caller's only reference.
  void construct();

  HRESULT ObjQueryInterface(REFIID riid, void** ppv);
  ULONG ObjAddRef();
  ULONG ObjRelease();
  // The non-delegating IUnknown handed to an outer object.
  HRESULT innerUnknown(void** ppv);

  // Records the error as the thread's error information and gives the status to return.
  HRESULT SafeCallException(std::exception_ptr error) noexcept;

  template <class Body>
  HRESULT guard(Body&& body) noexcept {
    try {
      body();
      return S_OK;
    } catch (...) {
      return SafeCallException(std::current_exception());
    }
  }

  TComObjectFactory& factory() const { return factory_; }

 protected:
  virtual void Initialize() {}
  virtual void* findInterface(REFIID riid) = 0;
  IUnknown* controller() const { return controller_; }

 private:
  struct Inner final : IUnknown {
    TComObject* owner;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return owner->ObjAddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return owner->ObjRelease(); }
  };

  std::atomic<LONG> refCount_{1};
  TComObjectFactory& factory_;
  IUnknown* controller_;
  Inner inner_;
};

// Publishes an error record (texts in working text) as the calling thread's current one.
void publishErrorRecord(const GUID& iid, std::string_view source, std::string_view description,
                        std::string_view helpFile, DWORD helpContext) noexcept;

// Out-parameter helpers for published methods: they check the pointer and raise on null.
void setOut(BSTR* out, std::string_view ansi);
void setOutUtf16(BSTR* out, std::u16string_view wide);
template <class T>
T& outRef(T* p) {
  if (!p) throw ComError(E_POINTER, "Invalid pointer");
  return *p;
}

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
