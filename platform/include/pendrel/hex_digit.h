// Hexadecimal digits, read in either letter case and written in upper case.
#pragma once

namespace pendrel {

// The value of a hexadecimal digit (a code point of any width), or -1 for anything else.
constexpr int hexValue(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a') + 10;
  if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A') + 10;
  return -1;
}
// A char is read as the byte it holds, so bytes of 0x80 and above are not digits.
constexpr int hexValue(char c) { return hexValue(static_cast<char32_t>(static_cast<unsigned char>(c))); }

// The upper-case digit for the low four bits of `value`.
constexpr char hexDigit(unsigned value) { return "0123456789ABCDEF"[value & 15]; }

}  // namespace pendrel
