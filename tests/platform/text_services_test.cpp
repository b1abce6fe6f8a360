// The small text services every floor shares: the Western case fold, hexadecimal digits and the
// slash form of a path.
#include <gtest/gtest.h>

#include <string>

#include "pendrel/hex_digit.h"
#include "pendrel/path_form.h"
#include "pendrel/western_case.h"

namespace pendrel {
namespace {

TEST(WesternCase, CapitalsFoldAndEverythingElseStays) {
  struct Case {
    unsigned byte;     // the Windows-1252 byte
    char32_t point;    // the same character as a code point
    unsigned lower;    // the byte's lower case
    char32_t lowerPoint;
  };
  const Case cases[] = {
      {'A', U'A', 'a', U'a'},      {'Z', U'Z', 'z', U'z'},       {'a', U'a', 'a', U'a'},
      {'@', U'@', '@', U'@'},      {'[', U'[', '[', U'['},       {'1', U'1', '1', U'1'},
      {0xC0, 0xC0, 0xE0, 0xE0},    {0xDE, 0xDE, 0xFE, 0xFE},     {0xD7, 0xD7, 0xD7, 0xD7},  // x sign stays
      {0xDF, 0xDF, 0xDF, 0xDF},    {0xE9, 0xE9, 0xE9, 0xE9},     {0xFF, 0xFF, 0xFF, 0xFF},
      {0x8A, 0x160, 0x9A, 0x161},  {0x8C, 0x152, 0x9C, 0x153},   {0x8E, 0x17D, 0x9E, 0x17E},
      {0x9F, 0x178, 0xFF, 0xFF},   {0x9A, 0x161, 0x9A, 0x161},   {0x80, 0x20AC, 0x80, 0x20AC},
      {0x8B, 0x2039, 0x8B, 0x2039}, {0x81, 0x81, 0x81, 0x81},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(static_cast<unsigned char>(westernLowerByte(static_cast<char>(c.byte))), c.lower);
    EXPECT_EQ(westernLower(c.point), c.lowerPoint);
  }
  // Outside Windows-1252 nothing folds, not even other alphabets' capitals.
  EXPECT_EQ(westernLower(U'\u0391'), U'\u0391');  // Greek capital alpha
  EXPECT_EQ(westernLower(U'\u0100'), U'\u0100');  // A with macron
  EXPECT_EQ(westernLower(0x1F600), char32_t{0x1F600});
}

TEST(HexDigit, ReadsEitherCaseAndWritesUpperCase) {
  const struct {
    char32_t c;
    int value;
  } cases[] = {{U'0', 0}, {U'9', 9},  {U'a', 10}, {U'f', 15}, {U'A', 10}, {U'F', 15}, {U'g', -1},
               {U'G', -1}, {U'/', -1}, {U':', -1}, {U'@', -1}, {U'`', -1}, {U' ', -1}, {0xFF10, -1},
               {0x141, -1}};  // a wide character whose low byte is "A" is no digit
  for (const auto& c : cases) EXPECT_EQ(hexValue(c.c), c.value) << static_cast<unsigned>(c.c);
  EXPECT_EQ(hexValue('b'), 11);
  EXPECT_EQ(hexValue(static_cast<char>(0xC1)), -1);  // a byte above 0x7F, never sign-extended into range
  const std::string digits = "0123456789ABCDEF";
  for (unsigned v = 0; v < 16; ++v) {
    EXPECT_EQ(hexDigit(v), digits[v]);
    EXPECT_EQ(hexDigit(v + 0x30), digits[v]) << "only the low four bits count";
    EXPECT_EQ(hexValue(hexDigit(v)), static_cast<int>(v));
  }
}

TEST(PathForm, BackslashesBecomeSlashes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},
               {"a\\b\\c.xml", "a/b/c.xml"},
               {"/already/native", "/already/native"},
               {"\\\\share\\x", "//share/x"},
               {"mixed/and\\both\\", "mixed/and/both/"},
               {"caf\xE9\\\x80", "caf\xE9/\x80"}};  // bytes of any encoding pass through
  for (const auto& c : cases) EXPECT_EQ(slashPath(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace pendrel
