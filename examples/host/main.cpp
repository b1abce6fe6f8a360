// Creates two objects by ProgID through the runtime and calls them: StringFunctions through its
// vtable, Arithmetic late-bound by member name. Prints what it got; exits 1 on any failure.
#include <cstdio>
#include <string>

#include "pendrel/OruPendrel.h"

using pendrel::Bstr;
using pendrel::ComPtr;
using pendrel::Variant;

namespace {

// Encodes UTF-16 as UTF-8. A high surrogate followed by a low one becomes one code point, so D83D
// DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600 in four bytes. A surrogate without its
// partner is encoded on its own in three bytes.
std::string utf8(std::u16string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
      out += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      out += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
              static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
  }
  return out;
}

// Reports a failed status with the calling thread's error record, if the call left one.
bool check(HRESULT hr, const char* what) {
  // The error record is read only when GetErrorInfo returns S_OK and its description can be
  // fetched; otherwise the line has no reason after the status.
  if (SUCCEEDED(hr)) return true;
  std::string why;
  ComPtr<IErrorInfo> info;
  Bstr description;
  if (GetErrorInfo(0, info.put()) == S_OK && info && SUCCEEDED(info->GetDescription(description.put())))
    why = utf8(description.view());
  std::fprintf(stderr, "%s failed (0x%08X)%s%s\n", what, static_cast<unsigned>(hr), why.empty() ? "" : ": ",
               why.c_str());
  return false;
}

// Resolves the ProgID to a class id, then creates an in-process object asking for iid. The &&
// stops at the first failure, which check has already printed.
template <class I>
bool create(const char16_t* progId, const IID& iid, ComPtr<I>& out) {
  CLSID clsid;
  return check(CLSIDFromProgID(progId, &clsid), "CLSIDFromProgID") &&
         check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, iid, out.putVoid()), "CoCreateInstance");
}

// Stays DISPID_UNKNOWN when the name is not found; check prints the failure and main tests for the
// value.
DISPID dispid(IDispatch* object, const char16_t* name) {
  DISPID id = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  check(object->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), "GetIDsOfNames");
  return id;
}

}  // namespace

int main() {
  // By slot: IStringFunctions::CheckNumberDigit.
  ComPtr<IStringFunctions> strings;
  if (!create(u"OruPendrel.StringFunctions", IID_IStringFunctions, strings)) return 1;
  Bstr digit;
  if (!check(strings->CheckNumberDigit(Bstr(u"236").get(), digit.put()), "CheckNumberDigit")) return 1;
  std::printf("CheckNumberDigit(236) = %s\n", utf8(digit.view()).c_str());

  // Late-bound: Equation = "2 * (3 + 4)", then read Value, both found by name.
  ComPtr<IDispatch> calc;
  if (!create(u"OruPendrel.Arithmetic", IID_IDispatch, calc)) return 1;
  const DISPID equation = dispid(calc.get(), u"Equation"), value = dispid(calc.get(), u"Value");
  if (equation == DISPID_UNKNOWN || value == DISPID_UNKNOWN) return 1;
  Variant text;
  text.vt = VT_BSTR;
  text.bstrVal = SysAllocString(u"2 * (3 + 4)");
  // A property put passes its value as one argument named DISPID_PROPERTYPUT, hence one argument
  // and one named argument in put.
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS put{&text, &named, 1, 1};
  if (!check(calc->Invoke(equation, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr,
                          nullptr),
             "Equation"))
    return 1;
  // Reading a property takes no arguments.
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  Variant result;
  if (!check(calc->Invoke(value, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                          nullptr),
             "Value"))
    return 1;
  Variant number;
  // Converts the result to a double, whatever variant type Value hands back.
  if (!check(VariantChangeType(&number, &result, 0, VT_R8), "VariantChangeType")) return 1;
  std::printf("Arithmetic Value of 2 * (3 + 4) = %g\n", number.dblVal);
  // Exits 0 only when both answers match the expected ones: "6" for 236 and 14 for 2 * (3 + 4).
  return digit.view() == u"6" && number.dblVal == 14.0 ? 0 : 1;
}
