/*
 * Exposes one entry of the static type tables as ITypeInfo. GetTypeAttr, GetFuncDesc and
 * GetVarDesc build heap blocks from the table, and the caller owns them until the matching Release
 * call. Lookups by member id scan the function table in order, and constants get ids counted from
 * kFirstConstantId. Invoke picks the entry matching the dispatch flags and hands it to
 * invokeMember. Reference counts are forwarded to the owning TypeLibrary, so the library lives as
 * long as any of its type infos is held.
 */
#include "frame/typelib/type_description.h"

#include <deque>
#include <new>
#include <vector>

#include "frame/typelib/invoke.h"
#include "frame/typelib/type_library.h"

namespace pendrel::frame::typelib {
namespace {

BSTR dup(const char16_t* s) { return s ? SysAllocString(s) : nullptr; }

// A FUNCDESC with the storage its pointers lead into.
struct FuncDescBlock : FUNCDESC {
  // elems is sized once before lprgelemdescParam points into it. wraps is a deque because
  // push_back leaves earlier elements in place, so the VT_PTR links into it stay valid.
  std::vector<ELEMDESC> elems;
  std::deque<TYPEDESC> wraps;
};

struct VarDescBlock : VARDESC {
  // lpvarValue points at this member, so the constant's value lives exactly as long as the block.
  VARIANT value;
};

// Wraps the stored type in one VT_PTR per pointer level. Example: pointers 2 over VT_BSTR stores
// BSTR, then a PTR to it, and returns a PTR to that PTR.
TYPEDESC describe(const ParamInfo& p, std::deque<TYPEDESC>& wraps) {
  TYPEDESC inner{};
  inner.vt = p.storedVt;
  if (p.storedVt == VT_USERDEFINED) inner.hreftype = static_cast<HREFTYPE>(p.href);
  for (int16_t i = 0; i < p.pointers; ++i) {
    wraps.push_back(inner);
    TYPEDESC outer{};
    outer.vt = VT_PTR;
    outer.lptdesc = &wraps.back();
    inner = outer;
  }
  return inner;
}

}  // namespace

TypeDescription::TypeDescription(TypeLibrary& lib, const TypeData& data, int32_t index)
    : lib_(lib), data_(data), index_(index) {}

const FuncInfo* TypeDescription::findMember(DISPID id, WORD flags) const {
  // A put request matches only a put entry, while a get or method request matches a function or
  // property get. This lets the get and put of one property share a dispid.
  bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
  for (uint16_t i = 0; i < data_.funcCount; ++i) {
    const FuncInfo& f = data_.funcs[i];
    if (f.dispid != id) continue;
    if (put ? f.invkind == INVOKE_PROPERTYPUT
            : ((f.invkind == INVOKE_FUNC || f.invkind == INVOKE_PROPERTYGET) &&
               (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))))
      return &f;
  }
  return nullptr;
}

bool TypeDescription::hasMember(DISPID id) const {
  for (uint16_t i = 0; i < data_.funcCount; ++i)
    if (data_.funcs[i].dispid == id) return true;
  return false;
}

HRESULT TypeDescription::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
    *ppv = static_cast<ITypeInfo*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// Type infos keep no count of their own; holding one keeps the whole library alive.
ULONG TypeDescription::AddRef() { return lib_.AddRef(); }
ULONG TypeDescription::Release() { return lib_.Release(); }

HRESULT TypeDescription::GetTypeAttr(TYPEATTR** pp) {
  if (!pp) return E_INVALIDARG;
  auto* a = new (std::nothrow) TYPEATTR{};
  if (!a) return E_OUTOFMEMORY;
  a->guid = data_.guid;
  a->memidConstructor = DISPID_UNKNOWN;
  a->memidDestructor = DISPID_UNKNOWN;
  a->typekind = data_.kind;
  a->cFuncs = data_.funcCount;
  a->cVars = data_.constCount;
  // Non-coclass types report one implemented type when they have a base, and zero otherwise.
  a->cImplTypes = data_.kind == TKIND_COCLASS ? data_.implCount : (data_.baseHref >= 0 ? 1 : 0);
  a->cbSizeVft = static_cast<WORD>(data_.slotCount * sizeof(void*));
  a->cbAlignment = alignof(void*);
  // Records in this library are GUIDs, enums are four-byte values, and everything else is a
  // pointer.
  a->cbSizeInstance = data_.kind == TKIND_RECORD ? sizeof(GUID) : data_.kind == TKIND_ENUM ? 4 : sizeof(void*);
  a->wTypeFlags = data_.flags;
  // Every type reports version 1.0, whatever the library's version is.
  a->wMajorVerNum = 1;
  a->wMinorVerNum = 0;
  *pp = a;
  return S_OK;
}

void TypeDescription::ReleaseTypeAttr(TYPEATTR* p) { delete p; }

HRESULT TypeDescription::GetTypeComp(ITypeComp** pp) {
  if (pp) *pp = nullptr;
  return E_NOTIMPL;
}

HRESULT TypeDescription::GetFuncDesc(UINT index, FUNCDESC** pp) {
  if (!pp) return E_INVALIDARG;
  *pp = nullptr;
  if (index >= data_.funcCount) return TYPE_E_ELEMENTNOTFOUND;
  const FuncInfo& f = data_.funcs[index];
  auto* block = new (std::nothrow) FuncDescBlock{};
  if (!block) return E_OUTOFMEMORY;
  block->elems.resize(static_cast<std::size_t>(f.paramCount));
  for (int16_t i = 0; i < f.paramCount; ++i) {
    ELEMDESC& e = block->elems[static_cast<std::size_t>(i)];
    e.tdesc = describe(f.params[i], block->wraps);
    e.paramdesc.pparamdescex = nullptr;
    e.paramdesc.wParamFlags = f.params[i].flags;
  }
  block->memid = f.dispid;
  block->lprgscode = nullptr;
  block->lprgelemdescParam = block->elems.empty() ? nullptr : block->elems.data();
  block->funckind = FUNC_PUREVIRTUAL;
  block->invkind = f.invkind;
  block->callconv = CC_STDCALL;
  block->cParams = f.paramCount;
  // No parameter is reported as optional, which matches invokeMember's refusal of left-out
  // arguments.
  block->cParamsOpt = 0;
  // Byte offset of the slot in the vtable; for example, slot 7 with 8-byte pointers gives 56.
  block->oVft = static_cast<SHORT>(f.slot * static_cast<int>(sizeof(void*)));
  block->cScodes = 0;
  block->elemdescFunc.tdesc.vt = f.returns;
  block->wFuncFlags = 0;
  *pp = block;
  return S_OK;
}

// Only blocks made by GetFuncDesc may come here, since the pointer is cast back to FuncDescBlock
// to free its storage.
void TypeDescription::ReleaseFuncDesc(FUNCDESC* p) { delete static_cast<FuncDescBlock*>(p); }

HRESULT TypeDescription::GetVarDesc(UINT index, VARDESC** pp) {
  if (!pp) return E_INVALIDARG;
  *pp = nullptr;
  if (index >= data_.constCount) return TYPE_E_ELEMENTNOTFOUND;
  auto* block = new (std::nothrow) VarDescBlock{};
  if (!block) return E_OUTOFMEMORY;
  VariantInit(&block->value);
  block->value.vt = VT_I4;
  block->value.lVal = data_.consts[index].value;
  // Constant i gets member id kFirstConstantId + i, and GetNames and GetDocumentation map it back
  // the same way.
  block->memid = kFirstConstantId + static_cast<MEMBERID>(index);
  block->lpvarValue = &block->value;
  block->elemdescVar.tdesc.vt = VT_I4;
  block->varkind = VAR_CONST;
  *pp = block;
  return S_OK;
}

void TypeDescription::ReleaseVarDesc(VARDESC* p) { delete static_cast<VarDescBlock*>(p); }

HRESULT TypeDescription::GetNames(MEMBERID memid, BSTR* names, UINT maxNames, UINT* count) {
  if (!names || !count) return E_INVALIDARG;
  *count = 0;
  // After the first test the difference is non-negative, so the range check covers exactly
  // constants 0 to constCount-1.
  if (memid >= kFirstConstantId && memid - kFirstConstantId < data_.constCount) {
    if (maxNames > 0) names[(*count)++] = dup(data_.consts[memid - kFirstConstantId].name);
    return S_OK;
  }
  for (uint16_t i = 0; i < data_.funcCount; ++i) {
    const FuncInfo& f = data_.funcs[i];
    if (f.dispid != memid) continue;
    if (maxNames > 0) names[(*count)++] = dup(f.name);
    // A put's parameters have no names, so only its function name is returned; otherwise parameter
    // names follow until maxNames is reached.
    if (f.invkind != INVOKE_PROPERTYPUT)
      for (int16_t p = 0; p < f.paramCount && *count < maxNames; ++p) names[(*count)++] = dup(f.params[p].name);
    return S_OK;
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeDescription::GetRefTypeOfImplType(UINT index, HREFTYPE* ref) {
  if (!ref) return E_INVALIDARG;
  if (data_.kind == TKIND_COCLASS) {
    if (index >= data_.implCount) return TYPE_E_ELEMENTNOTFOUND;
    *ref = static_cast<HREFTYPE>(data_.impls[index].href);
    return S_OK;
  }
  if (index == 0 && data_.baseHref >= 0) {
    *ref = static_cast<HREFTYPE>(data_.baseHref);
    return S_OK;
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeDescription::GetImplTypeFlags(UINT index, INT* flags) {
  if (!flags) return E_INVALIDARG;
  if (data_.kind == TKIND_COCLASS) {
    if (index >= data_.implCount) return TYPE_E_ELEMENTNOTFOUND;
    *flags = data_.impls[index].flags;
    return S_OK;
  }
  if (index == 0 && data_.baseHref >= 0) {
    *flags = 0;
    return S_OK;
  }
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeDescription::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* ids) {
  if (!names || !ids) return E_INVALIDARG;
  if (count == 0) return S_OK;
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  const FuncInfo* member = nullptr;
  // Matching ignores case and takes the first function with that name.
  for (uint16_t i = 0; i < data_.funcCount && !member; ++i)
    if (sameName(data_.funcs[i].name, names[0])) member = &data_.funcs[i];
  if (!member) return DISP_E_UNKNOWNNAME;
  ids[0] = member->dispid;
  // Parameter names map to their positions; a put's value has no name and is not found.
  HRESULT hr = S_OK;
  for (UINT n = 1; n < count; ++n) {
    // Parameter names come from the last non-put entry sharing the dispid, falling back to the
    // matched entry. Each name's id is its parameter position, the id invokeMember accepts for a
    // named argument.
    const FuncInfo* withParams = member;
    for (uint16_t i = 0; i < data_.funcCount; ++i)
      if (data_.funcs[i].dispid == member->dispid && data_.funcs[i].invkind != INVOKE_PROPERTYPUT)
        withParams = &data_.funcs[i];
    bool found = false;
    for (int16_t p = 0; p < withParams->paramCount && !found; ++p)
      if (*withParams->params[p].name && sameName(withParams->params[p].name, names[n])) ids[n] = p, found = true;
    // An unmatched name keeps DISPID_UNKNOWN; the other ids are still filled, and the call reports
    // DISP_E_UNKNOWNNAME.
    if (!found) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT TypeDescription::Invoke(void* instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                EXCEPINFO* excep, UINT* argErr) {
  if (!instance) return E_INVALIDARG;
  const FuncInfo* f = findMember(memid, flags);
  // Entries without a thunk cannot be invoked and are reported as absent.
  if (!f || !f->thunk) return DISP_E_MEMBERNOTFOUND;
  return invokeMember(*f, instance, params, result, excep, argErr);
}

HRESULT TypeDescription::GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* context, BSTR* helpFile) {
  const char16_t* n = nullptr;
  const char16_t* h = nullptr;
  // DISPID_UNKNOWN asks for the type's own documentation; constants have no doc string.
  if (memid == DISPID_UNKNOWN) {
    n = data_.name;
    h = data_.help;
  } else if (memid >= kFirstConstantId && memid - kFirstConstantId < data_.constCount) {
    n = data_.consts[memid - kFirstConstantId].name;
  } else {
    for (uint16_t i = 0; i < data_.funcCount && !n; ++i)
      if (data_.funcs[i].dispid == memid) n = data_.funcs[i].name, h = data_.funcs[i].help;
    if (!n) return TYPE_E_ELEMENTNOTFOUND;
  }
  if (name) *name = dup(n);
  if (doc) *doc = dup(h);
  if (context) *context = 0;
  if (helpFile) *helpFile = nullptr;
  return S_OK;
}

HRESULT TypeDescription::GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) { return TYPE_E_ELEMENTNOTFOUND; }

HRESULT TypeDescription::GetRefTypeInfo(HREFTYPE href, ITypeInfo** pp) {
  if (!pp) return E_INVALIDARG;
  *pp = lib_.byHref(href);
  if (!*pp) return TYPE_E_ELEMENTNOTFOUND;
  (*pp)->AddRef();
  return S_OK;
}

HRESULT TypeDescription::AddressOfMember(MEMBERID, INVOKEKIND, void** ppv) {
  if (ppv) *ppv = nullptr;
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeDescription::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (data_.kind != TKIND_COCLASS) return TYPE_E_ELEMENTNOTFOUND;
  // Only coclasses can be instantiated, through in-process activation of their own GUID.
  return CoCreateInstance(data_.guid, outer, CLSCTX_INPROC_SERVER, riid, ppv);
}

HRESULT TypeDescription::GetMops(MEMBERID, BSTR* mops) {
  if (mops) *mops = nullptr;
  return S_OK;
}

HRESULT TypeDescription::GetContainingTypeLib(ITypeLib** lib, UINT* index) {
  // External types have no index in this library and report not found.
  if (index_ < 0) return TYPE_E_ELEMENTNOTFOUND;
  if (lib) {
    *lib = &lib_;
    lib_.AddRef();
  }
  if (index) *index = static_cast<UINT>(index_);
  return S_OK;
}

}  // namespace pendrel::frame::typelib
