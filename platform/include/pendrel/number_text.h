// The library's fixed number formatting: "." decimal separator, no locale involved.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pendrel/com.h"

namespace pendrel {

// General format with up to `precision` significant digits: fixed notation while the integer
// part fits in `precision` digits and the value is at least 0.00001, otherwise scientific with
// a bare exponent ("1E20", "1.5E-7"). Trailing zeros are dropped; NaN and infinities are
// spelled "NAN", "INF" and "-INF".
PENDREL_API std::string formatGeneral(double value, int precision = 15);

// A decimal number with optional sign, fraction and exponent, surrounding blanks allowed;
// nothing else. No locale is consulted.
PENDREL_API std::optional<double> parseDecimal(std::string_view text);

}  // namespace pendrel
