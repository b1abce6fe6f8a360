/*
 * Converts GUIDs to and from the braced text form of 38 characters and provides the platform's C
 * functions built on that form. Parsing accepts only that exact shape. The C functions narrow
 * UTF-16 input to ASCII before parsing, and they map failures to the platform's result codes.
 */
#include <cstdio>

#include "pendrel/com_util.h"
#include "pendrel/hex_digit.h"
#include "pendrel/text.h"

namespace pendrel {

std::string guidToString(const GUID& g) {
  char buf[40];
  // Upper-case hex with dashes: 38 characters plus the NUL, which fits in the 40-byte buffer.
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
                g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                g.Data4[6], g.Data4[7]);
  return buf;
}

bool guidFromString(std::string_view t, GUID& out) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (t.size() != 38 || t.front() != '{' || t.back() != '}') return false;
  uint8_t bytes[16];
  int n = 0;
  // Dashes must sit at 9, 14, 19 and 24; every other pair of characters becomes one byte, 16 bytes
  // in all.
  for (std::size_t i = 1; i < 37;) {
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (t[i] != '-') return false;
      ++i;
      continue;
    }
    int hi = hexValue(t[i]), lo = hexValue(t[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[n++] = static_cast<uint8_t>(hi * 16 + lo);
    i += 2;
  }
  // The first three fields are read most significant byte first, so {00000001-0002-0003-...} gives
  // Data1 1, Data2 2 and Data3 3.
  out.Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
  out.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  out.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) out.Data4[i] = bytes[8 + i];
  return true;
}

}  // namespace pendrel

extern "C" {

int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  // Needs room for 38 characters and the NUL. Returns 0 when the buffer is too small, otherwise
  // 39, the count including the NUL.
  if (!lpsz || cchMax < 39) return 0;
  std::string s = pendrel::guidToString(rguid);
  for (int i = 0; i < 38; ++i) lpsz[i] = static_cast<OLECHAR>(s[i]);
  lpsz[38] = 0;
  return 39;
}

HRESULT CLSIDFromString(LPCOLESTR lpsz, CLSID* pclsid) {
  if (!pclsid) return E_INVALIDARG;
  *pclsid = GUID_NULL;
  if (!lpsz) return S_OK;  // the platform reads a null text as GUID_NULL
  std::u16string_view w(lpsz);
  // Text that is too long or not ASCII is rejected before it is narrowed to bytes.
  if (w.size() > 64) return CO_E_CLASSSTRING;
  std::string narrow;
  for (char16_t c : w) {
    if (c > 0x7F) return CO_E_CLASSSTRING;
    narrow += static_cast<char>(c);
  }
  return pendrel::guidFromString(narrow, *pclsid) ? S_OK : CO_E_CLASSSTRING;
}

HRESULT IIDFromString(LPCOLESTR lpsz, IID* piid) {
  HRESULT hr = CLSIDFromString(lpsz, piid);
  // The same parse, but malformed text reports E_INVALIDARG.
  return hr == CO_E_CLASSSTRING ? E_INVALIDARG : hr;
}

}  // extern "C"
