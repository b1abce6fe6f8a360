// Shared pieces of the pendrel tool: typed argument parsing, value printing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "pendrel/com_util.h"

namespace pendrel::tool {

// Reads a typed argument: "i4:5", "i2:5", "i8:5", "r8:2.5", "bool:true", "str:text", "null",
// "empty"; anything else is a text.
Variant parseArgument(std::string_view word);
// Prints a value for people: texts as they are, numbers in general format, arrays in brackets.
std::string formatValue(const VARIANT& v);

// Command entry points; each returns the process exit code.
int runCall(const std::vector<std::string>& args);
int runRegsvr(const std::vector<std::string>& args);
int runTypelib(const std::vector<std::string>& args);
int runReg(const std::vector<std::string>& args);
int runSettings(const std::vector<std::string>& args);

}  // namespace pendrel::tool
