// Variant arithmetic, comparison and conversion with the automation conventions the extended
// evaluator uses. Texts are read and written as Windows-1252 working text (std::string);
// variants hold them as BSTRs. Failures throw VariantError with the run-time library's
// messages ("Could not convert variant of type (%s) into type (%s)", "Invalid variant
// operation").
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "pendrel/com_util.h"

namespace pendrel::variants {

class PENDREL_API VariantError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The kind name the conversion message uses ("Double", "String", "Null", ...).
PENDREL_API const char* kindName(VARTYPE vt);

PENDREL_API double toReal(const VARIANT& v);
// The nearest 32-bit integer, halves to even.
PENDREL_API int32_t toInt(const VARIANT& v);
// Numbers in general format with up to 15 significant digits, booleans as True or False,
// null and empty as empty text.
PENDREL_API std::string toText(const VARIANT& v);
PENDREL_API bool toBool(const VARIANT& v);

PENDREL_API Variant fromReal(double d);
PENDREL_API Variant fromInt(int32_t i);
PENDREL_API Variant fromByte(uint8_t b);  // truth values and small results
PENDREL_API Variant fromText(const std::string& ansi);

PENDREL_API Variant add(const VARIANT& a, const VARIANT& b);  // texts: a followed by b
PENDREL_API Variant subtract(const VARIANT& a, const VARIANT& b);
PENDREL_API Variant multiply(const VARIANT& a, const VARIANT& b);
PENDREL_API Variant divide(const VARIANT& a, const VARIANT& b);  // always a real
PENDREL_API Variant negate(const VARIANT& a);

// -1, 0 or 1. Null equals null and sorts before everything else.
PENDREL_API int compare(const VARIANT& a, const VARIANT& b);
// Compares equal to the integer 0: the empty value and the text "0" do; a text that is not a
// number fails.
PENDREL_API bool equalsZero(const VARIANT& v);

}  // namespace pendrel::variants
