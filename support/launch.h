// What the library's launching places share: launch messages, the program for a kind of
// document, and one field of a comma-separated list. Working text throughout.
#pragma once

#include <string>

namespace pendrel::support {

// The launch message for a shell result; empty for success (above 32).
std::string LaunchErrorText(int result, const std::string& file);
// The program the desktop associates with the extension (with or without its "."), or empty.
std::string FindExecutableForExtension(const std::string& extension);
// The text as one list field, quoted where a reader needs it.
std::string QuoteField(const std::string& text, const std::string& extra = "");
// Takes the first field off the front of a list text.
std::string NextToken(std::string& list);

}  // namespace pendrel::support
