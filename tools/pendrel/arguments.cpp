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

}  // namespace pendrel::tool
