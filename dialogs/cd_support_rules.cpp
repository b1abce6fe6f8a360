#include "dialogs/cd_support_rules.h"

#include <charconv>
#include <limits>

#include "base/errors.h"
#include "dialogs/cd_support_messages.h"
#include "pendrel/ascii.h"
#include "pendrel/text.h"

namespace pendrel::dialogs {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view before(std::string_view s, char c) {
  const std::size_t at = s.find(c);
  // Without an occurrence the whole view is kept; nested calls therefore cut at whichever of
  // several characters comes first.
  return at == std::string_view::npos ? s : s.substr(0, at);
}

// A whole number in 32 bits, optionally signed; nothing else counts.
bool wholeNumber(std::string_view s, int32_t& value) {
  // from_chars accepts a leading minus but not a plus, so a plus is dropped first; a lone "+" is
  // then empty and fails.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  auto [stop, ec] = std::from_chars(s.data(), end, value);
  // Overflow and trailing characters both fail: "2147483648" and "12a" give false.
  return ec == std::errc() && stop == end;
}

int32_t numberOr(std::string_view s, int32_t fallback) {
  int32_t v = 0;
  return wholeNumber(s, v) ? v : fallback;
}

bool startsWithCopyright(std::string_view s) {
  constexpr std::string_view word = "Copyright ";
  return s.size() >= word.size() && ascii::equalFolded(s.substr(0, word.size()), word);
}

std::string_view fromNextDigit(std::string_view s) {
  std::size_t at = 0;
  while (at < s.size() && !isDigit(s[at])) ++at;
  return s.substr(at);
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

CopyrightYears splashCopyrightYears(std::string_view legalCopyright, int32_t defaultYear) {
  CopyrightYears years{defaultYear, defaultYear};
  std::string s = text::trim(legalCopyright);
  if (startsWithCopyright(s)) s = text::trim(std::string_view(s).substr(9));
  if (s.empty() || !isDigit(s.front())) return years;
  // The text up to the first blank, hyphen or comma, whichever comes first.
  auto piece = [](std::string_view t) { return before(before(before(t, ' '), '-'), ','); };
  const std::string_view first = piece(s);
  // With that example first is "1995"; the rest "-2004, Maker" starts its next digit at "2004,
  // Maker", whose piece "2004" becomes last. A single year with no later digits leaves last at
  // defaultYear.
  years.first = numberOr(first, defaultYear);
  const std::string rest = text::trim(std::string_view(s).substr(first.size()));
  const std::string_view second = fromNextDigit(rest);
  if (!second.empty()) years.last = numberOr(piece(second), defaultYear);
  return years;
}

CopyrightYears aboutCopyrightYears(std::string_view legalCopyright, int32_t defaultYear) {
  CopyrightYears years{defaultYear, defaultYear};
  const std::string trimmed = text::trim(legalCopyright);
  std::string_view s = trimmed;
  if (startsWithCopyright(s)) s.remove_prefix(s.find(' ') + 1);
  if (s.empty() || !isDigit(s.front())) return years;
  const std::string_view first = before(before(before(s, ','), ' '), '-');
  years.first = numberOr(first, defaultYear);
  const std::string_view second = fromNextDigit(s.substr(first.size()));
  if (!second.empty()) years.last = numberOr(before(before(before(second, ' '), '-'), ','), defaultYear);
  return years;
}

std::string yearsText(CopyrightYears years) {
  // {1995, 2004} gives "1995-2004"; equal years, or a first year above the last, give the last
  // year alone.
  if (years.first < years.last) return std::to_string(years.first) + "-" + std::to_string(years.last);
  return std::to_string(years.last);
}

SplashVersion splashVersion(std::string_view productVersion, std::string_view shortVersion) {
  // The product version is used whenever it is not empty.
  std::string_view rest = productVersion.empty() ? shortVersion : productVersion;
  std::string_view pieces[3];
  for (std::string_view& piece : pieces) {
    piece = before(rest, '.');
    // A piece shorter than the rest ended at a full stop, which is skipped; otherwise nothing
    // remains. Anything after a third piece is ignored.
    rest = piece.size() < rest.size() ? rest.substr(piece.size() + 1) : std::string_view();
  }
  SplashVersion v;
  int32_t numbers[3] = {0, 0, 0};
  v.numeric = true;
  for (int i = 0; i < 3; ++i)
    if (!pieces[i].empty() && !wholeNumber(pieces[i], numbers[i])) v.numeric = false;
  if (v.numeric) {
    v.major = numbers[0];
    // A zero minor is reported as -1: "2.0.1" gives major 2 and minor -1, while "2.1" gives minor
    // 1.
    v.minor = numbers[1] == 0 ? -1 : numbers[1];
    return v;
  }
  // E.g. "2.1b" gives "2.1b", and "3.0beta.0" gives "3.0beta", a third piece of "0" being dropped.
  v.text = std::string(pieces[0]) + "." + std::string(pieces[1]);
  if (!pieces[2].empty() && pieces[2] != "0") v.text += "." + std::string(pieces[2]);
  return v;
}

int16_t checkedShort(int64_t value) {
  // The range is -32768 to 32767; anything beyond raises rather than wrapping.
  if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max())
    throw Error(cd_support_messages::kRangeCheck);
  return static_cast<int16_t>(value);
}

uint32_t checkedHandle(int32_t handle) {
  if (handle < 0) throw Error(cd_support_messages::kRangeCheck);
  return static_cast<uint32_t>(handle);
}

std::vector<std::string> extraInfoLines(std::string_view extraInfo) {
  std::vector<std::string> lines;
  if (extraInfo.empty()) return lines;
  for (;;) {
    // Only carriage returns split: "a\rb\r" gives "a", "b" and an empty last line, while empty
    // input gives no lines.
    const std::size_t cr = extraInfo.find('\r');
    lines.emplace_back(extraInfo.substr(0, cr));
    if (cr == std::string_view::npos) break;
    extraInfo.remove_prefix(cr + 1);
  }
  return lines;
}

DialogStart dialogStart(std::string_view defFileName) {
  DialogStart start;
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < defFileName.size(); ++i)
    if (isSeparator(defFileName[i])) last = i;
  if (last != std::string_view::npos) {
    // A separator at the start or after a drive colon stays in the folder: "/x" gives "/",
    // "C:\a.txt" gives "C:\", and "C:\Data\a.txt" gives "C:\Data".
    const bool driveRoot = last > 0 && defFileName[last - 1] == ':';
    start.folder = std::string(defFileName.substr(0, last == 0 || driveRoot ? last + 1 : last));
  }
  std::size_t nameAt = 0;
  for (std::size_t i = 0; i < defFileName.size(); ++i)
    if (isSeparator(defFileName[i]) || defFileName[i] == ':') nameAt = i + 1;
  start.name = std::string(defFileName.substr(nameAt));
  return start;
}

FilterPairs dialogFilters(std::string_view filter) {
  FilterPairs pairs;
  // An empty host filter gives the "All files" pair alone, not an empty first pair.
  std::string all = filter.empty() ? std::string() : std::string(filter) + "|";
  // The All files pair always comes last: "Text (*.txt)|*.txt" gives the pair (Text (*.txt),
  // *.txt) and then (All files (*.*), *.*).
  all += "All files (*.*)|*.*";
  std::string_view rest = all;
  while (!rest.empty()) {
    const std::string_view description = before(rest, '|');
    if (description.size() == rest.size()) break;  // a description without its pattern
    rest.remove_prefix(description.size() + 1);
    const std::string_view pattern = before(rest, '|');
    // A pattern with no bar after it ends the string.
    rest = pattern.size() < rest.size() ? rest.substr(pattern.size() + 1) : std::string_view();
    pairs.emplace_back(description, pattern);
  }
  return pairs;
}

std::string withDefaultExtension(std::string_view fileName, const FilterPairs& filters, int selected) {
  std::string out(fileName);
  std::size_t nameAt = 0;
  for (std::size_t i = 0; i < fileName.size(); ++i)
    if (isSeparator(fileName[i])) nameAt = i + 1;
  // Only the part after the last separator is checked for a full stop, so a dotted folder name
  // does not stop the extension being added.
  if (fileName.empty() || fileName.substr(nameAt).find('.') != std::string_view::npos) return out;
  // An index outside the pairs leaves the name unchanged.
  if (selected < 0 || static_cast<std::size_t>(selected) >= filters.size()) return out;
  const std::string_view first = before(filters[selected].second, ';');
  const std::size_t dot = first.find('.');
  if (dot == std::string_view::npos) return out;
  const std::string_view extension = first.substr(dot + 1);
  // E.g. "report" with the pattern "*.txt;*.log" gives "report.txt"; "*.*" yields the extension
  // "*" and adds nothing.
  if (extension.empty() || extension.find_first_of("*?") != std::string_view::npos) return out;
  return out + "." + std::string(extension);
}

}  // namespace pendrel::dialogs
