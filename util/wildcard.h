// A file-name pattern with "*" (any run of characters) and "?" (one character), letter case
// ignored as the finder ignores it. "*.*" matches every name, with or without a dot.
#pragma once

#include <string>
#include <string_view>

namespace pendrel::util {

class WildcardPattern {
 public:
  explicit WildcardPattern(std::string_view utf8);

  bool matches(std::string_view utf8Name) const;

  static bool hasWildcards(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

 private:
  bool everything_ = false;
  bool ascii_ = true;
  std::string asciiFolded_;   // the pattern folded, when it is ASCII
  std::u32string wideFolded_;  // the pattern folded, as code points (always kept)
};

}  // namespace pendrel::util
