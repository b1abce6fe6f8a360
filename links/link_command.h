// A catalogue link's command ("kind[:suffix],rest") taken apart, and the command line of an
// "exec" link split into a program and its arguments. Nothing here starts anything: the ToolLink
// object acts on the result.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pendrel::links {

struct LinkCommand {
  enum class Kind { None, Tovrin, Assist, Url, Run };
  Kind kind = Kind::None;
  std::string rest;  // what follows the first field, unchanged (an address keeps its blanks)
  // Tovrin: the action (ETovrinAction's value), code and data.
  int action = 0;
  std::string code, data;
};

LinkCommand ParseLinkCommand(const std::string& command);

// The action word of a "tv" link, compared exactly; any other word is a text action (1).
int TovrinActionOf(const std::string& word);

// Splits an "exec" line: blanks separate, a part in double or single quotes is one argument
// (a missing closing quote takes the rest), and a part beginning with "{$" is replaced by what
// `resolve` finds for it (kept whole, blanks and all) or kept as written when it finds nothing.
std::vector<std::string> SplitCommandLine(const std::string& line,
                                          const std::function<std::string(const std::string&)>& resolve);

// The command line as the message about it shows it: parts joined by blanks, a part holding a
// blank in double quotes.
std::string JoinCommandLine(const std::vector<std::string>& parts);

}  // namespace pendrel::links
