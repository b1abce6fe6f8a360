// The per-thread error information record.
#include "pendrel/com_util.h"
#include "pendrel/fault_injection.h"

namespace {

// Holds the fields of one error record. Each Set method replaces a field and each Get method hands
// out a copy.
class ErrorRecord final : public pendrel::Implements<ErrorRecord, IErrorInfo, ICreateErrorInfo> {
 public:
  HRESULT STDMETHODCALLTYPE GetGUID(GUID* p) override { return p ? (*p = guid_, S_OK) : E_INVALIDARG; }
  HRESULT STDMETHODCALLTYPE GetSource(BSTR* p) override { return copyOut(source_, p); }
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR* p) override { return copyOut(description_, p); }
  HRESULT STDMETHODCALLTYPE GetHelpFile(BSTR* p) override { return copyOut(helpFile_, p); }
  HRESULT STDMETHODCALLTYPE GetHelpContext(DWORD* p) override { return p ? (*p = helpContext_, S_OK) : E_INVALIDARG; }

  HRESULT STDMETHODCALLTYPE SetGUID(REFGUID g) override { guid_ = g; return S_OK; }
  HRESULT STDMETHODCALLTYPE SetSource(LPOLESTR s) override { return copyIn(s, source_); }
  HRESULT STDMETHODCALLTYPE SetDescription(LPOLESTR s) override { return copyIn(s, description_); }
  HRESULT STDMETHODCALLTYPE SetHelpFile(LPOLESTR s) override { return copyIn(s, helpFile_); }
  HRESULT STDMETHODCALLTYPE SetHelpContext(DWORD c) override { helpContext_ = c; return S_OK; }

 private:
  // Allocates a new BSTR of the stored length, which the caller frees with SysFreeString; a null
  // output pointer is rejected.
  static HRESULT copyOut(const std::u16string& s, BSTR* p) {
    if (!p) return E_INVALIDARG;
    *p = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return *p ? S_OK : E_OUTOFMEMORY;
  }
  static HRESULT copyIn(LPOLESTR s, std::u16string& target) {
    // A null text clears the field instead of failing.
    target = s ? std::u16string(s) : std::u16string();
    return S_OK;
  }
  GUID guid_ = GUID_NULL;
  std::u16string source_, description_, helpFile_;
  DWORD helpContext_ = 0;
};

// One record per thread, so an error set on one thread is not seen by another.
thread_local pendrel::ComPtr<IErrorInfo> tCurrent;

}  // namespace

extern "C" {

HRESULT CreateErrorInfo(ICreateErrorInfo** pp) {
  if (!pp) return E_INVALIDARG;
  *pp = nullptr;
  // Lets fault injection make this call fail. *pp is already null at this point, so a failing call
  // never leaves a stale pointer.
  if (!pendrel::detail::allocationAllowed()) return E_OUTOFMEMORY;
  try {
    *pp = new ErrorRecord();
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* perrinfo) {
  // Replaces this thread's record; a null pointer leaves none.
  tCurrent = pendrel::ComPtr<IErrorInfo>(perrinfo);
  return S_OK;
}

// Hands the record over and clears it, so that each record is read once.
HRESULT GetErrorInfo(ULONG, IErrorInfo** pp) {
  if (!pp) return E_INVALIDARG;
  *pp = tCurrent.detach();
  // S_FALSE, with *pp null, means no record has been set since the last read.
  return *pp ? S_OK : S_FALSE;
}

}  // extern "C"
