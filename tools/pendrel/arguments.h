// Shared pieces of the pendrel tool: typed argument parsing, value printing, class names.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "pendrel/com_util.h"

namespace pendrel::tool {

// A command line the tool cannot act on: reported with exit status 2 (other failures give 1).
struct UsageError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// Reads a typed argument. A leading "word:" is a type prefix, whatever its letter case: i4 (or
// long), i2 (short), i8, r8 (double), bool, str (the text as it is), u16 (a text with escapes:
// \\ \n \r \t \0 \xHH \uHHHH, any UTF-16 code unit). "null" and "empty" are those values.
// Anything else is a text; an unknown prefix is an error, so "int:5" is not sent as a text.
Variant parseArgument(std::string_view word);
// Reads the escapes of a u16: argument into UTF-16 code units.
std::u16string unescape(std::string_view text);
// A text for the terminal: a text with control characters or lone surrogates has them, and its
// backslashes, as escapes (the u16: form reads them back); any other text, and every text with
// `raw`, prints as it is.
std::string displayText(std::u16string_view text, bool raw);
// Prints a value for people: texts (see displayText), numbers in general format, arrays in
// brackets.
std::string formatValue(const VARIANT& v, bool raw = false);

// A class given as a ProgID or a braced CLSID. Raises UsageError for a text that is neither
// form, and a failure naming the class when none is registered.
CLSID resolveClass(const std::string& name);

// Raises when PENDREL_REGISTRY_DIR names a folder that does not exist (the registry would
// otherwise be created there silently, and the user's registrations looked for in vain).
void checkRegistryFolder();

}  // namespace pendrel::tool
