/*
 * Turns a module's version information and the host's extra facts into the texts of the about box.
 * Dates arrive as fractional days since 1899-12-30 and become broken-down time, for the fixed
 * English compile line and for the build line in the user's own formats. aboutContent first builds
 * the information lines and takes the link lines out of them, then converts each ANSI text to
 * UTF-8 and joins the fixed legal sentences, the description and the lines into the information
 * panel.
 */
#include "dialogs/about_content.h"

#include <clocale>
#include <cmath>
#include <ctime>
#include <locale.h>

#include <string_view>
#include <utility>

#include "pendrel/ascii.h"
#include "pendrel/text.h"

namespace pendrel::dialogs {
namespace {

// Our own material where a maker would put its legal sentences.
constexpr const char* kLegalEntity = "The Pendrel02 developers.";
constexpr const char* kProprietaryRights =
    "This program is part of Pendrel02, a component library for engineering desktop applications. "
    "It is provided as it is, without warranty of any kind, to the extent permitted by law.";
constexpr const char* kTrademarks = "Names of products mentioned here may be trademarks of their owners.";
constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

// A file date (days since 1899-12-30, local time) as broken-down time.
std::tm brokenDown(double fileDate) {
  // 25569 days separate 1899-12-30 from 1970-01-01, so this gives Unix seconds: 25569.5 becomes
  // 43200, which gmtime_r reads as 1970-01-01 12:00:00. Rounding keeps a value just under a whole
  // second from falling to the second before.
  const double seconds = std::round((fileDate - 25569.0) * 86400.0);
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);  // the date already holds the local offset
  return tm;
}

// Pads only to two digits: 7 gives "07", 12 stays "12".
std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// "mmmm d, yyyy, hh:nn:ss".
std::string compiledText(double fileDate) {
  const std::tm tm = brokenDown(fileDate);
  // E.g. "January 5, 2004, 09:03:07": day and year unpadded, the time fields padded.
  return std::string(kMonths[tm.tm_mon]) + " " + std::to_string(tm.tm_mday) + ", " + std::to_string(tm.tm_year + 1900) +
         ", " + twoDigits(tm.tm_hour) + ":" + twoDigits(tm.tm_min) + ":" + twoDigits(tm.tm_sec);
}

// The date and time in the user's own formats (LC_TIME of the environment).
std::string buildText(double fileDate) {
  const std::tm tm = brokenDown(fileDate);
  char out[128] = {};
  // The empty name takes LC_TIME from the environment; if that fails the C locale is used, and if
  // both fail the text is empty.
  locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
  if (!user) user = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  // strftime_l gives 0 when the result does not fit in 128 bytes, which also yields an empty text.
  const std::size_t n = user ? strftime_l(out, sizeof out, "%x %X", &tm, user) : 0;
  if (user) freelocale(user);
  return std::string(out, n);
}

// Takes the "name=value" lines with the link names out of the lines, in one pass; for each name
// the last such line counts.
void takeLinks(std::vector<std::string>& lines, gui::AboutContent& c) {
  const std::pair<std::string_view, std::string*> links[] = {
      {"SupportURL=", &c.supportUrl}, {"WebSiteURL=", &c.webSiteUrl}, {"TrainingURL=", &c.trainingUrl}};
  // Lines are tested in order and each match overwrites its field, so the last one wins; prefixes
  // compare without regard to ASCII case, so "supporturl=" matches too. Removed lines never reach
  // the information panel.
  std::erase_if(lines, [&](const std::string& line) {
    for (const auto& [prefix, address] : links) {
      if (line.size() >= prefix.size() && ascii::equalFolded(std::string_view(line).substr(0, prefix.size()), prefix)) {
        *address = line.substr(prefix.size());
        return true;
      }
    }
    return false;
  });
}

std::string utf8(const std::string& ansi) { return text::ansiToUtf8(ansi); }

}  // namespace

std::string aboutShortName(const support::RVersionInformation& v) {
  const std::string& name = v.InternalName.empty() ? v.Name : v.InternalName;
  // E.g. "Tool.Main.dll" gives "Tool"; a name without a full stop is kept whole.
  return name.substr(0, name.find('.'));
}

int32_t yearOf(double fileDate) { return brokenDown(fileDate).tm_year + 1900; }

std::vector<std::string> aboutInformationLines(const support::RVersionInformation& v, const AboutFacts& facts) {
  // The empty third line sets the fixed lines apart from the host's lines that follow.
  std::vector<std::string> lines = {"User: " + facts.userName, "Compiled " + compiledText(v.FileDate), ""};
  if (!facts.extraLines.empty()) {
    lines.insert(lines.end(), facts.extraLines.begin(), facts.extraLines.end());
    lines.emplace_back();
  }
  if (!facts.installedProducts.empty()) {
    lines.emplace_back("Installed products:");
    for (const std::string& product : facts.installedProducts) lines.push_back("    " + product);
  }
  return lines;
}

gui::AboutContent aboutContent(const support::RVersionInformation& v, const AboutFacts& facts) {
  gui::AboutContent c;
  // Trimming drops the blank when ProductName or the short name is empty.
  const std::string title = text::trim(v.ProductName + " " + aboutShortName(v));
  std::vector<std::string> lines = aboutInformationLines(v, facts);
  // Links are taken while the lines are still ANSI; their values are converted to UTF-8 at the
  // end.
  takeLinks(lines, c);
  c.caption = utf8("About " + title);
  c.name = utf8(title);
  c.version = utf8("Version " + v.ProductVersion + " (" + v.Version + ")");
  c.build = utf8("Built: ") + buildText(v.FileDate);
  const CopyrightYears years = aboutCopyrightYears(v.LegalCopyright, yearOf(v.FileDate));
  // kLegalEntity is ASCII, so it joins the UTF-8 text without conversion.
  c.copyright = "\u00A9 " + yearsText(years) + " " + kLegalEntity;
  std::string info = utf8(v.Description) + "\n\n" + kProprietaryRights + "\n\n" + kTrademarks;
  if (!lines.empty()) {
    info += "\n";
    for (const std::string& line : lines) info += "\n" + utf8(line);
  }
  c.info = info;
  c.supportUrl = utf8(c.supportUrl);
  c.webSiteUrl = utf8(c.webSiteUrl);
  c.trainingUrl = utf8(c.trainingUrl);
  return c;
}

}  // namespace pendrel::dialogs
