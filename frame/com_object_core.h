// TComObject, the base of every object the library publishes: QueryInterface through the
// object's interface table, reference counting (delegating to an outer object when aggregated)
// and guard(), the single place where exceptions in published methods become a status and an
// error record. It knows no type library of its own, so the frame's own code builds once for
// every module (frame/com_object.h adds the interfaces of a module's type library).
#pragma once

#include <atomic>
#include <exception>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "frame/factory.h"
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

}  // namespace pendrel::frame
