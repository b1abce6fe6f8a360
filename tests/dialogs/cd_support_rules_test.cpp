// The rules of CDSupport and its about box that need no window: copyright years, version forms,
// where a file dialog starts, the filter list and the default extension, the about box's texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "dialogs/about_content.h"
#include "dialogs/cd_support_rules.h"

using namespace pendrel;
using namespace pendrel::dialogs;

namespace {

struct YearsCase {
  const char* copyright;
  int first, last;
};

// 2004-06-15 12:30:45 as days since 1899-12-30.
constexpr double kDate2004 = 38153.0 + (12 * 3600 + 30 * 60 + 45) / 86400.0;

}  // namespace

TEST(SplashYears, ReadFromTheCopyrightText) {
  const YearsCase cases[] = {
      {"Copyright 1995-2004, Example Ltd", 1995, 2004},
      {"(c) Example Ltd", 2010, 2010},             // no leading digit: the default twice
      {"  copyright 1998 Example Ltd ", 1998, 2010},  // any letter case; one number only
      {"1999,2003", 1999, 2003},
      {"Copyright 1997 - 2001", 1997, 2001},
      {"Copyright 19x8-2001", 2010, 2001},  // the first piece is not a number
      {"Copyright 99999999999-2001", 2010, 2001},
      {"", 2010, 2010},
  };
  for (const YearsCase& c : cases) {
    const CopyrightYears years = splashCopyrightYears(c.copyright, 2010);
    EXPECT_EQ(years.first, c.first) << c.copyright;
    EXPECT_EQ(years.last, c.last) << c.copyright;
  }
}

TEST(AboutYears, ReadFromTheCopyrightTextWithTheFileYearAsDefault) {
  const std::pair<const char*, const char*> cases[] = {
      {"Copyright 1998", "1998-2004"},
      {"Copyright 1998-2001 Example Ltd", "1998-2001"},
      {"Copyright 2005", "2004"},  // the first year is not the smaller one
      {"Copyright (c) 1998", "2004"},
      {"Copyright 1995-2004, Example Ltd", "1995-2004"},
      {"1990,1992", "1990-1992"},
  };
  for (const auto& [copyright, text] : cases)
    EXPECT_EQ(yearsText(aboutCopyrightYears(copyright, 2004)), text) << copyright;
}

TEST(SplashVersionForm, NumericOrText) {
  struct Case {
    const char* product;
    const char* shortVersion;
    bool numeric;
    int major, minor;
    const char* text;
  };
  const Case cases[] = {
      {"2.1.0", "", true, 2, 1, ""},
      {"2.0", "", true, 2, -1, ""},
      {"2.1 beta", "", false, 0, 0, "2.1 beta"},
      {"2.1.beta", "", false, 0, 0, "2.1.beta"},
      {"2.1.0 rc", "", false, 0, 0, "2.1.0 rc"},
      {"v2.1.0", "", false, 0, 0, "v2.1"},  // a third piece "0" is left out
      {"", "3.4", true, 3, 4, ""},           // the short version when the product has none
      {"v2.1", "", false, 0, 0, "v2.1"},
      {"7", "", true, 7, -1, ""},
  };
  for (const Case& c : cases) {
    const SplashVersion v = splashVersion(c.product, c.shortVersion);
    EXPECT_EQ(v.numeric, c.numeric) << c.product;
    if (v.numeric) {
      EXPECT_EQ(v.major, c.major) << c.product;
      EXPECT_EQ(v.minor, c.minor) << c.product;
    } else {
      EXPECT_EQ(v.text, c.text) << c.product;
    }
  }
}

TEST(RangeChecks, ShortsAndHandles) {
  EXPECT_EQ(checkedShort(32767), 32767);
  EXPECT_EQ(checkedShort(-32768), -32768);
  for (int64_t bad : {32768LL, -32769LL, 70000LL}) {
    try {
      checkedShort(bad);
      ADD_FAILURE() << bad << " passed";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "Range check error");
    }
  }
  EXPECT_EQ(checkedHandle(0), 0u);
  EXPECT_THROW(checkedHandle(-1), std::exception);
}

TEST(ExtraInfo, CutAtCarriageReturns) {
  EXPECT_TRUE(extraInfoLines("").empty());
  EXPECT_EQ(extraInfoLines("Site A\rSeat 3"), (std::vector<std::string>{"Site A", "Seat 3"}));
  // A line feed after the carriage return stays with the next line.
  EXPECT_EQ(extraInfoLines("a\r\nb"), (std::vector<std::string>{"a", "\nb"}));
  EXPECT_EQ(extraInfoLines("one"), (std::vector<std::string>{"one"}));
}

TEST(FileDialogStart, FolderAndName) {
  struct Case {
    const char* def;
    const char* folder;
    const char* name;
  };
  const Case cases[] = {
      {"C:\\data\\plant.dat", "C:\\data", "plant.dat"},
      {"C:\\plant.dat", "C:\\", "plant.dat"},
      {"\\plant.dat", "\\", "plant.dat"},
      {"plant.dat", "", "plant.dat"},
      {"C:plant.dat", "", "plant.dat"},
      {"/home/user/run1.dat", "/home/user", "run1.dat"},
      {"/run1.dat", "/", "run1.dat"},
      {"/home/user/", "/home/user", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const DialogStart start = dialogStart(c.def);
    EXPECT_EQ(start.folder, c.folder) << c.def;
    EXPECT_EQ(start.name, c.name) << c.def;
  }
}

TEST(FileDialogFilters, HostPairsThenAllFiles) {
  EXPECT_EQ(dialogFilters("Data files (*.dat)|*.dat"),
            (FilterPairs{{"Data files (*.dat)", "*.dat"}, {"All files (*.*)", "*.*"}}));
  EXPECT_EQ(dialogFilters("Data|*.dat|Text|*.txt;*.log"),
            (FilterPairs{{"Data", "*.dat"}, {"Text", "*.txt;*.log"}, {"All files (*.*)", "*.*"}}));
  // No host filter: "All files" alone rather than a broken empty first pair.
  EXPECT_EQ(dialogFilters(""), (FilterPairs{{"All files (*.*)", "*.*"}}));
  // Parts pair up in order, as the platform pairs them: an odd host part takes "All files" as
  // its pattern, and the last part, left without a pattern, is dropped.
  EXPECT_EQ(dialogFilters("Data|*.dat|Dangling"), (FilterPairs{{"Data", "*.dat"}, {"Dangling", "All files (*.*)"}}));
}

TEST(FileDialogExtension, FromTheSelectedPair) {
  const FilterPairs one = dialogFilters("Data files (*.dat)|*.dat");
  EXPECT_EQ(withDefaultExtension("/work/run1", one, 0), "/work/run1.dat");
  EXPECT_EQ(withDefaultExtension("/work/run1", one, 1), "/work/run1");  // "All files": *.*
  EXPECT_EQ(withDefaultExtension("/work/run1.txt", one, 0), "/work/run1.txt");
  EXPECT_EQ(withDefaultExtension("/work.d/run1", one, 0), "/work.d/run1.dat");  // a dot in the folder is no extension
  const FilterPairs two = dialogFilters("Data|*.dat|Text|*.txt;*.log");
  EXPECT_EQ(withDefaultExtension("/work/run1", two, 1), "/work/run1.txt");
  EXPECT_EQ(withDefaultExtension("/work/run1", two, 2), "/work/run1");
  const FilterPairs wild = dialogFilters("Any data|*.d?t|Makefiles|Makefile|Backups|*.");
  EXPECT_EQ(withDefaultExtension("/work/run1", wild, 0), "/work/run1");
  EXPECT_EQ(withDefaultExtension("/work/run1", wild, 1), "/work/run1");
  EXPECT_EQ(withDefaultExtension("/work/run1", wild, 2), "/work/run1");
}

TEST(AboutContentTest, TitleVersionYearsAndLines) {
  support::RVersionInformation v;
  v.InternalName = "Solver.exe";
  v.Name = "solver";
  v.ProductName = "Suite";
  v.ProductVersion = "7.1";
  v.Version = "7.1.0.3";
  v.LegalCopyright = "Copyright 1998 Example Ltd";
  v.Description = "The solver";
  v.FileDate = kDate2004;
  AboutFacts facts;
  facts.userName = "ada";
  facts.extraLines = {"TrainingURL=c:\\train\\index.htm", "Seat 3"};
  const gui::AboutContent c = aboutContent(v, facts);
  EXPECT_EQ(c.name, "Suite Solver");
  EXPECT_EQ(c.caption, "About Suite Solver");
  EXPECT_EQ(c.version, "Version 7.1 (7.1.0.3)");
  EXPECT_EQ(c.copyright.rfind("\u00A9 1998-2004 ", 0), 0u) << c.copyright;
  EXPECT_EQ(c.build.rfind("Built: ", 0), 0u);
  EXPECT_EQ(c.trainingUrl, "c:\\train\\index.htm");
  EXPECT_EQ(c.supportUrl, "");
  EXPECT_EQ(c.info.rfind("The solver\n\n", 0), 0u);
  EXPECT_NE(c.info.find("\n\nUser: ada\nCompiled June 15, 2004, 12:30:45\n\nSeat 3\n"), std::string::npos) << c.info;
  EXPECT_EQ(c.info.find("TrainingURL"), std::string::npos);
  EXPECT_EQ(c.info.find("Installed products:"), std::string::npos);
}

TEST(AboutContentTest, InformationLinesWithProducts) {
  support::RVersionInformation v;
  v.Name = "plain.name";
  v.FileDate = kDate2004;
  AboutFacts facts;
  facts.userName = "bob";
  facts.installedProducts = {"Suite 7.1", "Suite 6.0"};
  EXPECT_EQ(aboutShortName(v), "plain");
  EXPECT_EQ(aboutInformationLines(v, facts),
            (std::vector<std::string>{"User: bob", "Compiled June 15, 2004, 12:30:45", "", "Installed products:",
                                      "    Suite 7.1", "    Suite 6.0"}));
  facts.extraLines = {"Site A", "Seat 3"};
  const auto lines = aboutInformationLines(v, facts);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.begin() + 6),
            (std::vector<std::string>{"Site A", "Seat 3", ""}));
  // An about box for a module without a product name: the short name alone.
  EXPECT_EQ(aboutContent(v, facts).caption, "About plain");
  // Link entries in any letter case set the addresses, the last one counts.
  facts.extraLines = {"supporturl=http://a/", "SupportURL=http://b/", "WebSiteURL=http://w/"};
  const gui::AboutContent c = aboutContent(v, facts);
  EXPECT_EQ(c.supportUrl, "http://b/");
  EXPECT_EQ(c.webSiteUrl, "http://w/");
  EXPECT_EQ(c.info.find("URL="), std::string::npos);
}

// A host may hand many lines: the link entries among them come out in one pass, so ten times the
// lines cost about ten times as much (taking each out by erasing made it quadratic).
TEST(AboutContentTest, LinkEntriesAmongManyLinesCostLinearTime) {
  support::RVersionInformation v;
  v.Name = "plain";
  v.FileDate = kDate2004;
  auto factsWith = [](std::size_t pairs) {
    AboutFacts facts;
    for (std::size_t i = 0; i < pairs; ++i) {
      const char* name = i % 3 == 0 ? "SupportURL=" : i % 3 == 1 ? "WebSiteURL=" : "TrainingURL=";
      facts.extraLines.push_back(name + std::to_string(i));
      facts.extraLines.push_back("line " + std::to_string(i));
    }
    return facts;
  };
  auto fastest = [&](const AboutFacts& facts) {
    auto best = std::chrono::steady_clock::duration::max();
    for (int run = 0; run < 3; ++run) {
      const auto start = std::chrono::steady_clock::now();
      const gui::AboutContent c = aboutContent(v, facts);
      best = std::min(best, std::chrono::steady_clock::now() - start);
      EXPECT_EQ(c.info.find("URL="), std::string::npos);
    }
    return best;
  };
  const AboutFacts small = factsWith(10'000), large = factsWith(100'000);
  const gui::AboutContent c = aboutContent(v, large);
  EXPECT_EQ(c.supportUrl, "99999");  // the last pair of each name
  EXPECT_EQ(c.webSiteUrl, "99997");
  EXPECT_EQ(c.trainingUrl, "99998");
  EXPECT_NE(c.info.find("\nline 0\nline 1\nline 2\n"), std::string::npos);
  EXPECT_NE(c.info.find("\nline 99999\n"), std::string::npos);
  const auto smallTime = fastest(small), largeTime = fastest(large);
  EXPECT_LT(largeTime, 30 * smallTime + std::chrono::milliseconds(50))
      << "10,000 pairs: " << std::chrono::duration_cast<std::chrono::milliseconds>(smallTime).count()
      << " ms; 100,000 pairs: " << std::chrono::duration_cast<std::chrono::milliseconds>(largeTime).count() << " ms";
}
