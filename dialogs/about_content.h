// The about box's values, derived from a module's version information without any window: the
// title, version and build texts, the copyright years, the information panel, and the three link
// addresses a host may set among its extra lines ("SupportURL=...", "WebSiteURL=...",
// "TrainingURL=...").
#pragma once

#include <string>
#include <vector>

#include "dialogs/cd_support_rules.h"
#include "gui/dialog_table.h"
#include "support/version_information.h"

namespace pendrel::dialogs {

struct AboutFacts {
  std::vector<std::string> extraLines;         // the host's lines
  std::vector<std::string> installedProducts;  // the maker's installed products, one line each
  std::string userName;
};

// InternalName, else Name, cut before its first full stop.
std::string aboutShortName(const support::RVersionInformation& v);
// The year of a file date (days since 1899-12-30).
int32_t yearOf(double fileDate);
// "User: ...", "Compiled ...", an empty line, the extra lines (and an empty line after them),
// then "Installed products:" with each product indented by four blanks.
std::vector<std::string> aboutInformationLines(const support::RVersionInformation& v, const AboutFacts& facts);
// Everything the box shows, in UTF-8. The link entries are taken out of the information lines.
gui::AboutContent aboutContent(const support::RVersionInformation& v, const AboutFacts& facts);

}  // namespace pendrel::dialogs
