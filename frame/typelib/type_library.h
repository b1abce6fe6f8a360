// The module's type library as the platform's type-description objects: ITypeLib over the
// generated tables, with one ITypeInfo per type. The type descriptions share the library's
// reference count, so a description handed out keeps the whole library alive.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "frame/typelib/type_tables.h"
#include "pendrel/com_util.h"

namespace pendrel::frame::typelib {

class TypeDescription;

class TypeLibrary final : public ITypeLib {
 public:
  explicit TypeLibrary(const LibData& data);
  ~TypeLibrary();
  TypeLibrary(const TypeLibrary&) = delete;
  TypeLibrary& operator=(const TypeLibrary&) = delete;

  // A new library holding one reference.
  static ComPtr<TypeLibrary> create(const LibData& data = kLibrary);

  const LibData& data() const { return data_; }
  // The description of a type by index, of an external type by href, or by GUID; nullptr
  // when there is none. No reference is added.
  TypeDescription* byIndex(uint32_t index) const;
  TypeDescription* byHref(HREFTYPE href) const;
  TypeDescription* byGuid(const GUID& guid) const;
  // References held beyond `owned` (the module uses this to know whether hosts still hold it).
  ULONG references() const { return refs_.load(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override;

  UINT STDMETHODCALLTYPE GetTypeInfoCount() override { return data_.typeCount; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** ppTInfo) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* pTKind) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) override;
  HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** ppTLibAttr) override;
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** ppTComp) override;
  HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString,
                                             DWORD* pdwHelpContext, BSTR* pBstrHelpFile) override;
  HRESULT STDMETHODCALLTYPE IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) override;
  HRESULT STDMETHODCALLTYPE FindName(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo,
                                     MEMBERID* rgMemId, USHORT* pcFound) override;
  void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* pTLibAttr) override;

 private:
  const LibData& data_;
  std::atomic<ULONG> refs_{0};
  std::vector<std::unique_ptr<TypeDescription>> types_;
  std::vector<std::unique_ptr<TypeDescription>> externals_;
};

// Member names compare without regard to letter case.
bool sameName(const char16_t* a, const char16_t* b);

}  // namespace pendrel::frame::typelib
