#include "util/wildcard.h"

#include "pendrel/ascii.h"
#include "util/name_case.h"

namespace pendrel::util {
namespace {

// Matches with backtracking to the last "*" only, which is enough for "*" and "?": the cost is
// at most the product of the two lengths. `fold` folds a name character; the pattern is folded.
template <class Pattern, class Name, class Fold>
bool globMatch(const Pattern& p, const Name& n, Fold fold) {
  std::size_t pi = 0, ni = 0, star = Pattern::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (pi < p.size() && (p[pi] == '?' || p[pi] == fold(n[ni]))) {
      ++pi;
      ++ni;
    } else if (star != Pattern::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace

WildcardPattern::WildcardPattern(std::string_view utf8)
    : everything_(utf8 == "*.*"), ascii_(isAsciiText(utf8)), wideFolded_(foldedCodePoints(utf8)) {
  if (ascii_) asciiFolded_ = ascii::lowered(utf8);
}

bool WildcardPattern::matches(std::string_view name) const {
  if (everything_) return true;
  if (ascii_ && isAsciiText(name))
    return globMatch(std::string_view(asciiFolded_), name, [](char c) { return ascii::toLower(c); });
  // "?" stands for one character, however many bytes it takes in UTF-8.
  return globMatch(wideFolded_, foldedCodePoints(name), [](char32_t c) { return c; });
}

}  // namespace pendrel::util
