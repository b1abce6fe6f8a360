// Message texts keep a "%s" where each value goes, so every text stays whole in its object's
// message table (which the reference pages list) and is filled only where it is raised.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace pendrel {

// The text with each "%s" replaced by the next value, in order. Values are put in as they are
// (a "%s" inside a value stays); a "%s" beyond the last value stays too.
inline std::string fillMessage(std::string_view text, std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(text.size());
  auto value = values.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's' && value != values.end()) {
      out += *value++;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace pendrel
