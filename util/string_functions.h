// Text utilities for entering and comparing names and numbers. Pure functions on working text
// (Windows-1252 bytes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pendrel::util {

// The decimal digits of the text in groups of four from the left, separated by one blank.
std::string spreadNumbersOut(std::string_view text);
// The hexadecimal digits of the text, letters upper-cased, in groups of four like
// spreadNumbersOut.
std::string spreadHexOut(std::string_view text);
// The Verhoeff-type check digit with positions counted from the left; leading zeros and
// non-digits are ignored.
std::string checkNumberDigit(std::string_view text);
// A rough English stem of the (locale lower-cased) text.
std::string conflate(std::string_view text);
// A rough sound-alike key of the (locale lower-cased) text.
std::string phonetic(std::string_view text);

struct MatchResult {
  int32_t hits = 0;
  int32_t misses = 0;
  int32_t match = 0;
  bool operator==(const MatchResult&) const = default;
};
// Similarity of two texts, case-insensitive for A to Z: twice the characters in common runs
// (hits), the rest (misses), and hits as a rounded percentage of both lengths.
MatchResult match(std::string_view text1, std::string_view text2);
// hitFactor × hits + missFactor × misses + matchFactor × match, wrapping in 32 bits.
int32_t matchCalc(std::string_view text1, std::string_view text2, int32_t hitFactor, int32_t missFactor,
                  int32_t matchFactor);

// The text in Windows-1252 lower case (pendrel/western_case.h).
std::string localeLower(std::string_view text);

}  // namespace pendrel::util
