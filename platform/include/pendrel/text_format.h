// The run-time library's text formatters with the library's fixed settings: Format with one
// argument, and date-time patterns. Failures throw VariantError with the formatter's message.
#pragma once

#include <cstdint>
#include <string>

#include "pendrel/variant_math.h"

namespace pendrel {

struct FormatArgument {
  enum class Kind { Integer, Real, Text } kind;
  int32_t integer = 0;
  double real = 0;
  std::string text;  // working text
};

// "%[index:][-][width][.precision]type" conversions within literal text, with one argument:
// d u x (integers; x in upper-case digits), e f g n m (reals), s (text); "%%" is a percent sign.
// A conversion that needs an argument that is not there, or one of another kind, fails with
// "Format '%s' invalid or incompatible with argument".
PENDREL_API std::string formatWithArgument(const std::string& pattern, const FormatArgument& argument);

// A date-time pattern (d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz t tt
// c am/pm a/p ampm / : and quoted text) applied to a date (days since 1899-12-30). The empty
// pattern is "c": the short date, then the long time unless the time is midnight.
PENDREL_API std::string formatDateTime(const std::string& pattern, double dateTime);

// The current local date and time as a date.
PENDREL_API double currentDateTime();

}  // namespace pendrel
