// ASCII letter case: the one place where the library folds A-Z and a-z and nothing else.
#pragma once

#include <string>
#include <string_view>

namespace pendrel::ascii {

template <class Char>
constexpr bool isUpper(Char c) { return c >= 'A' && c <= 'Z'; }
template <class Char>
constexpr bool isLower(Char c) { return c >= 'a' && c <= 'z'; }
template <class Char>
constexpr bool isLetter(Char c) { return isUpper(c) || isLower(c); }
template <class Char>
constexpr Char toLower(Char c) { return isUpper(c) ? static_cast<Char>(c + ('a' - 'A')) : c; }
template <class Char>
constexpr Char toUpper(Char c) { return isLower(c) ? static_cast<Char>(c - ('a' - 'A')) : c; }

inline std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = toLower(c);
  return out;
}
inline std::string uppered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = toUpper(c);
  return out;
}

// Equal when only ASCII letter case differs.
template <class Char>
constexpr bool equalFolded(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (toLower(a[i]) != toLower(b[i])) return false;
  return true;
}
inline bool equalFolded(std::string_view a, std::string_view b) { return equalFolded<char>(a, b); }

}  // namespace pendrel::ascii
