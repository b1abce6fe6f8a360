// File names compared without regard to letter case, as the finder compares them: the ASCII
// letters and the Western accented capitals of Windows-1252 fold to lower case. Names are UTF-8,
// as the file system holds them.
#pragma once

#include <string>
#include <string_view>

namespace pendrel::util {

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
