// File names compared without regard to letter case, as the finder compares them: the ASCII
// letters and the Western accented capitals of Windows-1252 fold to lower case. Names are UTF-8,
// as the file system holds them.
#pragma once

#include <string>
#include <string_view>

namespace pendrel::util {

// The lower-case form of one character (a Unicode code point) for name comparison.
constexpr char32_t foldNameChar(char32_t c) {
  if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  switch (c) {
    case 0x160: case 0x152: case 0x17D: return c + 1;  // S, OE and Z with their marks
    case 0x178: return 0xFF;                              // Y with diaeresis
    default: return c;
  }
}

inline bool isAsciiText(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The name's code points, each folded (malformed UTF-8 gives U+FFFD).
std::u32string foldedCodePoints(std::string_view utf8);

// A key under which names that differ only in letter case are equal.
std::string foldedName(std::string_view utf8);

}  // namespace pendrel::util
