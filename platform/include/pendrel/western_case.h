// Western letter case: the one place where the library folds the capitals of Windows-1252 (A-Z,
// the accented capitals 0xC0-0xDE but for the multiplication sign 0xD7, and S, OE and Z with
// caron and Y with diaeresis at 0x8A, 0x8C, 0x8E and 0x9F) to lower case. Names compared
// without regard to letter case use it, whether they are held as working-text bytes or as
// Unicode code points (UTF-16 or UTF-32); every other character is its own lower case.
#pragma once

#include <cstdint>

namespace pendrel {

// The lower case of a Unicode code point whose Windows-1252 character is a capital.
constexpr char32_t westernLower(char32_t c) {
  if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  switch (c) {
    case 0x160: case 0x152: case 0x17D: return c + 1;  // S, OE and Z with their marks
    case 0x178: return 0xFF;                              // Y with diaeresis
    default: return c;
  }
}

// The same fold on a Windows-1252 byte (working text).
constexpr char westernLowerByte(char c) {
  const auto u = static_cast<uint8_t>(c);
  switch (u) {
    case 0x8A: case 0x8C: case 0x8E: return static_cast<char>(u + 16);
    case 0x9F: return static_cast<char>(0xFF);
    default:
      // Outside 0x80-0x9F the byte and the code point are the same.
      return u >= 0x80 && u <= 0x9F ? c : static_cast<char>(westernLower(u));
  }
}

}  // namespace pendrel
