/*
 * Checks the variant arithmetic, conversion and comparison helpers and the text formatter against
 * tables of inputs and expected results. Each table row gives the operands, the expected result
 * type and the expected text form. The local helpers at the top build the variant kinds that the
 * helper library does not make directly, by setting vt and the matching union member. Errors
 * surface as VariantError exceptions, and the message text is itself checked for conversions and
 * for bad format patterns.
 */
#include "pendrel/variant_math.h"

#include <gtest/gtest.h>

#include "pendrel/text_format.h"

using namespace pendrel;
namespace v = pendrel::variants;

namespace {

Variant null() {
  Variant n;
  n.vt = VT_NULL;
  return n;
}
// VARIANT_TRUE is -1, so arithmetic on a true boolean sees -1, not 1.
Variant boolean(bool b) {
  Variant x;
  x.vt = VT_BOOL;
  x.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
  return x;
}
Variant int64(int64_t i) {
  Variant x;
  x.vt = VT_I8;
  x.llVal = i;
  return x;
}

}  // namespace

TEST(VariantMath, KindsOfResults) {
  struct Case {
    Variant a, b;
    VARTYPE vt;
    std::string text;
  };
  // Worked rows: true plus 1 is -1 + 1 = 0 as a 4-byte integer, and true plus true is -1 + -1 =
  // -2, given back as a real. 2147483647 + 1 leaves the 4-byte range, so the sum becomes a real.
  // Bytes 1 + 255 = 256 widen to a 4-byte integer instead of wrapping. An empty operand acts as
  // zero or as empty text, and a null operand makes the whole sum null.
  const Case sums[] = {
      {v::fromInt(2), v::fromInt(3), VT_I4, "5"},
      {v::fromInt(2147483647), v::fromInt(1), VT_R8, "2147483648"},  // overflow becomes real
      {v::fromReal(1.5), v::fromInt(1), VT_R8, "2.5"},
      {v::fromText("ab"), v::fromText("cd"), VT_BSTR, "abcd"},
      {v::fromText("3"), v::fromInt(4), VT_R8, "7"},
      {boolean(true), v::fromInt(1), VT_I4, "0"},
      {boolean(true), boolean(true), VT_R8, "-2"},
      {Variant(), Variant(), VT_EMPTY, ""},
      {Variant(), v::fromText("x"), VT_BSTR, "x"},
      {Variant(), v::fromInt(4), VT_I4, "4"},
      {null(), v::fromInt(4), VT_NULL, ""},
      {int64(1ll << 40), v::fromInt(1), VT_I8, "1099511627777"},
      {v::fromByte(1), v::fromByte(255), VT_I4, "256"},
  };
  for (const auto& c : sums) {
    Variant r = v::add(c.a, c.b);
    EXPECT_EQ(r.vt, c.vt) << c.text;
    EXPECT_EQ(v::toText(r), c.text);
  }
  EXPECT_EQ(v::divide(v::fromInt(6), v::fromInt(3)).vt, VT_R8) << "division always gives a real";
  // Negating -2147483648 gives 2147483648, which does not fit 32 bits, hence the 8-byte result
  // type.
  EXPECT_EQ(v::negate(v::fromInt(INT32_MIN)).vt, VT_I8);
  EXPECT_EQ(v::toText(v::negate(v::fromText("2.5"))), "-2.5");
}

TEST(VariantMath, ConversionsAndTheirMessages) {
  EXPECT_EQ(v::toText(v::fromReal(0.1)), "0.1");
  EXPECT_EQ(v::toText(v::fromReal(1e20)), "1E20");
  EXPECT_EQ(v::toText(boolean(true)), "True");
  EXPECT_EQ(v::toText(null()), "");
  // toInt rounds halves to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  EXPECT_EQ(v::toInt(v::fromReal(2.5)), 2);
  EXPECT_EQ(v::toInt(v::fromReal(3.5)), 4);
  try {
    v::toReal(v::fromText("x"));
    FAIL();
  } catch (const v::VariantError& e) {
    EXPECT_STREQ(e.what(), "Could not convert variant of type (String) into type (Double)");
  }
  EXPECT_THROW(v::toReal(null()), v::VariantError);
  // 1e12 lies beyond the 32-bit range of toInt, so the call throws instead of truncating.
  EXPECT_THROW(v::toInt(v::fromReal(1e12)), v::VariantError);
  Variant object;
  object.vt = VT_UNKNOWN;
  object.punkVal = nullptr;
  // An object operand cannot take part in arithmetic, even when its pointer is null.
  EXPECT_THROW(v::add(object, v::fromInt(1)), v::VariantError);
}

TEST(VariantMath, Comparisons) {
  // 'B' is 0x42 and 'a' is 0x61, so text comparison goes by byte value and ignores case rules.
  EXPECT_LT(v::compare(v::fromText("B"), v::fromText("a")), 0) << "byte order";
  EXPECT_GT(v::compare(v::fromText("\xE9"), v::fromText("z")), 0) << "bytes compare unsigned";
  EXPECT_EQ(v::compare(v::fromInt(2), v::fromReal(2.0)), 0);
  // Compared as texts, "10" would sort before "9". The result 1 shows that the text was read as
  // the number 10.
  EXPECT_EQ(v::compare(v::fromText("10"), v::fromInt(9)), 1) << "a text against a number is read as a number";
  EXPECT_EQ(v::compare(null(), null()), 0);
  EXPECT_LT(v::compare(null(), v::fromInt(-5)), 0);
  // An empty variant counts as zero. A text that is not a number throws instead of counting as
  // non-zero.
  EXPECT_TRUE(v::equalsZero(Variant()));
  EXPECT_TRUE(v::equalsZero(v::fromText("0")));
  EXPECT_FALSE(v::equalsZero(v::fromText("0.5")));
  EXPECT_THROW(v::equalsZero(v::fromText("zero")), v::VariantError);
}

TEST(TextFormat, FormatWithOneArgument) {
  using K = FormatArgument::Kind;
  struct Case {
    std::string pattern;
    FormatArgument arg;
    std::string out;
  };
  // %u reads -1 as the 32-bit unsigned value 4294967295. %.5d pads the digits to five and keeps
  // the sign outside them. Hex output is upper case, and %f defaults to two decimals. %n groups
  // thousands, and %m puts a negative amount in parentheses.
  const Case cases[] = {
      {"%.2f", {K::Real, 0, 3.14159, ""}, "3.14"},
      {"%x", {K::Integer, 255, 0, ""}, "FF"},
      {"%.4x", {K::Integer, 255, 0, ""}, "00FF"},
      {"%d", {K::Integer, -42, 0, ""}, "-42"},
      {"%.5d", {K::Integer, -42, 0, ""}, "-00042"},
      {"%u", {K::Integer, -1, 0, ""}, "4294967295"},
      {"%6d|", {K::Integer, 42, 0, ""}, "    42|"},
      {"%-6d|", {K::Integer, 42, 0, ""}, "42    |"},
      {"%0:d", {K::Integer, 7, 0, ""}, "7"},
      {"%f", {K::Real, 0, 2.5, ""}, "2.50"},
      {"%n", {K::Real, 0, 1234567.891, ""}, "1,234,567.89"},
      {"%m", {K::Real, 0, -1234.5, ""}, "($1,234.50)"},
      {"%.3e", {K::Real, 0, 12345.678, ""}, "1.23E+004"},
      {"%g", {K::Real, 0, 1e20, ""}, "1E20"},
      {"%.3s", {K::Text, 0, 0, "abcdef"}, "abc"},
      {"100%% %s", {K::Text, 0, 0, "sure"}, "100% sure"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatWithArgument(c.pattern, c.arg), c.out) << c.pattern;
  // Every pattern here gets the same message: two conversions for one argument, index 1 when only
  // index 0 exists, a width taken from an argument, %s against an integer, a lone %, an unknown
  // letter, or a width or precision too large.
  const std::string bad[] = {"%d%d", "%1:d", "%*d", "%s", "%", "%q", "%999999999d", "%.999999999f"};
  for (const std::string& p : bad) {
    try {
      formatWithArgument(p, {K::Integer, 1, 0, ""});
      ADD_FAILURE() << p;
    } catch (const variants::VariantError& e) {
      EXPECT_EQ(std::string(e.what()), "Format '" + p + "' invalid or incompatible with argument");
    }
  }
}

TEST(TextFormat, DateTimePatterns) {
  // Serial days count from 1899-12-30, as the zero case below checks. The .5 is noon, the next
  // term adds 184 seconds to reach 12:03:04, and the last term adds 5 milliseconds.
  const double date = 45351.5 + 1.0 / 86400 * (3 * 60 + 4) + 0.005 / 86400;  // 2024-02-29 12:03:04.005
  const std::pair<std::string, std::string> cases[] = {
      {"yyyy-mm-dd hh:nn:ss.zzz", "2024-02-29 12:03:04.005"},
      {"d/m/yy", "29/2/24"},
      {"ddd dddd mmm mmmm", "Thu Thursday Feb February"},
      {"h:mm am/pm", "12:03 pm"},
      {"'at' hh\"h\"", "at 12h"},
      {"", "2/29/2024 12:03:04 PM"},
      {"c", "2/29/2024 12:03:04 PM"},
      {"ddddd", "2/29/2024"},
      {"dddddd", "Thursday, February 29, 2024"},
      {"t", "12:03 PM"},
  };
  for (const auto& [pattern, out] : cases) EXPECT_EQ(formatDateTime(pattern, date), out) << pattern;
  EXPECT_EQ(formatDateTime("c", 45351.0), "2/29/2024") << "midnight leaves the time out";
  EXPECT_EQ(formatDateTime("yyyy-mm-dd", 0), "1899-12-30");
  // 1e300 days lies outside any representable date, so formatting throws.
  EXPECT_THROW(formatDateTime("c", 1e300), variants::VariantError);
  // Only a lower bound is checked, because the clock value differs on every run.
  double now = currentDateTime();
  EXPECT_GT(now, 45000);
}
