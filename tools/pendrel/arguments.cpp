#include "arguments.h"

#include <cstdio>
#include <stdexcept>

#include "pendrel/number_text.h"
#include "pendrel/text.h"

namespace pendrel::tool {

Variant parseArgument(std::string_view word) {
  Variant v;
  auto colon = word.find(':');
  std::string_view kind = colon == std::string_view::npos ? std::string_view() : word.substr(0, colon);
  std::string_view rest = colon == std::string_view::npos ? word : word.substr(colon + 1);
  auto number = [&](VARTYPE vt) {
    Variant text;
    text.vt = VT_BSTR;
    text.bstrVal = text::bstrFromUtf8(rest);
    if (FAILED(VariantChangeType(&v, &text, 0, vt)))
      throw std::invalid_argument("'" + std::string(rest) + "' is not a valid " + std::string(kind) + " value");
  };
  if (kind == "i4" || kind == "long") number(VT_I4);
  else if (kind == "i2" || kind == "short") number(VT_I2);
  else if (kind == "i8") number(VT_I8);
  else if (kind == "r8" || kind == "double") number(VT_R8);
  else if (kind == "bool") number(VT_BOOL);
  else if (kind == "str") {
    v.vt = VT_BSTR;
    v.bstrVal = text::bstrFromUtf8(rest);
  } else if (word == "null") {
    v.vt = VT_NULL;
  } else if (word == "empty") {
    v.vt = VT_EMPTY;
  } else {
    v.vt = VT_BSTR;
    v.bstrVal = text::bstrFromUtf8(word);
  }
  return v;
}

std::string formatValue(const VARIANT& in) {
  const VARIANT* v = &in;
  while (v->vt == (VT_BYREF | VT_VARIANT)) v = v->pvarVal;
  if (v->vt & VT_ARRAY) {
    std::string out = "[";
    for (const Variant& item : arrayElements(*v)) out += (out.size() > 1 ? ", " : "") + formatValue(item);
    return out + "]";
  }
  switch (v->vt) {
    case VT_EMPTY: return "(empty)";
    case VT_NULL: return "(null)";
    case VT_BSTR: return text::utf8Of(v->bstrVal);
    case VT_BOOL: return v->boolVal ? "True" : "False";
    case VT_R8: return formatGeneral(v->dblVal, 15);
    case VT_R4: return formatGeneral(v->fltVal, 7);
    case VT_DISPATCH: case VT_UNKNOWN: return v->punkVal ? "(object)" : "(nothing)";
    case VT_ERROR: return statusName(v->scode);
    default: {
      Variant text;
      if (SUCCEEDED(VariantChangeType(&text, v, 0, VT_BSTR))) return text::utf8Of(text.bstrVal);
      return "(value of type " + std::to_string(v->vt) + ")";
    }
  }
}

std::string statusName(HRESULT hr) {
  struct Named {
    HRESULT hr;
    const char* name;
  };
  static const Named kNames[] = {
      {S_OK, "S_OK"}, {S_FALSE, "S_FALSE"}, {E_NOTIMPL, "E_NOTIMPL"}, {E_NOINTERFACE, "E_NOINTERFACE"},
      {E_POINTER, "E_POINTER"}, {E_FAIL, "E_FAIL"}, {E_UNEXPECTED, "E_UNEXPECTED"},
      {E_ACCESSDENIED, "E_ACCESSDENIED"}, {E_OUTOFMEMORY, "E_OUTOFMEMORY"}, {E_INVALIDARG, "E_INVALIDARG"},
      {DISP_E_UNKNOWNINTERFACE, "DISP_E_UNKNOWNINTERFACE"}, {DISP_E_MEMBERNOTFOUND, "DISP_E_MEMBERNOTFOUND"},
      {DISP_E_PARAMNOTFOUND, "DISP_E_PARAMNOTFOUND"}, {DISP_E_TYPEMISMATCH, "DISP_E_TYPEMISMATCH"},
      {DISP_E_UNKNOWNNAME, "DISP_E_UNKNOWNNAME"}, {DISP_E_EXCEPTION, "DISP_E_EXCEPTION"},
      {DISP_E_OVERFLOW, "DISP_E_OVERFLOW"}, {DISP_E_BADINDEX, "DISP_E_BADINDEX"},
      {DISP_E_BADPARAMCOUNT, "DISP_E_BADPARAMCOUNT"}, {DISP_E_PARAMNOTOPTIONAL, "DISP_E_PARAMNOTOPTIONAL"},
      {CLASS_E_CLASSNOTAVAILABLE, "CLASS_E_CLASSNOTAVAILABLE"}, {REGDB_E_CLASSNOTREG, "REGDB_E_CLASSNOTREG"},
      {CO_E_CLASSSTRING, "CO_E_CLASSSTRING"}, {CO_E_DLLNOTFOUND, "CO_E_DLLNOTFOUND"},
      {CO_E_ERRORINDLL, "CO_E_ERRORINDLL"}, {TYPE_E_LIBNOTREGISTERED, "TYPE_E_LIBNOTREGISTERED"},
      {TYPE_E_CANTLOADLIBRARY, "TYPE_E_CANTLOADLIBRARY"},
  };
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(hr));
  for (const auto& n : kNames)
    if (n.hr == hr) return std::string(n.name) + " (" + hex + ")";
  return hex;
}

}  // namespace pendrel::tool
