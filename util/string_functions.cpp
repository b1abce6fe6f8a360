/*
 * Pure text functions on single-byte working text; each copies its input and works on the copy,
 * and they share only constant tables. spreadNumbersOut and spreadHexOut group digits by four, and
 * checkNumberDigit runs a Verhoeff-type scheme over kDihedral and kPermutation. conflate walks the
 * suffix table kSteps as a state machine, and phonetic applies two rewriting passes. match
 * repeatedly finds the longest common run in a pair of ranges, then searches the pieces on each
 * side of it; matchCalc weights its three results.
 */
#include "util/string_functions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>
#include "pendrel/ascii.h"
#include "pendrel/western_case.h"

namespace pendrel::util {
namespace {

// ---- Check digits --------------------------------------------------------------------------

// The multiplication table of the dihedral group D5 in Verhoeff's numbering.
constexpr std::array<std::array<int16_t, 10>, 10> kDihedral = {{
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
    {1, 2, 3, 4, 0, 6, 7, 8, 9, 5},
    {2, 3, 4, 0, 1, 7, 8, 9, 5, 6},
    {3, 4, 0, 1, 2, 8, 9, 5, 6, 7},
    {4, 0, 1, 2, 3, 9, 5, 6, 7, 8},
    {5, 9, 8, 7, 6, 0, 4, 3, 2, 1},
    {6, 5, 9, 8, 7, 1, 0, 4, 3, 2},
    {7, 6, 5, 9, 8, 2, 1, 0, 4, 3},
    {8, 7, 6, 5, 9, 3, 2, 1, 0, 4},
    {9, 8, 7, 6, 5, 4, 3, 2, 1, 0},
}};

// The permutation p(position mod 8, digit), stored by digit and then by position: position 0
// is the identity, position k applies position 1 k times.
constexpr std::array<std::array<int16_t, 8>, 10> kPermutation = [] {
  // Applying step once is the move from one position to the next, so row d holds d, step[d],
  // step[step[d]], and so on.
  constexpr std::array<int16_t, 10> step = {1, 5, 7, 6, 2, 8, 3, 0, 9, 4};
  std::array<std::array<int16_t, 8>, 10> p{};
  for (int digit = 0; digit < 10; ++digit) {
    int16_t v = static_cast<int16_t>(digit);
    for (int pos = 0; pos < 8; ++pos) {
      p[digit][pos] = v;
      v = step[v];
    }
  }
  return p;
}();
static_assert(kPermutation[1][7] == 0 && kPermutation[9][2] == 2, "Verhoeff permutation rows");

// Positions repeat every 8, so position 9 uses the same column as position 1.
int16_t permute(std::size_t position, int digit) { return kPermutation[digit][position % 8]; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// ---- Conflating ------------------------------------------------------------------------------

struct SuffixStep {
  std::string_view suffix;
  std::string_view replacement;
  int onMatch;    // next step; 0 stops
  int onNoMatch;
};

// Entry "ss" replaces the suffix with itself and stops, so words ending in "ss" are left whole.
constexpr std::array<SuffixStep, 27> kSteps = {{
    {"", "", 0, 0},  // steps count from 1
    {"ably", "", 23, 2},      {"ibly", "", 0, 3},      {"ily", "", 4, 4},      {"ss", "ss", 0, 5},
    {"ous", "", 0, 6},        {"ies", "y", 14, 7},     {"s", "", 11, 8},       {"ied", "y", 14, 9},
    {"ed", "", 19, 10},       {"ing", "", 19, 11},     {"e", "", 19, 12},      {"al", "", 13, 13},
    {"ion", "", 22, 14},      {"ary", "", 0, 15},      {"ability", "", 23, 16}, {"ibility", "", 0, 17},
    {"ity", "", 21, 18},      {"ify", "", 0, 26},      {"abl", "", 23, 20},    {"ibl", "", 0, 21},
    {"iv", "", 22, 22},       {"at", "", 23, 23},      {"is", "", 0, 24},      {"iz", "", 0, 25},
    {"olv", "olut", 0, 26},   {"ific", "", 0, 0},
}};

// ---- Sound-alike keys ------------------------------------------------------------------------

bool isVowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }
bool isSoftener(char c) { return c == 'e' || c == 'i' || c == 'y'; }

// Rewrites letters in place from the left; advance skips letters the pass has just written, so
// they are not rewritten.
void phoneticPass1(std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const bool hasNext = i + 1 < s.size();
    const char next = hasNext ? s[i + 1] : '\0';
    std::size_t advance = 1;
    switch (s[i]) {
      case 'c':
        // "ch" and a final "c" are left as they are.
        if (hasNext && next != 'h') s[i] = isSoftener(next) ? 's' : 'k';
        break;
      case 'g':
        if (hasNext && isSoftener(next)) {
          s[i] = 'j';
        } else if (next == 'h') {
          // After the g is erased, the h sits at position i, and advance 1 passes over it.
          s.erase(i, 1);  // the h moves here and is passed over
        }
        break;
      case 'o':
        if (next == 'u') s.erase(i + 1, 1);
        break;
      case 'p':
        if (next == 'h') {
          s[i] = 'f';
          s.erase(i + 1, 1);
        }
        break;
      case 'q':
        // "q" becomes "kw"; advance 2 steps past the inserted w.
        s[i] = 'k';
        s.insert(i + 1, 1, 'w');
        advance = 2;
        break;
      case 't':
        // "ti" before a vowel or y becomes "sh", as in "nation", and both letters are passed over.
        if (next == 'i' && i + 2 < s.size() && (isVowel(s[i + 2]) || s[i + 2] == 'y')) {
          s[i] = 's';
          s[i + 1] = 'h';
          advance = 2;
        }
        break;
      case 'x':
        s[i] = 'k';
        s.insert(i + 1, 1, 's');
        advance = 2;
        break;
      case 'y':
        if (i != 0) s[i] = 'i';
        break;
      case 'z':
        s[i] = 's';
        break;
      default:
        break;
    }
    i += advance;
  }
}

// Erasing the first of each pair and not moving on collapses whole runs: "kwuikk" loses the u of
// "ui", then one k, which gives "kwik". y does not count as a vowel here.
void phoneticPass2(std::string& s) {
  std::size_t i = 0;
  while (i + 1 < s.size()) {
    const char c = s[i], next = s[i + 1];
    if ((c >= 'a' && c <= 'z' && c == next) || (isVowel(c) && isVowel(next)))
      s.erase(i, 1);
    else
      ++i;
  }
}

// ---- Matching ------------------------------------------------------------------------------

using ascii::toLower;

struct Range {
  // Two ranges, one in each text, that are still to be searched.
  int64_t s1, e1, s2, e2;  // inclusive, 0-based
};

}  // namespace

std::string localeLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = westernLowerByte(c);
  return out;
}

// Example: "12-345678" gives "1234 5678", and "123456" gives "1234 56".
std::string spreadNumbersOut(std::string_view text) {
  std::string out;
  int inGroup = 0;
  for (char c : text) {
    if (!isDigit(c)) continue;
    if (inGroup == 4) {
      out += ' ';
      inGroup = 0;
    }
    out += c;
    ++inGroup;
  }
  return out;
}

std::string spreadHexOut(std::string_view text) {
  std::string out;
  int inGroup = 0;
  for (char c : text) {
    char digit;
    if (isDigit(c) || (c >= 'A' && c <= 'F')) digit = c;
    else if (c >= 'a' && c <= 'f') digit = static_cast<char>(c - 32);
    else continue;
    if (inGroup == 4) {
      out += ' ';
      inGroup = 0;
    }
    out += digit;
    ++inGroup;
  }
  return out;
}

std::string checkNumberDigit(std::string_view text) {
  int c = 0;
  std::size_t n = 0;
  for (char ch : text) {
    // Zeros before the first non-zero digit do not count, so "01" and "1" give the same digit.
    if (!isDigit(ch) || (ch == '0' && n == 0)) continue;
    c = kDihedral[c][permute(n, ch - '0')];
    ++n;
  }
  // Example "1": c = kDihedral[0][permute(0,1)] = 1 and n = 1. kDihedral[1][j] is 0 at j = 4, and
  // permute(1, x) = 4 for x = 9, so the result is "9". Empty text gives "0".
  for (int x = 0; x < 10; ++x)
    if (kDihedral[c][permute(n, x)] == 0) return std::string(1, static_cast<char>('0' + x));
  return "0";  // not reached: every row of the group table holds a 0
}

std::string conflate(std::string_view text) {
  std::string word = localeLower(text);
  if (word.empty()) return word;
  // Example "probably": "ably" matches and leaves "prob", then steps 23 to 26 ("is", "iz", "olv",
  // "ific") do not match and step 0 stops, so the result is "prob".
  for (int step = 1; step != 0;) {
    const SuffixStep& s = kSteps[static_cast<std::size_t>(step)];
    // The word must be strictly longer than the suffix, so at least one character always remains.
    bool matches = word.size() > s.suffix.size() && std::string_view(word).substr(word.size() - s.suffix.size()) == s.suffix;
    if (matches) {
      word.resize(word.size() - s.suffix.size());
      word += s.replacement;
    }
    step = matches ? s.onMatch : s.onNoMatch;
  }
  return word;
}

std::string phonetic(std::string_view text) {
  std::string s = localeLower(text);
  phoneticPass1(s);
  phoneticPass2(s);
  return s;
}

MatchResult match(std::string_view text1, std::string_view text2) {
  std::string a(text1), b(text2);
  for (char& c : a) c = toLower(c);
  for (char& c : b) c = toLower(c);
  const auto l1 = static_cast<int64_t>(a.size()), l2 = static_cast<int64_t>(b.size());
  MatchResult r;
  // With either text empty, every character is a miss, and hits and match stay 0.
  r.misses = static_cast<int32_t>(l1 + l2);
  if (l1 == 0 || l2 == 0) return r;

  // Where each character occurs in text 1: a run can only start where the characters agree, so
  // the search visits those places alone, in the same order as a scan of every place would.
  // Positions grouped by character (a counting sort): those of c are places[first[c] .. first[c + 1]).
  std::array<std::size_t, 257> first{};
  // Counts are stored one slot up, so that after the prefix sum first[c] is where the positions of
  // c begin.
  for (char c : a) ++first[static_cast<unsigned char>(c) + 1];
  for (std::size_t c = 1; c < first.size(); ++c) first[c] += first[c - 1];
  std::vector<int64_t> places(a.size());
  {
    std::array<std::size_t, 256> fill{};
    for (int64_t i = 0; i < l1; ++i) {
      const auto c = static_cast<unsigned char>(a[static_cast<std::size_t>(i)]);
      // Positions are filled in rising order, so each character's group is sorted, which
      // std::lower_bound needs.
      places[first[c] + fill[c]++] = i;
    }
  }

  // The ranges still to search; an explicit stack keeps deep splits off the call stack.
  int64_t common = 0;
  std::vector<Range> pending{{0, l1 - 1, 0, l2 - 1}};
  while (!pending.empty()) {
    Range g = pending.back();
    pending.pop_back();
    int64_t best = 0, start1 = 0, start2 = 0;
    // Starts in text 2 later than e2 - best, or in text 1 later than e1 - best, are not tried. A
    // tie keeps the earlier run because the comparison is strict.
    for (int64_t j = g.s2; j <= g.e2 - best; ++j) {
      const auto c = static_cast<unsigned char>(b[static_cast<std::size_t>(j)]);
      const auto begin = places.begin() + static_cast<std::ptrdiff_t>(first[c]);
      const auto end = places.begin() + static_cast<std::ptrdiff_t>(first[c + 1]);
      for (auto it = std::lower_bound(begin, end, g.s1); it != end && *it <= g.e1 - best; ++it) {
        const int64_t i = *it;
        // The run may reach past the range, to the end of either whole text.
        int64_t len = 1;
        while (i + len < l1 && j + len < l2 && a[static_cast<std::size_t>(i + len)] == b[static_cast<std::size_t>(j + len)])
          ++len;
        if (len > best) {
          best = len;
          start1 = i;
          start2 = j;
        }
      }
    }
    if (best == 0) continue;
    common += best;
    const int64_t end1 = start1 + best - 1, end2 = start2 + best - 1;
    // A side piece is searched only when it is at least two characters long in both texts.
    if (start1 - g.s1 >= 2 && start2 - g.s2 >= 2) pending.push_back({g.s1, start1 - 1, g.s2, start2 - 1});
    if (g.e1 - end1 >= 2 && g.e2 - end2 >= 2) pending.push_back({end1 + 1, g.e1, end2 + 1, g.e2});
  }
  // Example "abc" and "abd": the run "ab" gives common 2, so hits is 4, match is round(400 / 6) =
  // 67 and misses is 2.
  r.hits = static_cast<int32_t>(2 * common);
  // std::nearbyint rounds under the current rounding mode.
  r.match = static_cast<int32_t>(std::nearbyint(100.0 * static_cast<double>(r.hits) / static_cast<double>(l1 + l2)));
  r.misses = static_cast<int32_t>(l1 + l2 - r.hits);
  return r;
}

int32_t matchCalc(std::string_view text1, std::string_view text2, int32_t hitFactor, int32_t missFactor,
                  int32_t matchFactor) {
  MatchResult m = match(text1, text2);
  auto u = [](int32_t v) { return static_cast<uint32_t>(v); };
  // The arithmetic is unsigned, so overflow wraps modulo 2^32 instead of being undefined; the cast
  // back to int32_t keeps that wrapped value.
  uint32_t sum = u(hitFactor) * u(m.hits) + u(missFactor) * u(m.misses) + u(matchFactor) * u(m.match);
  return static_cast<int32_t>(sum);
}

}  // namespace pendrel::util
