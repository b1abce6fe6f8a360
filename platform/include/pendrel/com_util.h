// Owners for the runtime's resources: counted interface references, BSTRs and VARIANTs, plus
// the interface-identity trait and a small base for objects that implement interfaces.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pendrel/com.h"

namespace pendrel {

// The identifier of an interface type; specialised next to each interface declaration.
template <class I>
inline constexpr GUID uuidof_v = GUID_NULL;
template <> inline constexpr GUID uuidof_v<IUnknown> = IID_IUnknown;
template <> inline constexpr GUID uuidof_v<IDispatch> = IID_IDispatch;
template <> inline constexpr GUID uuidof_v<IClassFactory> = IID_IClassFactory;
template <> inline constexpr GUID uuidof_v<ITypeInfo> = IID_ITypeInfo;
template <> inline constexpr GUID uuidof_v<ITypeLib> = IID_ITypeLib;
template <> inline constexpr GUID uuidof_v<IErrorInfo> = IID_IErrorInfo;
template <> inline constexpr GUID uuidof_v<ICreateErrorInfo> = IID_ICreateErrorInfo;
template <> inline constexpr GUID uuidof_v<ISupportErrorInfo> = IID_ISupportErrorInfo;
template <> inline constexpr GUID uuidof_v<IProvideClassInfo> = IID_IProvideClassInfo;
template <> inline constexpr GUID uuidof_v<IPictureDisp> = IID_IPictureDisp;

// A counted reference to an interface.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  explicit ComPtr(T* p, bool addRef = true) : p_(p) {
    if (p_ && addRef) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComPtr& operator=(ComPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~ComPtr() { reset(); }

  void reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Releases what is held and gives the address for an out parameter.
  T** put() {
    reset();
    return &p_;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }
  T* detach() { return std::exchange(p_, nullptr); }
  static ComPtr attach(T* p) { return ComPtr(p, false); }

  template <class U>
  ComPtr<U> as() const {
    ComPtr<U> out;
    if (p_) p_->QueryInterface(uuidof_v<U>, out.putVoid());
    return out;
  }

 private:
  T* p_ = nullptr;
};

// An owned BSTR.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::u16string_view s) : b_(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
  Bstr(const Bstr& o) : b_(o.b_ ? SysAllocStringLen(o.b_, SysStringLen(o.b_)) : nullptr) {}
  Bstr(Bstr&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
  Bstr& operator=(Bstr o) noexcept {
    std::swap(b_, o.b_);
    return *this;
  }
  ~Bstr() { SysFreeString(b_); }
  static Bstr attach(BSTR b) {
    Bstr r;
    r.b_ = b;
    return r;
  }
  BSTR get() const { return b_; }
  BSTR* put() {
    SysFreeString(std::exchange(b_, nullptr));
    return &b_;
  }
  BSTR detach() { return std::exchange(b_, nullptr); }
  std::u16string_view view() const {
    return b_ ? std::u16string_view(b_, SysStringLen(b_)) : std::u16string_view();
  }

 private:
  BSTR b_ = nullptr;
};

// An owned VARIANT, cleared on destruction.
struct Variant : VARIANT {
  Variant() { VariantInit(this); }
  Variant(const Variant& o) : Variant() { VariantCopy(this, &o); }
  // Moving takes the value over and leaves the source empty: no copy of a text or array.
  Variant(Variant&& o) noexcept : VARIANT(o) { VariantInit(&o); }
  Variant& operator=(const Variant& o) {
    if (this != &o) VariantCopy(this, &o);
    return *this;
  }
  Variant& operator=(Variant&& o) noexcept {
    if (this != &o) {
      VariantClear(this);
      static_cast<VARIANT&>(*this) = o;
      VariantInit(&o);
    }
    return *this;
  }
  ~Variant() { VariantClear(this); }
};

// The elements of a one-dimensional array variant (followed through a reference), as variants.
inline std::vector<Variant> arrayElements(const VARIANT& in) {
  const VARIANT* v = &in;
  while (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
  std::vector<Variant> out;
  SAFEARRAY* sa = (v->vt & VT_ARRAY) ? v->parray : nullptr;
  if (!sa) return out;
  LONG lo = 0, hi = -1;
  SafeArrayGetLBound(sa, 1, &lo);
  SafeArrayGetUBound(sa, 1, &hi);
  VARTYPE elem = 0;
  SafeArrayGetVartype(sa, &elem);
  for (LONG i = lo; i <= hi; ++i) {
    Variant item;
    if (elem == VT_VARIANT) {
      SafeArrayGetElement(sa, &i, &item);
    } else {
      item.vt = elem;
      SafeArrayGetElement(sa, &i, &item.llVal);
    }
    out.push_back(item);
  }
  return out;
}

// A base for objects that implement a fixed list of interfaces and live by their own count.
// QueryInterface walks the list; IUnknown is answered by the first interface.
template <class Derived, class First, class... Rest>
class Implements : public First, public Rest... {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(static_cast<First*>(this));
    } else {
      findInterface<First, Rest...>(riid, ppv);
    }
    if (!*ppv) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --refs_;
    if (n == 0) delete static_cast<Derived*>(this);
    return n;
  }

 protected:
  Implements() = default;
  virtual ~Implements() = default;

 private:
  template <class I, class... More>
  void findInterface(REFIID riid, void** ppv) {
    if (riid == uuidof_v<I>) {
      *ppv = static_cast<I*>(static_cast<Derived*>(this));
      return;
    }
    if constexpr (sizeof...(More) > 0) findInterface<More...>(riid, ppv);
  }
  std::atomic<ULONG> refs_{1};
};

// Creates an Implements-derived object holding one reference.
template <class T, class... Args>
ComPtr<T> makeObject(Args&&... args) {
  return ComPtr<T>::attach(new T(std::forward<Args>(args)...));
}

// Text forms of GUIDs in the braced upper-case form.
PENDREL_API std::string guidToString(const GUID& g);
// Accepts the braced form with either letter case; nothing else.
PENDREL_API bool guidFromString(std::string_view text, GUID& out);

}  // namespace pendrel
