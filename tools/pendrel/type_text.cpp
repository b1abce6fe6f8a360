#include "type_text.h"

#include "pendrel/text.h"

namespace pendrel::tool {

std::string nameOf(ITypeInfo* info, MEMBERID id) {
  Bstr name;
  info->GetDocumentation(id, name.put(), nullptr, nullptr, nullptr);
  return text::toUtf8(name.view());
}

std::string typeName(ITypeInfo* info, const TYPEDESC& t) {
  switch (t.vt) {
    case VT_PTR: return typeName(info, *t.lptdesc) + "*";
    case VT_USERDEFINED: {
      // An interface reference is stored as a pointer to the interface type, so its '*' comes
      // from the VT_PTR around it (unlike IUnknown and IDispatch, whose pointer is implicit).
      ComPtr<ITypeInfo> ref;
      if (FAILED(info->GetRefTypeInfo(t.hreftype, ref.put()))) return "?";
      return nameOf(ref.get());
    }
    case VT_BSTR: return "BSTR";
    case VT_I4: return "long";
    case VT_I2: return "short";
    case VT_R8: return "double";
    case VT_BOOL: return "VARIANT_BOOL";
    case VT_VARIANT: return "VARIANT";
    case VT_UNKNOWN: return "IUnknown*";
    case VT_DISPATCH: return "IDispatch*";
    case VT_HRESULT: return "HRESULT";
    case VT_VOID: return "void";
    default: return "vt" + std::to_string(t.vt);
  }
}

}  // namespace pendrel::tool
