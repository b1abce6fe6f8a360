/*
 * Converts doubles to short decimal text and parses such text back. formatGeneral rounds through
 * printf's exponent form, then lays out the digits in plain or E notation; parseDecimal trims
 * blanks and a '+' before handing the rest to std::from_chars.
 */
#include "pendrel/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pendrel {

std::string formatGeneral(double value, int precision) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  if (precision < 1) precision = 1;
  if (precision > 17) precision = 17;
  // Round to the wanted digits first; %e then tells the decimal exponent of the rounded value.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", precision - 1, value);
  std::string s(buf);
  std::size_t e = s.find('e');
  int exponent = std::atoi(s.c_str() + e + 1);
  std::string mantissa = s.substr(0, e);
  bool negative = mantissa[0] == '-';
  if (negative) mantissa.erase(0, 1);
  std::string digits;
  for (char c : mantissa)
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string out = negative ? "-" : "";
  // E notation is used when the rounded value has at least `precision` digits before the point, or
  // is below 1e-5. For example, 1234.5 at precision 3 rounds to 1.23e+03, and digits 123 with
  // exponent 3 give "1.23E3".
  if (exponent >= precision || std::fabs(value) < 0.00001) {
    out += digits[0];
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exponent);
    return out;
  }
  // A negative exponent puts zeros after the point: 0.0123 gives digits 123 and exponent -2, so
  // one zero is added, giving "0.0123".
  if (exponent < 0) {
    out += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else if (static_cast<int>(digits.size()) <= exponent + 1) {
    out += digits + std::string(static_cast<std::size_t>(exponent + 1) - digits.size(), '0');
  } else {
    out += digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
  }
  return out;
}

std::optional<double> parseDecimal(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  if (t.empty()) return std::nullopt;
  bool plus = t.front() == '+';
  if (plus) t.remove_prefix(1);
  // from_chars accepts a leading '-' but not '+', so one '+' is dropped here and any sign after it
  // is refused, as in "++5" or "+-5".
  if (t.empty() || t.front() == '+' || (plus && t.front() == '-')) return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

}  // namespace pendrel
