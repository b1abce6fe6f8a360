// VARIANT life cycle and type coercion with the platform's rules: integers take the nearest
// value with halves to even, out-of-range numbers give DISP_E_OVERFLOW, texts that are not
// numbers give DISP_E_TYPEMISMATCH, objects convert through their default member.
#include <cmath>
#include <cstring>
#include <limits>

#include "pendrel/com_util.h"
#include "pendrel/number_text.h"
#include "pendrel/text.h"
#include "pendrel/ascii.h"

namespace {

// This flag makes booleans become the words True and False instead of -1 and 0.
constexpr USHORT VARIANT_ALPHABOOL_FLAG = 0x2;

// VT_EMPTY counts as a number (zero), so empty values convert like numbers; strings, objects and
// null are not included.
bool isNumericKind(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_I8:
    case VT_UI8: case VT_INT: case VT_UINT: case VT_R4: case VT_R8: case VT_CY: case VT_DATE:
    case VT_BOOL: case VT_ERROR: case VT_EMPTY:
      return true;
    default:
      return false;
  }
}

// Every kind is read as a double, so 64-bit integers above 2^53 lose precision, which is why
// fromNumber copies I8 and UI8 directly when it can. Currency is scaled by 10000, so int64 15000
// reads as 1.5; true reads as -1.
double numberOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY: return 0;
    case VT_I1: return v.cVal;
    case VT_UI1: return v.bVal;
    case VT_I2: return v.iVal;
    case VT_UI2: return v.uiVal;
    case VT_I4: case VT_INT: return v.lVal;
    case VT_UI4: case VT_UINT: return v.ulVal;
    case VT_I8: return static_cast<double>(v.llVal);
    case VT_UI8: return static_cast<double>(v.ullVal);
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    case VT_DATE: return v.date;
    case VT_CY: return static_cast<double>(v.cyVal.int64) / 10000.0;
    case VT_BOOL: return v.boolVal ? -1 : 0;
    case VT_ERROR: return v.scode;
    default: return 0;
  }
}

// Range is checked after rounding: 127.5 rounds to 128 and fails for VT_I1, while 126.5 rounds to
// 126 and passes. NaN is reported as overflow.
HRESULT toInteger(double d, double lo, double hi, int64_t& out) {
  if (std::isnan(d)) return DISP_E_OVERFLOW;
  double r = std::nearbyint(d);  // the default rounding mode rounds halves to even
  if (r < lo || r > hi) return DISP_E_OVERFLOW;
  out = static_cast<int64_t>(r);
  return S_OK;
}

// Reads a variant that holds an object through the object's default member.
HRESULT defaultValueOf(IDispatch* d, VARIANT& out) {
  if (!d) return DISP_E_TYPEMISMATCH;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // DISPID_VALUE is read as a property get with no arguments, and any failure is reported as a
  // type mismatch.
  HRESULT hr = d->Invoke(DISPID_VALUE, IID_IUnknown, 0, DISPATCH_PROPERTYGET, &none, &out, nullptr, nullptr);
  return FAILED(hr) ? DISP_E_TYPEMISMATCH : S_OK;
}

// src is used only for 64-bit targets, where an exact value from a 64-bit source skips the
// rounding through double; out.vt is written only when the conversion succeeds.
HRESULT fromNumber(double d, const VARIANT& src, VARTYPE vt, VARIANT& out) {
  int64_t i = 0;
  HRESULT hr = S_OK;
  switch (vt) {
    case VT_I1: hr = toInteger(d, -128, 127, i); out.cVal = static_cast<char>(i); break;
    case VT_UI1: hr = toInteger(d, 0, 255, i); out.bVal = static_cast<BYTE>(i); break;
    case VT_I2: hr = toInteger(d, -32768, 32767, i); out.iVal = static_cast<SHORT>(i); break;
    case VT_UI2: hr = toInteger(d, 0, 65535, i); out.uiVal = static_cast<USHORT>(i); break;
    case VT_I4: case VT_INT: hr = toInteger(d, -2147483648.0, 2147483647.0, i); out.lVal = static_cast<LONG>(i); break;
    case VT_UI4: case VT_UINT: hr = toInteger(d, 0, 4294967295.0, i); out.ulVal = static_cast<ULONG>(i); break;
    case VT_I8:
      if (src.vt == VT_I8) { out.llVal = src.llVal; break; }
      // The upper limit is 2^63 minus 1024, the largest double below 2^63, since 2^63 itself does
      // not fit in int64.
      hr = toInteger(d, -9223372036854775808.0, 9223372036854774784.0, i); out.llVal = i; break;
    case VT_UI8:
      if (src.vt == VT_UI8) { out.ullVal = src.ullVal; break; }
      if (src.vt == VT_I8) { if (src.llVal < 0) return DISP_E_OVERFLOW; out.ullVal = static_cast<ULONGLONG>(src.llVal); break; }
      // The upper limit is the largest double below 2^64.
      hr = toInteger(d, 0, 18446744073709549568.0, i); out.ullVal = static_cast<ULONGLONG>(std::nearbyint(d)); break;
    case VT_R4:
      // Finite values beyond float range fail; infinities and NaN pass through as floats.
      if (std::fabs(d) > std::numeric_limits<float>::max() && std::isfinite(d)) return DISP_E_OVERFLOW;
      out.fltVal = static_cast<float>(d); break;
    case VT_R8: out.dblVal = d; break;
    case VT_DATE:
      if (!(d >= -657434.0 && d < 2958466.0)) return DISP_E_OVERFLOW;  // years 100 to 9999
      out.date = d; break;
    case VT_CY:
      // The bound keeps d * 10000 within int64; e.g. 1.23456 scales to 12345.6 and is stored as
      // 12346.
      if (!(std::fabs(d) < 922337203685477.0)) return DISP_E_OVERFLOW;
      out.cyVal.int64 = static_cast<int64_t>(std::nearbyint(d * 10000.0)); break;
    // Any nonzero value, NaN included, becomes true.
    case VT_BOOL: out.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_ERROR: hr = toInteger(d, -2147483648.0, 2147483647.0, i); out.scode = static_cast<SCODE>(i); break;
    default: return DISP_E_TYPEMISMATCH;
  }
  if (FAILED(hr)) return hr;
  out.vt = vt;
  return S_OK;
}

// Floats are formatted with precision 7, doubles and dates with 15, and currency with 19; a date
// prints as its day number.
std::string textOf(const VARIANT& v, USHORT flags) {
  switch (v.vt) {
    case VT_EMPTY: return "";
    case VT_BOOL:
      if (flags & VARIANT_ALPHABOOL_FLAG) return v.boolVal ? "True" : "False";
      return v.boolVal ? "-1" : "0";
    case VT_I8: return std::to_string(v.llVal);
    case VT_UI8: return std::to_string(v.ullVal);
    case VT_R4: return pendrel::formatGeneral(v.fltVal, 7);
    case VT_R8: case VT_DATE: return pendrel::formatGeneral(numberOf(v), 15);
    case VT_CY: return pendrel::formatGeneral(numberOf(v), 19);
    default: {
      double d = numberOf(v);
      // The remaining kinds are integers that fit exactly in int64, so a UI4 of 4294967295 prints
      // without loss.
      return std::to_string(static_cast<int64_t>(d));
    }
  }
}

HRESULT changeType(VARIANT& out, const VARIANT& in, USHORT flags, VARTYPE vt) {
  // A by-reference input is copied to a direct value and the conversion runs on that copy.
  if (in.vt & VT_BYREF) {
    pendrel::Variant deref;
    HRESULT hr = VariantCopyInd(&deref, &in);
    if (FAILED(hr)) return hr;
    return changeType(out, deref, flags, vt);
  }
  // Converting to the same type or to VT_VARIANT is a plain copy, so strings are duplicated and
  // objects gain a reference.
  if (in.vt == vt) return VariantCopy(&out, &in);
  if (vt == VT_VARIANT) return VariantCopy(&out, &in);
  if (vt == VT_EMPTY) { out.vt = VT_EMPTY; return S_OK; }
  if (in.vt == VT_NULL) return vt == VT_NULL ? S_OK : DISP_E_TYPEMISMATCH;
  if (vt == VT_NULL) return DISP_E_TYPEMISMATCH;
  // Arrays convert only to their own type, which the checks above already handled.
  if ((in.vt & VT_ARRAY) || (vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;

  // An empty value becomes a null object. Otherwise QueryInterface supplies a new reference that
  // out owns; it is stored through byref, which shares storage with punkVal.
  if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    if (in.vt == VT_EMPTY) { out.vt = vt; out.punkVal = nullptr; return S_OK; }
    if (in.vt != VT_UNKNOWN && in.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    if (!in.punkVal) { out.vt = vt; out.punkVal = nullptr; return S_OK; }
    void* p = nullptr;
    if (FAILED(in.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p)))
      return DISP_E_TYPEMISMATCH;
    out.vt = vt;
    out.byref = p;
    return S_OK;
  }
  // An object converting to anything else is read through its default member, and the result is
  // converted again, so an object whose default value is also an object recurses.
  if (in.vt == VT_DISPATCH) {
    pendrel::Variant value;
    HRESULT hr = defaultValueOf(in.pdispVal, value);
    if (FAILED(hr)) return hr;
    return changeType(out, value, flags, vt);
  }
  if (in.vt == VT_UNKNOWN) return DISP_E_TYPEMISMATCH;

  // Only numeric kinds become strings: the UTF-8 text from textOf is turned into a BSTR.
  if (vt == VT_BSTR) {
    if (!isNumericKind(in.vt)) return DISP_E_TYPEMISMATCH;
    out.bstrVal = pendrel::text::bstrFromUtf8(textOf(in, flags));
    if (!out.bstrVal) return E_OUTOFMEMORY;
    out.vt = VT_BSTR;
    return S_OK;
  }
  if (in.vt == VT_BSTR) {
    std::string t = pendrel::text::utf8Of(in.bstrVal);
    // The words true and false are accepted in any case with surrounding spaces, e.g. "  TRUE "
    // gives VARIANT_TRUE; any other text goes to the decimal parser, so "1" also converts.
    if (vt == VT_BOOL) {
      std::string lower = pendrel::ascii::lowered(t);
      while (!lower.empty() && lower.back() == ' ') lower.pop_back();
      while (!lower.empty() && lower.front() == ' ') lower.erase(0, 1);
      if (lower == "true") { out.vt = VT_BOOL; out.boolVal = VARIANT_TRUE; return S_OK; }
      if (lower == "false") { out.vt = VT_BOOL; out.boolVal = VARIANT_FALSE; return S_OK; }
    }
    auto d = pendrel::parseDecimal(t);
    if (!d) return DISP_E_TYPEMISMATCH;
    // num is marked VT_R8 so the 64-bit shortcuts in fromNumber, which look at the source type, do
    // not apply to parsed text.
    VARIANT num;
    num.vt = VT_R8;
    num.dblVal = *d;
    return fromNumber(*d, num, vt, out);
  }
  // Any remaining source kind that is not a number gives DISP_E_BADVARTYPE rather than a type
  // mismatch.
  if (!isNumericKind(in.vt)) return DISP_E_BADVARTYPE;
  return fromNumber(numberOf(in), in, vt, out);
}

}  // namespace

extern "C" {

void VariantInit(VARIANTARG* v) {
  if (!v) return;
  std::memset(static_cast<void*>(v), 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANTARG* v) {
  if (!v) return E_INVALIDARG;
  // A by-reference variant does not own what it points to, so only the variant is reset; a direct
  // array, string or object reference is released first.
  if (!(v->vt & VT_BYREF)) {
    if (v->vt & VT_ARRAY) {
      SafeArrayDestroy(v->parray);
    } else {
      switch (v->vt) {
        case VT_BSTR: SysFreeString(v->bstrVal); break;
        case VT_UNKNOWN: case VT_DISPATCH: if (v->punkVal) v->punkVal->Release(); break;
        default: break;
      }
    }
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (dest == src) return S_OK;
  // The copy is built in tmp before dest is cleared, so a failed allocation leaves dest unchanged.
  // By-reference values and plain numbers are copied bit for bit.
  VARIANT tmp = *src;
  if (!(src->vt & VT_BYREF)) {
    if (src->vt & VT_ARRAY) {
      tmp.parray = nullptr;
      if (src->parray) {
        HRESULT hr = SafeArrayCopy(src->parray, &tmp.parray);
        if (FAILED(hr)) return hr;
      }
    } else if (src->vt == VT_BSTR && src->bstrVal) {
      tmp.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(src->bstrVal), SysStringByteLen(src->bstrVal));
      if (!tmp.bstrVal) return E_OUTOFMEMORY;
    } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) {
      src->punkVal->AddRef();
    }
  }
  VariantClear(dest);
  *dest = tmp;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* src) {
  if (!dest || !src) return E_INVALIDARG;
  if (!(src->vt & VT_BYREF)) return VariantCopy(dest, src);
  if (!src->byref) return E_INVALIDARG;
  VARTYPE base = src->vt & ~VT_BYREF;
  // A reference to a variant is followed recursively until a direct value is reached.
  if (base == VT_VARIANT) return VariantCopyInd(dest, src->pvarVal);
  VARIANT direct;
  VariantInit(&direct);
  direct.vt = base;
  // The array pointer is read through the reference, and VariantCopy then duplicates the array.
  if (base & VT_ARRAY) {
    direct.parray = *src->pparray;
  } else {
    switch (base) {
      case VT_I1: case VT_UI1: direct.bVal = *src->pbVal; break;
      // Each value is read at its type's width, e.g. VT_BOOL as 2 bytes through piVal and VT_R4 as
      // 4 bytes through plVal.
      case VT_I2: case VT_UI2: case VT_BOOL: direct.iVal = *src->piVal; break;
      case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: direct.lVal = *src->plVal; break;
      case VT_I8: case VT_UI8: case VT_R8: case VT_DATE: case VT_CY: direct.llVal = *src->pllVal; break;
      case VT_BSTR: direct.bstrVal = *src->pbstrVal; break;
      case VT_UNKNOWN: case VT_DISPATCH: direct.punkVal = *src->ppunkVal; break;
      default: return DISP_E_BADVARTYPE;
    }
  }
  return VariantCopy(dest, &direct);
}

HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  // The result is built in a fresh local, so a failed conversion leaves dest untouched and any
  // partial result is cleared.
  VARIANT out;
  VariantInit(&out);
  HRESULT hr = changeType(out, *src, flags, vt);
  if (FAILED(hr)) {
    VariantClear(&out);
    return hr;
  }
  // dest is cleared only after the conversion has finished, so converting a variant in place, with
  // dest equal to src, still reads the original value.
  VariantClear(dest);
  *dest = out;
  return S_OK;
}

}  // extern "C"
