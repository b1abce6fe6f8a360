// The rules behind CDSupport and its about box that need no window: copyright years and version
// forms read from a module's version information, the folder and name a file dialog starts with,
// the filter list it offers and the extension added to a chosen name. Texts are working text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pendrel::dialogs {

struct CopyrightYears {
  int32_t first = 0;
  int32_t last = 0;
};

// The years of a LegalCopyright text as the splash screen reads them: a leading "Copyright "
// word is dropped, the first number is cut at a blank, "-" or ",", the last one is the next
// number after it. `defaultYear` stands in for each year that is missing or not a number.
CopyrightYears splashCopyrightYears(std::string_view legalCopyright, int32_t defaultYear);

// The years as the about box reads them (the cuts come in another order: ",", blank, "-").
CopyrightYears aboutCopyrightYears(std::string_view legalCopyright, int32_t defaultYear);

// "first-last" when the first year is the smaller, else the last year alone.
std::string yearsText(CopyrightYears years);

// The version the splash screen shows: numeric when the first three dot-separated pieces are
// whole numbers (a missing piece counts as 0; a minor of 0 becomes -1), else a text.
struct SplashVersion {
  bool numeric = false;
  int32_t major = 0;
  int32_t minor = 0;
  std::string text;
};
SplashVersion splashVersion(std::string_view productVersion, std::string_view shortVersion);

// A value that must fit a signed 16-bit argument; raises "Range check error" otherwise.
int16_t checkedShort(int64_t value);
// A handle that must not be negative; raises "Range check error" otherwise.
uint32_t checkedHandle(int32_t handle);

// ExtraInfo cut into lines at each carriage return; a following line feed stays at the start of
// the next line. Empty text gives no lines.
std::vector<std::string> extraInfoLines(std::string_view extraInfo);

// Where a file dialog starts, from its default file name (either separator, "\" or "/"): the
// text before the last separator, keeping it for a drive root ("C:\") and for a path whose only
// separator comes first; empty when there is none. The name is what follows the last separator
// or colon.
struct DialogStart {
  std::string folder;
  std::string name;
};
DialogStart dialogStart(std::string_view defFileName);

// The host's filter followed by the "All files" pair, as description and pattern pairs; parts
// pair up in order and a last part without its pattern is dropped.
using FilterPairs = std::vector<std::pair<std::string, std::string>>;
FilterPairs dialogFilters(std::string_view filter);

// A chosen file name without an extension gets the extension of the selected pair's first
// pattern ("*.dat;*.txt" gives ".dat"), unless that holds a wildcard ("*.*").
std::string withDefaultExtension(std::string_view fileName, const FilterPairs& filters, int selected);

}  // namespace pendrel::dialogs
