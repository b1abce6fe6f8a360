/*
 * Implements ITypeLib over static table data. Each table entry gets a TypeDescription indexed by
 * its position, and a fixed set of standard types is added under hrefs counted from kExternalHref.
 * Name lookups compare without regard to case through sameName. Every ITypeInfo returned is
 * counted against this one library object, which deletes itself when its count reaches zero.
 */
#include "frame/typelib/type_library.h"

#include "frame/typelib/type_description.h"
#include "pendrel/western_case.h"

namespace pendrel::frame::typelib {
namespace {

// The types this library takes from the standard library "stdole2.tlb".
const TypeData kExternalTypes[] = {
    {u"IUnknown", IID_IUnknown, TKIND_INTERFACE, 0, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, -1, 3},
    {u"IDispatch", IID_IDispatch, TKIND_INTERFACE, TYPEFLAG_FDISPATCHABLE, nullptr, nullptr, 0, nullptr, 0, nullptr, 0,
     kExternalHref + 0, 7},
    {u"IPictureDisp", IID_IPictureDisp, TKIND_DISPATCH, TYPEFLAG_FDISPATCHABLE, nullptr, nullptr, 0, nullptr, 0, nullptr,
     0, kExternalHref + 1, 7},
    {u"GUID", {0x00000000, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0}}, TKIND_RECORD, 0, nullptr, nullptr, 0, nullptr, 0,
     nullptr, 0, -1, 0},
};

BSTR dup(const char16_t* s) { return s ? SysAllocString(s) : nullptr; }

char16_t lower(char16_t c) { return static_cast<char16_t>(westernLower(c)); }

}  // namespace

// Compares two terminated strings without regard to case, and a null never matches. Example:
// "Name" equals "nAME" but not "Nam", since both strings must end at the same place.
bool sameName(const char16_t* a, const char16_t* b) {
  if (!a || !b) return false;
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return false;
  return *a == *b;
}

TypeLibrary::TypeLibrary(const LibData& data) : data_(data) {
  for (uint16_t i = 0; i < data.typeCount; ++i)
    types_.push_back(std::make_unique<TypeDescription>(*this, data.types[i], i));
  for (const TypeData& t : kExternalTypes) externals_.push_back(std::make_unique<TypeDescription>(*this, t, -1));
}

TypeLibrary::~TypeLibrary() = default;

ComPtr<TypeLibrary> TypeLibrary::create(const LibData& data) { return ComPtr<TypeLibrary>(new TypeLibrary(data)); }

TypeDescription* TypeLibrary::byIndex(uint32_t index) const {
  return index < types_.size() ? types_[index].get() : nullptr;
}

TypeDescription* TypeLibrary::byHref(HREFTYPE href) const {
  // Hrefs at or above kExternalHref select the standard types by offset in table order, so
  // kExternalHref + 1 is IDispatch. Smaller hrefs are indexes into this library's own types.
  if (href >= static_cast<HREFTYPE>(kExternalHref)) {
    uint32_t e = href - kExternalHref;
    return e < externals_.size() ? externals_[e].get() : nullptr;
  }
  return byIndex(href);
}

TypeDescription* TypeLibrary::byGuid(const GUID& guid) const {
  // Only this library's own types are searched, not the standard ones.
  for (const auto& t : types_)
    if (t->data().guid == guid) return t.get();
  return nullptr;
}

HRESULT TypeLibrary::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_ITypeLib) {
    *ppv = static_cast<ITypeLib*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG TypeLibrary::Release() {
  ULONG n = --refs_;
  // Type infos forward their counts here, so this delete also ends every TypeDescription.
  if (n == 0) delete this;
  return n;
}

HRESULT TypeLibrary::GetTypeInfo(UINT index, ITypeInfo** pp) {
  if (!pp) return E_INVALIDARG;
  *pp = byIndex(index);
  if (!*pp) return TYPE_E_ELEMENTNOTFOUND;
  (*pp)->AddRef();
  return S_OK;
}

HRESULT TypeLibrary::GetTypeInfoType(UINT index, TYPEKIND* kind) {
  if (!kind) return E_INVALIDARG;
  auto* t = byIndex(index);
  if (!t) return TYPE_E_ELEMENTNOTFOUND;
  *kind = t->data().kind;
  return S_OK;
}

HRESULT TypeLibrary::GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** pp) {
  if (!pp) return E_INVALIDARG;
  *pp = byGuid(guid);
  if (!*pp) return TYPE_E_ELEMENTNOTFOUND;
  (*pp)->AddRef();
  return S_OK;
}

HRESULT TypeLibrary::GetLibAttr(TLIBATTR** pp) {
  if (!pp) return E_INVALIDARG;
  *pp = new (std::nothrow) TLIBATTR{data_.guid, data_.lcid, data_.syskind, data_.major, data_.minor, 0};
  return *pp ? S_OK : E_OUTOFMEMORY;
}

void TypeLibrary::ReleaseTLibAttr(TLIBATTR* p) { delete p; }

HRESULT TypeLibrary::GetTypeComp(ITypeComp** pp) {
  if (pp) *pp = nullptr;
  return E_NOTIMPL;
}

HRESULT TypeLibrary::GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* context, BSTR* helpFile) {
  const char16_t* n;
  const char16_t* h;
  // Index -1 asks for the library's own name and doc string.
  if (index == -1) {
    n = data_.name;
    h = data_.help;
  } else {
    auto* t = byIndex(static_cast<UINT>(index));
    if (!t) return TYPE_E_ELEMENTNOTFOUND;
    n = t->data().name;
    h = t->data().help;
  }
  if (name) *name = dup(n);
  if (doc) *doc = dup(h);
  if (context) *context = 0;
  if (helpFile) *helpFile = nullptr;
  return S_OK;
}

HRESULT TypeLibrary::IsName(LPOLESTR name, ULONG, BOOL* found) {
  if (!name || !found) return E_INVALIDARG;
  *found = FALSE;
  // Type, function and constant names are searched but parameter names are not, and the name
  // buffer is not rewritten with the stored spelling.
  for (uint16_t i = 0; i < data_.typeCount && !*found; ++i) {
    const TypeData& t = data_.types[i];
    if (sameName(t.name, name)) *found = TRUE;
    for (uint16_t f = 0; f < t.funcCount && !*found; ++f)
      if (sameName(t.funcs[f].name, name)) *found = TRUE;
    for (uint16_t c = 0; c < t.constCount && !*found; ++c)
      if (sameName(t.consts[c].name, name)) *found = TRUE;
  }
  return S_OK;
}

HRESULT TypeLibrary::FindName(LPOLESTR name, ULONG, ITypeInfo** infos, MEMBERID* ids, USHORT* count) {
  if (!name || !infos || !ids || !count) return E_INVALIDARG;
  // On entry *count gives the capacity of infos and ids; on return it holds the number filled.
  USHORT wanted = *count, found = 0;
  for (uint16_t i = 0; i < data_.typeCount && found < wanted; ++i) {
    const TypeData& t = data_.types[i];
    MEMBERID id = DISPID_UNKNOWN;
    bool hit = sameName(t.name, name);
    // Each type yields at most one hit: DISPID_UNKNOWN when the type name matches, otherwise the
    // first matching function's dispid. Constants are not searched.
    for (uint16_t f = 0; f < t.funcCount && !hit; ++f)
      if (sameName(t.funcs[f].name, name)) hit = true, id = t.funcs[f].dispid;
    if (!hit) continue;
    infos[found] = byIndex(i);
    // Each returned type info carries a reference that the caller must release.
    infos[found]->AddRef();
    ids[found++] = id;
  }
  *count = found;
  return S_OK;
}

}  // namespace pendrel::frame::typelib
