/*
 * Builds case-blind keys for file names. Pure ASCII names are simply lowercased; other names are
 * decoded through UTF-16 into code points, each folded by westernLower, then encoded back to
 * UTF-8.
 */
#include "util/name_case.h"

#include "pendrel/ascii.h"
#include "pendrel/text.h"
#include "pendrel/western_case.h"

namespace pendrel::util {

std::u32string foldedCodePoints(std::string_view utf8) {
  const std::u16string wide = text::fromUtf8(utf8);
  std::u32string out;
  out.reserve(wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    // A high surrogate followed by a low one joins into one code point: 0xD83D, 0xDE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate passes through as itself.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(westernLower(c));
  }
  return out;
}

std::string foldedName(std::string_view utf8) {
  if (isAsciiText(utf8)) return ascii::lowered(utf8);
  std::u32string folded = foldedCodePoints(utf8);
  // Back to UTF-8 through UTF-16, the form the text helpers speak.
  std::u16string wide;
  wide.reserve(folded.size());
  for (char32_t c : folded) {
    // Code points above 0xFFFF are split back into a surrogate pair, reversing the join above.
    if (c >= 0x10000) {
      c -= 0x10000;
      wide.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      wide.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      wide.push_back(static_cast<char16_t>(c));
    }
  }
  return text::toUtf8(wide);
}

}  // namespace pendrel::util
