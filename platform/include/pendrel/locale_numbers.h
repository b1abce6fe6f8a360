// Number separators of a locale identifier, from ICU. The library's own formatting never uses
// these; only objects with a locale setting (Arithmetic's ILocale) ask for them.
#pragma once

#include <cstdint>
#include <optional>

#include "pendrel/com.h"

namespace pendrel {

struct NumberSeparators {
  char decimal = '.';  // Windows-1252
  char list = ',';
};

// The separators of a locale identifier ICU knows, or nothing for an unknown one. The list
// separator is ";" where the decimal separator is "," and "," otherwise; a decimal separator
// that is not one Windows-1252 character gives ".".
PENDREL_API std::optional<NumberSeparators> localeSeparators(uint32_t lcid);

}  // namespace pendrel
