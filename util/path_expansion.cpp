/*
 * Turns an entry that begins with "{" into a path. A folder token is replaced by its folder, and a
 * lookup token is replaced by a value read from the registry wrapper, a profile file, the
 * environment or the program for an extension. Folder tokens are tried first, each in table order.
 * An entry that matches no token gives "", and findFiles then skips it.
 */
#include "util/path_expansion.h"

#include <unistd.h>

#include "pendrel/ascii.h"
#include "pendrel/text.h"
#include "support/launch.h"
#include "support/reg_wrap.h"
#include "util/folder_tokens.h"
#include "util/path_text.h"
#include "util/profile_file.h"

extern char** environ;

namespace pendrel::util {
namespace {

using support::NextToken;

bool startsWithFolded(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii::equalFolded(text.substr(0, prefix.size()), prefix);
}

// A folder token matches with either separator after its closing brace.
bool startsWithFolderToken(std::string_view entry, std::string_view token) {
  // Stored tokens end in "\". All but that character are compared with case folded, and then
  // either separator is accepted, so "{$wt}/x" matches "{$WT}\".
  return entry.size() >= token.size() && startsWithFolded(entry, token.substr(0, token.size() - 1)) &&
         isSeparator(entry[token.size() - 1]);
}

// What is left of the argument list after the fields taken: the default, which may hold commas.
// One quoted field loses its quotes.
std::string defaultOf(const std::string& rest) {
  std::string d = text::trim(rest);
  // Quotes are removed only when the quote character appears just at both ends: 'a,b' gives a,b,
  // but 'a' 'b' is kept whole.
  if (d.size() >= 2 && (d.front() == '"' || d.front() == '\'') && d.back() == d.front() &&
      d.find(d.front(), 1) == d.size() - 1)
    return d.substr(1, d.size() - 2);
  return d;
}

std::string registryValue(std::string args) {
  const std::string keyText = NextToken(args), valuePath = NextToken(args);
  support::TRegWrap key(text::utf8ToAnsi(keyText));
  const std::string value = text::ansiToUtf8(key.ReadValue(text::utf8ToAnsi(valuePath)));
  // When the value read is empty, the rest of the arguments serves as the default.
  return value.empty() ? defaultOf(args) : value;
}

std::string profileValue(std::string args) {
  const std::string file = NextToken(args), section = NextToken(args), key = NextToken(args);
  return readProfileString(file, section, key, defaultOf(args));
}

// The variable's value; its name is found without regard to letter case.
std::string environmentValue(std::string args) {
  const std::string name = NextToken(args);
  // environ is walked directly so that the name compares without case; the first matching entry in
  // environ order wins.
  for (char** e = environ; e && *e; ++e) {
    const std::string_view entry(*e);
    const std::size_t eq = entry.find('=');
    if (eq != std::string_view::npos && ascii::equalFolded(entry.substr(0, eq), name))
      return std::string(entry.substr(eq + 1));
  }
  return {};
}

// The folder of the program that opens files of the extension, with its trailing separator.
std::string extensionProgramFolder(std::string args) {
  const std::string program = text::ansiToUtf8(support::FindExecutableForExtension(text::utf8ToAnsi(NextToken(args))));
  const std::size_t slash = program.rfind('/');
  // A program path with no "/" gives "".
  return slash == std::string::npos ? std::string() : program.substr(0, slash + 1);
}

struct LookupToken {
  std::string_view text;
  std::string (*value)(std::string args);
};

constexpr LookupToken kLookupTokens[] = {
    {"{$REG:", registryValue},
    {"{$INI:", profileValue},
    {"{$ENV:", environmentValue},
    {"{$EXT:", extensionProgramFolder},
};

}  // namespace

std::string expandEntry(std::string_view entry) {
  if (!entry.starts_with('{')) return {};
  for (std::size_t i = 0; i < kFolderTokenCount; ++i) {
    const std::string_view token = folderToken(i);
    if (!startsWithFolderToken(entry, token)) continue;
    const std::string folder = folderOfToken(i);
    // The token's length includes its separator, so "{$WT}\a.txt" becomes the token's folder,
    // which ends in "/", followed by "a.txt".
    return folder.empty() ? std::string() : folder + std::string(entry.substr(token.size()));
  }
  for (const LookupToken& lookup : kLookupTokens) {
    // The length check rejects an entry too short to hold at least one argument character and a
    // closing brace; "{$ENV:}" has 7 characters, fewer than 8, so it is passed over.
    if (entry.size() < lookup.text.size() + 2 || !startsWithFolded(entry, lookup.text)) continue;
    // The first "}" after the prefix ends the arguments, so no argument can contain "}".
    const std::size_t close = entry.find('}', lookup.text.size());
    if (close == std::string_view::npos) return {};
    std::string value = lookup.value(std::string(entry.substr(lookup.text.size(), close - lookup.text.size())));
    std::string_view rest = entry.substr(close + 1);
    // Exactly one separator joins the value and the rest: a value "/opt/app" with the rest "/bin"
    // gives "/opt/app\bin", and a value "/opt/app/" with the rest "\bin" gives "/opt/app/bin".
    if (value.empty() || rest.empty()) return value;
    if (isSeparator(rest.front())) rest.remove_prefix(1);
    if (!isSeparator(value.back())) value += '\\';
    return value + std::string(rest);
  }
  return {};
}

}  // namespace pendrel::util
