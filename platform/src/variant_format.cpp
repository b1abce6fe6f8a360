// Format with one argument. Settings are the library's own: "." decimal and "," thousands
// separators, "$" currency with two decimals and negative amounts in brackets.
#include <cmath>
#include <cstdio>
#include <vector>

#include "pendrel/number_text.h"
#include "pendrel/text_format.h"
#include "pendrel/ascii.h"

namespace pendrel {
namespace {

// The number parser tests this after each digit, so no returned width or precision exceeds it and
// the buffer in fixed stays bounded.
constexpr int kMaxWidth = 100000;  // larger widths or precisions are refused, not allocated

// One parsed conversion; -1 in width or precision means the pattern gave none, and type holds the
// conversion letter lower-cased.
struct Conversion {
  bool left = false;
  int width = -1;
  int precision = -1;
  char type = 0;
};

// Walks the digits from the right and puts a comma before every third digit already placed, so
// "1234567" gives "1,234,567"; it expects bare digits, so callers strip the sign and fraction
// first.
std::string groupThousands(const std::string& digits) {
  std::string out;
  int count = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (count && count % 3 == 0) out.insert(out.begin(), ',');
    out.insert(out.begin(), *it);
    ++count;
  }
  return out;
}

// Prints with snprintf's %f at the requested decimals, then optionally groups the integer part;
// NaN and infinities skip snprintf and return fixed words.
std::string fixed(double v, int decimals, bool thousands) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  // The extra 330 bytes cover the 309 integer digits of the largest double plus sign, point and
  // terminator; decimals is held under kMaxWidth by the parser.
  std::vector<char> buf(static_cast<std::size_t>(decimals) + 330);
  std::snprintf(buf.data(), buf.size(), "%.*f", decimals, v);
  std::string s = buf.data();
  if (!thousands) return s;
  // The sign is removed before grouping so it is never counted as a digit: "-1234.50" becomes "-"
  // + "1,234" + ".50".
  bool negative = s[0] == '-';
  if (negative) s.erase(0, 1);
  auto dot = s.find('.');
  // With zero decimals %f prints no point, so rest stays empty.
  std::string whole = s.substr(0, dot), rest = dot == std::string::npos ? "" : s.substr(dot);
  return (negative ? "-" : "") + groupThousands(whole) + rest;
}

// Clamps significant digits to 1..18, prints with %E using digits-1 fraction digits, then rewrites
// the exponent with an explicit sign and at least three digits: 12345.0 at 3 digits is "1.23E+04"
// from snprintf and "1.23E+004" here.
std::string scientific(double v, int digits) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  if (digits < 1) digits = 1;
  if (digits > 18) digits = 18;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*E", digits - 1, v);
  std::string s = buf;
  auto e = s.find('E');
  std::string mantissa = s.substr(0, e);
  int exponent = std::atoi(s.c_str() + e + 1);
  char exp[16];
  std::snprintf(exp, sizeof exp, "E%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
  return mantissa + exp;
}

// Every rejection quotes the whole pattern, not just the conversion that failed.
[[noreturn]] void invalid(const std::string& pattern) {
  throw variants::VariantError("Format '" + pattern + "' invalid or incompatible with argument");
}

}  // namespace

// Copies literal text, turns %% into %, and expands conversions of the form
// %[index:][-][width][.precision]type against the one argument; a second conversion throws.
std::string formatWithArgument(const std::string& pattern, const FormatArgument& arg) {
  std::string out;
  bool used = false;
  for (std::size_t i = 0; i < pattern.size();) {
    char c = pattern[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i < pattern.size() && pattern[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    Conversion conversion;
    // Reads a run of decimal digits and returns -1 when there are none; '*' is refused because it
    // would take a further argument.
    auto number = [&]() -> int {
      if (i < pattern.size() && pattern[i] == '*') invalid(pattern);  // would take another argument
      long v = -1;
      while (i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9') {
        v = (v < 0 ? 0 : v) * 10 + (pattern[i++] - '0');
        if (v > kMaxWidth) invalid(pattern);
      }
      return static_cast<int>(v);
    };
    int first = number();
    // A number followed by ':' was an index, not a width; the width is then read afresh, so
    // "%0:5d" pads to 5.
    if (i < pattern.size() && pattern[i] == ':') {  // an argument index: only 0 exists
      if (first != 0 && first != -1) invalid(pattern);
      ++i;
      first = -1;
    }
    // A '-' is taken only when no digits came first, so in "%5-d" the '-' is read as the type and
    // rejected.
    if (first < 0 && i < pattern.size() && pattern[i] == '-') {
      conversion.left = true;
      ++i;
    }
    conversion.width = first >= 0 ? first : number();
    if (i < pattern.size() && pattern[i] == '.') {
      ++i;
      conversion.precision = number();
      // A bare '.' with no digits means precision 0.
      if (conversion.precision < 0) conversion.precision = 0;
    }
    if (i >= pattern.size()) invalid(pattern);
    conversion.type = ascii::toLower(pattern[i]);
    ++i;
    if (used) invalid(pattern);  // one argument only
    used = true;

    std::string piece;
    switch (conversion.type) {
      case 'd':
      case 'u':
      case 'x': {
        if (arg.kind != FormatArgument::Kind::Integer) invalid(pattern);
        // Only 'd' treats the integer as signed; 'u' and 'x' print its low 32 bits unsigned in
        // upper-case hex or decimal, so -1 with %x gives "FFFFFFFF".
        bool negative = conversion.type == 'd' && arg.integer < 0;
        uint32_t magnitude = conversion.type == 'd' ? static_cast<uint32_t>(negative ? -int64_t(arg.integer) : arg.integer)
                                              : static_cast<uint32_t>(arg.integer);
        char buf[16];
        std::snprintf(buf, sizeof buf, conversion.type == 'x' ? "%X" : "%u", magnitude);
        piece = buf;
        // For integers precision is a minimum digit count, applied before the sign: -42 with %.5d
        // gives "-00042".
        if (conversion.precision > static_cast<int>(piece.size()))
          piece.insert(0, static_cast<std::size_t>(conversion.precision) - piece.size(), '0');
        if (negative) piece.insert(0, "-");
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        if (arg.kind != FormatArgument::Kind::Real) invalid(pattern);
        const double v = arg.real;
        // Without a precision, e and g use 15 significant digits and f, n and m use two decimals.
        if (conversion.type == 'e') piece = scientific(v, conversion.precision < 0 ? 15 : conversion.precision);
        else if (conversion.type == 'f') piece = fixed(v, conversion.precision < 0 ? 2 : conversion.precision, false);
        else if (conversion.type == 'n') piece = fixed(v, conversion.precision < 0 ? 2 : conversion.precision, true);
        else if (conversion.type == 'g') piece = formatGeneral(v, conversion.precision < 0 ? 15 : conversion.precision);
        else {
          // m groups the absolute value and brackets negatives: -1234.5 gives "($1,234.50)".
          std::string amount = fixed(std::fabs(v), conversion.precision < 0 ? 2 : conversion.precision, true);
          piece = v < 0 ? "($" + amount + ")" : "$" + amount;
        }
        break;
      }
      case 's':
        if (arg.kind != FormatArgument::Kind::Text) invalid(pattern);
        piece = arg.text;
        // For text, precision cuts the string to that many bytes.
        if (conversion.precision >= 0 && static_cast<std::size_t>(conversion.precision) < piece.size())
          piece.resize(static_cast<std::size_t>(conversion.precision));
        break;
      default:
        invalid(pattern);
    }
    // Width pads with spaces on the right after '-' and on the left otherwise; it never truncates.
    if (conversion.width > static_cast<int>(piece.size())) {
      std::string pad(static_cast<std::size_t>(conversion.width) - piece.size(), ' ');
      piece = conversion.left ? piece + pad : pad + piece;
    }
    out += piece;
  }
  return out;
}

}  // namespace pendrel
