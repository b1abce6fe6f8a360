// Text at the boundaries. Working text inside the library is std::string holding Windows-1252
// bytes ("ANSI"); the interface speaks UTF-16 (BSTR); files, terminals and the registry store
// speak UTF-8. Characters that Windows-1252 cannot hold become "?" on the way in.
#pragma once

#include <string>
#include <string_view>

#include "pendrel/com.h"

namespace pendrel::text {

PENDREL_API std::string toAnsi(std::u16string_view wide);
PENDREL_API std::u16string fromAnsi(std::string_view ansi);
PENDREL_API std::string toUtf8(std::u16string_view wide);
// Malformed UTF-8 sequences become U+FFFD.
PENDREL_API std::u16string fromUtf8(std::string_view utf8);
PENDREL_API std::string ansiToUtf8(std::string_view ansi);
PENDREL_API std::string utf8ToAnsi(std::string_view utf8);

// The characters of a BSTR; a null BSTR is the empty text.
inline std::u16string_view view(BSTR b) {
  return b ? std::u16string_view(b, SysStringLen(b)) : std::u16string_view();
}
inline std::string ansiOf(BSTR b) { return toAnsi(view(b)); }
inline std::string utf8Of(BSTR b) { return toUtf8(view(b)); }

// Removes leading and trailing characters of code 32 or below.
inline std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

// Fresh BSTRs the caller owns.
inline BSTR allocBstr(std::u16string_view s) {
  return SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
}
inline BSTR bstrFromAnsi(std::string_view ansi) { return allocBstr(fromAnsi(ansi)); }
inline BSTR bstrFromUtf8(std::string_view utf8) { return allocBstr(fromUtf8(utf8)); }

}  // namespace pendrel::text
