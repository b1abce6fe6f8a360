// One type of the library as ITypeInfo: attributes, members, names, documentation, and
// late-bound invocation of its members through the generated thunks.
#pragma once

#include "frame/typelib/type_tables.h"
#include "pendrel/com_util.h"

namespace pendrel::frame::typelib {

class TypeLibrary;

// Holds references to its library and its table entry without owning either, so both must outlive
// it.
class TypeDescription final : public ITypeInfo {
 public:
  TypeDescription(TypeLibrary& lib, const TypeData& data, int32_t index);

  const TypeData& data() const { return data_; }
  // The member with this dispatch identifier for these invoke flags; nullptr when none.
  const FuncInfo* findMember(DISPID id, WORD flags) const;
  // True when any entry of any invoke kind has this dispatch identifier.
  bool hasMember(DISPID id) const;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  // AddRef and Release change the library's count, not a count of this object.
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // GetTypeAttr, GetFuncDesc and GetVarDesc each allocate a block that must go back through
  // ReleaseTypeAttr, ReleaseFuncDesc or ReleaseVarDesc respectively.
  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** ppTypeAttr) override;
  // Not supported; the out pointer is set to null.
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** ppTComp) override;
  HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) override;
  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC** ppVarDesc) override;
  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) override;
  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) override;
  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* pImplTypeFlags) override;
  // Parameter names resolve to parameter positions, which are the ids Invoke expects for named
  // arguments.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override;
  // pvInstance is handed to the member's thunk as its object; a null instance is refused.
  HRESULT STDMETHODCALLTYPE Invoke(void* pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;
  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                             DWORD* pdwHelpContext, BSTR* pBstrHelpFile) override;
  // There are no DLL entries or member addresses, so both report not found.
  HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName, BSTR* pBstrName,
                                        WORD* pwOrdinal) override;
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) override;
  HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID memid, INVOKEKIND invKind, void** ppv) override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObj) override;
  HRESULT STDMETHODCALLTYPE GetMops(MEMBERID memid, BSTR* pBstrMops) override;
  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override;
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* pTypeAttr) override;
  void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* pFuncDesc) override;
  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* pVarDesc) override;

 private:
  TypeLibrary& lib_;
  // Points into the library's tables rather than holding a copy.
  const TypeData& data_;
  int32_t index_;  // in the library; -1 for an external type
};

// Enumeration constants carry these member identifiers.
constexpr MEMBERID kFirstConstantId = 0x40000000;

}  // namespace pendrel::frame::typelib
