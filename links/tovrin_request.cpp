/*
 * Maps action and data-kind numbers to their request texts and fills a provider's address template
 * with request values. The tables are indexed directly by enum value, so their order must stay in
 * step with ETovrinAction and ETovrinData. ExpandTemplate reads the template once, left to right,
 * and adds the named value for each placeholder. Any placeholder it cannot read adds nothing.
 */
#include "links/tovrin_request.h"

#include <charconv>

#include "pendrel/ascii.h"

namespace pendrel::links {
namespace {

// ORDER ETovrinAction
constexpr std::string_view kActionTexts[] = {"None",   "Text",  "Structure", "Search", "Topic",
                                             "Home",   "Login", "ReIndex",   "Support"};
// Index 0 is empty and is never handed out: actionWord refuses 0. The same holds for kDataWords.
constexpr std::string_view kActionWords[] = {"",     "TEXT",  "STRUCTURE", "SEARCH", "TOPIC",
                                             "HOME", "LOGIN", "REINDEX",   "SUPPORT"};
// ORDER ETovrinData
constexpr std::string_view kDataWords[] = {"", "TOPICDATA", "STRUCTUREDATA", "CONTENTDATA"};

// The value a placeholder's index text names, if it is a whole number from 0 to 5.
const std::string* valueAt(std::string_view index, const RequestValues& values) {
  int n = -1;
  auto [end, ec] = std::from_chars(index.data(), index.data() + index.size(), n);
  // Text that is not wholly digits is refused, such as "", "+1", " 2" or "1x". So is a number
  // above 5.
  if (ec != std::errc() || end != index.data() + index.size() || n < 0 || n > 5) return nullptr;
  return &values[static_cast<std::size_t>(n)];
}

}  // namespace

std::optional<std::string_view> actionWord(int action) {
  // Actions 1 to 8 are the only ones with a word, so tvaNone gives no address at all.
  if (action < 1 || action > 8) return std::nullopt;
  return kActionWords[action];
}

std::optional<std::string_view> dataWord(int kind) {
  if (kind < 1 || kind > 3) return std::nullopt;
  return kDataWords[kind];
}

// Values outside the table read as "None" instead of indexing past its end.
std::string_view actionToString(int action) { return action >= 0 && action <= 8 ? kActionTexts[action] : "None"; }

int stringToAction(std::string_view text) {
  for (int i = 0; i <= 8; ++i)
    if (ascii::equalFolded(kActionTexts[i], text)) return i;
  return 0;
}

std::string ExpandTemplate(std::string_view pattern, const RequestValues& values) {
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    // "%%" gives a single "%", so "100%%" becomes "100%".
    if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') {
      out += '%';
      i += 2;
    } else if (c == '%') {
      // The text up to the next "s" is the placeholder; its part before any ":" is the index.
      const std::size_t start = i + 1;
      // The placeholder runs to the next "s" anywhere after the "%". Without one it takes the rest
      // of the template. For example, "%1:s" takes "1:", whose index "1" gives Code.
      std::size_t s = pattern.find('s', start);
      if (s == std::string_view::npos) s = pattern.size();
      std::string_view taken = pattern.substr(start, s - start);
      // For example, "%2s" gives the request word, while "%x" with no later "s" swallows the rest
      // of the template and adds nothing.
      if (const std::string* v = valueAt(taken.substr(0, taken.find(':')), values)) out += *v;
      i = s + 1;
    } else if (c == '{') {
      const std::size_t start = i + 1;
      std::size_t close = pattern.find('}', start);
      if (close == std::string_view::npos) close = pattern.size();
      // "{3}" gives Source, while "{6}" or an unclosed "{" adds nothing and skips to the closing
      // brace or the end.
      if (const std::string* v = valueAt(pattern.substr(start, close - start), values)) out += *v;
      i = close + 1;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::string customTemplate(const std::string& base) {
  // The base is used as given and is not escaped. The indexes pick Code, Source, Version, the
  // request word and Data.
  return base + "?CODE={1}&SOURCE={3}&VERSION={4}&COMMAND={2}&DATA={5}";
}

// A template with no "?" is returned whole.
std::string baseAddressOf(const std::string& pattern) { return pattern.substr(0, pattern.find('?')); }

}  // namespace pendrel::links
