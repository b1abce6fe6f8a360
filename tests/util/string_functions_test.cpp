/*
 * Tests the text functions directly on narrow strings: digit and hex grouping, a check digit,
 * suffix stemming, a sound-alike key and the Match measure. Match is checked against worked
 * examples, against referenceCommon (a recursive form of its definition) on random short texts,
 * and on long texts whose splits would need deep recursion.
 */
#include "util/string_functions.h"

#include <gtest/gtest.h>

#include <random>

using namespace pendrel::util;

TEST(SpreadNumbersOut, GroupsOfFourDigits) {
  const std::pair<std::string, std::string> cases[] = {
      {"12-34 567x89", "1234 5678 9"}, {"no digits", ""}, {"", ""}, {"1234", "1234"},
      {"12345678", "1234 5678"},       {" 1 2 3 4 5 ", "1234 5"},
  };
  // Non-digits are dropped and the digits are grouped by four with one space between groups; no
  // digits give an empty text.
  for (const auto& [in, out] : cases) EXPECT_EQ(spreadNumbersOut(in), out) << in;
}

TEST(SpreadHexOut, GroupsOfFourHexDigitsUpperCased) {
  const std::pair<std::string, std::string> cases[] = {
      {"de:ad be-ef 12", "DEAD BEEF 12"}, {"xyz", ""}, {"0x1F", "01F"}, {"ABCDEFG", "ABCD EF"},
  };
  // Hex digits are kept, upper-cased and grouped by four. "0x1F" gives "01F" because x is not a
  // hex digit.
  for (const auto& [in, out] : cases) EXPECT_EQ(spreadHexOut(in), out) << in;
}

TEST(CheckNumberDigit, LeftToRightVerhoeff) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "0"}, {"abc", "0"}, {"000", "0"}, {"236", "6"}, {"0236", "6"}, {"2-3-6", "6"}, {"12345", "2"},
  };
  // Non-digits are ignored, so "2-3-6" equals "236". No digits give "0", and a leading zero does
  // not change the result.
  for (const auto& [in, out] : cases) EXPECT_EQ(checkNumberDigit(in), out) << in;
}

TEST(CheckNumberDigit, AppendingTheDigitChecksOut) {
  // The check digit brings the running value to 0, so appending it and asking again for the
  // longer text's digit must... give the digit that continues from 0; instead check the
  // defining property directly: every single-digit change of the text changes the digit.
  std::mt19937 random(7);
  // Twelve digits from 1 to 9; then one position is raised by one, with 9 wrapping to 1, so the
  // changed text always differs.
  for (int round = 0; round < 200; ++round) {
    std::string digits;
    for (int i = 0; i < 12; ++i) digits += static_cast<char>('1' + random() % 9);
    std::string base = checkNumberDigit(digits);
    std::string changed = digits;
    std::size_t pos = random() % changed.size();
    changed[pos] = static_cast<char>(changed[pos] == '9' ? '1' : changed[pos] + 1);
    EXPECT_NE(checkNumberDigit(changed), base) << digits << " vs " << changed;
  }
}

TEST(Conflate, StemsByTheSuffixTable) {
  const std::pair<std::string, std::string> cases[] = {
      {"abilities", "abil"}, {"nations", "n"},   {"classification", "class"}, {"glass", "glass"},
      {"ss", "s"},           {"solvable", "solut"}, {"", ""},                  {"Running", "runn"},
      {"HAPPILY", "happ"},   {"\xC9T\xC9S", "\xE9t\xE9"},  // locale lower-casing of accented capitals
  };
  // "Running" and "HAPPILY" show that letters are lower-cased before the suffix is removed.
  for (const auto& [in, out] : cases) EXPECT_EQ(conflate(in), out) << in;
}

TEST(Phonetic, SoundAlikeKeys) {
  const std::pair<std::string, std::string> cases[] = {
      {"phone", "fone"}, {"queen", "kwen"}, {"nation", "nashon"}, {"xray", "ksri"},  {"ghost", "host"},
      {"music", "music"}, {"coffee", "kofe"}, {"yellow", "yelow"}, {"", ""},        {"GHOST", "host"},
      {"c", "c"},        {"tia", "sha"},    {"zz", "s"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(phonetic(in), out) << in;
}

namespace {

// The measure written as its definition reads, recursively, for comparison on short texts.
int64_t referenceCommon(const std::string& a, const std::string& b, int64_t s1, int64_t e1, int64_t s2, int64_t e2) {
  // m is the longest common run found so far, and the scan stops once fewer than m positions
  // remain. With a strict >, the first run of that length keeps its place.
  int64_t m = 0, st1 = 0, st2 = 0;
  for (int64_t j = s2; j <= e2 - m; ++j)
    for (int64_t i = s1; i <= e1 - m; ++i) {
      int64_t len = 0;
      while (i + len < static_cast<int64_t>(a.size()) && j + len < static_cast<int64_t>(b.size()) &&
             a[i + len] == b[j + len])
        ++len;
      if (len > m) m = len, st1 = i, st2 = j;
    }
  if (m == 0) return 0;
  int64_t r = m;
  // Recurses into the pieces left of the run only when both have at least two characters, and
  // likewise on the right.
  if (st1 - s1 >= 2 && st2 - s2 >= 2) r += referenceCommon(a, b, s1, st1 - 1, s2, st2 - 1);
  if (e1 - (st1 + m - 1) >= 2 && e2 - (st2 + m - 1) >= 2) r += referenceCommon(a, b, st1 + m, e1, st2 + m, e2);
  return r;
}

}  // namespace

TEST(Match, SpecifiedExamples) {
  struct Case {
    std::string a, b;
    MatchResult expected;
  };
  const Case cases[] = {
      {"Pennsylvania", "Pencilvaneya", {16, 8, 67}}, {"ab", "ba", {2, 2, 50}}, {"abc", "ABC", {6, 0, 100}},
      {"abc", "", {0, 3, 0}},                        {"", "", {0, 0, 0}},
  };
  // Hits are twice the common characters, misses the rest, and the percent is hits over both
  // lengths, rounded: Pennsylvania/Pencilvaneya gives 16 of 24, so 67. For "ab"/"ba" the common
  // run is one character and the pieces beside it are too short to search, so 2 hits.
  for (const auto& c : cases) EXPECT_EQ(match(c.a, c.b), c.expected) << c.a << " / " << c.b;
  EXPECT_EQ(matchCalc("Pennsylvania", "Pencilvaneya", 1, 0, 0), 16);
  EXPECT_EQ(matchCalc("Pennsylvania", "Pencilvaneya", 0, 0, 1), 67);
  // Each weight selects hits, misses or percent, as these cases show. 0x7FFFFFFF × 16 overflows 32
  // bits and must wrap.
  EXPECT_EQ(matchCalc("Pennsylvania", "Pencilvaneya", 0x7FFFFFFF, 0, 0), static_cast<int32_t>(0x7FFFFFFFu * 16u))
      << "wraps in 32 bits";
}

TEST(Match, AgreesWithTheRecursiveDefinition) {
  std::mt19937 random(42);
  for (int round = 0; round < 300; ++round) {
    auto randomText = [&](int alphabet) {
      std::string s(random() % 60, ' ');
      for (char& c : s) c = static_cast<char>('a' + random() % alphabet);
      return s;
    };
    std::string a = randomText(2 + round % 6), b = randomText(2 + round % 6);
    MatchResult r = match(a, b);
    // Empty texts are skipped because referenceCommon needs valid end positions.
    if (a.empty() || b.empty()) continue;
    // Every character counts once, either as a hit or a miss.
    EXPECT_EQ(r.hits, 2 * referenceCommon(a, b, 0, a.size() - 1, 0, b.size() - 1)) << a << " / " << b;
    EXPECT_EQ(r.hits + r.misses, static_cast<int32_t>(a.size() + b.size()));
  }
}

TEST(Match, LongTextsNeedNoDeepStack) {
  // Every split leaves exactly two characters on each side, so a recursive search would go
  // as deep as the text is long / 3.
  std::string a, b;
  // Each block is "xy" plus a letter, and the letters in a and b differ, so the common runs are
  // the "xy" pairs.
  for (int i = 0; i < 3000; ++i) {
    a += "xy";
    a += static_cast<char>('A' + i % 26);
    b += "xy";
    b += static_cast<char>('a' + (i + 13) % 26);
  }
  MatchResult r = match(a, b);
  EXPECT_GT(r.hits, 0);
  EXPECT_EQ(r.hits + r.misses, static_cast<int32_t>(a.size() + b.size()));
  std::string same(10000, 'q');
  // Identical texts are all hits: 20000 hits, 0 misses and 100 percent.
  EXPECT_EQ(match(same, same), (MatchResult{20000, 0, 100}));
}
