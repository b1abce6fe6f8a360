/*
 * Takes a link's command apart into its kind and fields, maps a "tv" action word to its number,
 * and splits and rejoins the command line of a program to start; the caller acts on all of these
 * results.
 */
#include "links/link_command.h"

#include "pendrel/ascii.h"
#include "pendrel/text.h"
#include "support/launch.h"

namespace pendrel::links {

int TovrinActionOf(const std::string& word) {
  struct Word {
    const char* text;
    int action;
  };
  static constexpr Word kWords[] = {{"structure", 2}, {"search", 3}, {"topic", 4},
                                    {"home", 5},      {"login", 6},  {"support", 8}};
  for (const Word& w : kWords)
    if (word == w.text) return w.action;
  return 1;
}

LinkCommand ParseLinkCommand(const std::string& command) {
  LinkCommand c;
  std::string rest = command;
  // Only the first field is lowered, so "EXEC:URL" and "exec:url" match alike while the rest keeps
  // its case.
  const std::string first = ascii::lowered(support::NextToken(rest));
  const std::size_t colon = first.find(':');
  const std::string kind = first.substr(0, colon);
  const std::string suffix = colon == std::string::npos ? std::string() : first.substr(colon + 1);
  c.rest = rest;
  if (kind == "tv") {
    c.kind = LinkCommand::Kind::Tovrin;
    const std::string word = support::NextToken(rest);
    c.action = TovrinActionOf(word);
    // A "tv" link whose only field is no action word, such as "abc", gets action 1 with "abc" as
    // its code and empty data.
    if (c.action == 1 && text::trim(rest).empty()) rest = word;
    c.code = support::NextToken(rest);
    c.data = support::NextToken(rest);
  } else if (kind == "assist") {
    c.kind = LinkCommand::Kind::Assist;
  } else if (kind == "exec" && !rest.empty()) {
    // An exec link with nothing after its first field stays Kind::None; any suffix but "url", or
    // none, means a program to run.
    c.kind = suffix == "url" ? LinkCommand::Kind::Url : LinkCommand::Kind::Run;
  }
  return c;
}

std::vector<std::string> SplitCommandLine(const std::string& line,
                                          const std::function<std::string(const std::string&)>& resolve) {
  std::vector<std::string> parts;
  std::string s = text::trim(line);
  while (!s.empty()) {
    std::string token;
    const char first = s[0];
    if (first == '\'' || first == '"') {
      const std::size_t close = s.find(first, 1);
      // Without a closing quote the part runs to the end; a closing quote may touch the next part,
      // so "a"b gives a and b.
      token = s.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      s = close == std::string::npos ? std::string() : s.substr(close + 1);
    } else {
      const std::size_t blank = s.find(' ');
      token = s.substr(0, blank);
      s = blank == std::string::npos ? std::string() : s.substr(blank);
    }
    // Checked after the quotes are stripped, so a quoted "{$...}" part is resolved too.
    if (token.size() >= 2 && token[0] == '{' && token[1] == '$') {
      const std::string found = resolve(token);
      if (!found.empty()) token = found;
    }
    parts.push_back(token);
    s = text::trim(s);
  }
  return parts;
}

std::string JoinCommandLine(const std::vector<std::string>& parts) {
  std::string line;
  for (const std::string& p : parts) {
    if (!line.empty()) line += ' ';
    line += p.find(' ') != std::string::npos ? "\"" + p + "\"" : p;
  }
  return line;
}

}  // namespace pendrel::links
