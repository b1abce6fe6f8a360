// Addresses of Tovrin Manual requests: the request words of actions and data kinds, the
// expansion of a provider's address template, and the custom provider's template.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pendrel::links {

// The six values a template can name by index: Code, Code again, the request word, Source,
// Version, Data.
using RequestValues = std::array<std::string, 6>;

// "TEXT", "STRUCTURE", ... for actions 1-8; nothing for tvaNone and values outside the table.
std::optional<std::string_view> actionWord(int action);
// "TOPICDATA", "STRUCTUREDATA", "CONTENTDATA" for data kinds 1-3; nothing otherwise.
std::optional<std::string_view> dataWord(int kind);
// "None", "Text", ... "Support"; "None" outside 0-8.
std::string_view actionToString(int action);
// The action whose text equals `text` without regard to case; tvaNone when none does.
int stringToAction(std::string_view text);

// Expands "%%", "%n:s", "%ns" and "{n}" with the values; nothing is escaped.
std::string ExpandTemplate(std::string_view pattern, const RequestValues& values);

// The template of a custom provider at base address `base`.
std::string customTemplate(const std::string& base);
// The template up to its first "?".
std::string baseAddressOf(const std::string& pattern);

}  // namespace pendrel::links
