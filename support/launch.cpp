/*
 * Shared helpers for launching documents: a shell result code turned into a message, the program
 * for an extension found by asking for the program of a newly made probe file, and fields of
 * comma-separated lists quoted and split. A field quoted by QuoteField is read back by NextToken
 * as one field.
 */
#include "support/launch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "pendrel/folders.h"
#include "pendrel/shell.h"
#include "pendrel/text.h"
#include "base/message_text.h"
#include "support/launch_messages.h"

namespace pendrel::support {

std::string LaunchErrorText(int result, const std::string& file) {
  if (result > 32) return {};
  switch (result) {
    case 0: return launch_messages::kOutOfResources;
    case 2: return fillMessage(launch_messages::kFileNotFound, {file});
    case 3: return fillMessage(launch_messages::kPathNotFound, {file});
    case 11: return fillMessage(launch_messages::kBadProgram, {file});
    default: return fillMessage(launch_messages::kOtherFailure, {std::to_string(result)});
  }
}

std::string FindExecutableForExtension(const std::string& extension) {
  // ".txt" and "txt" both become "txt", so the probe is named Tmp.txt.
  std::string ext = !extension.empty() && extension[0] == '.' ? extension.substr(1) : extension;
  // An extension with a slash would name a path below the probe folder rather than a file in it,
  // so none is probed.
  if (ext.find('/') != std::string::npos) return {};
  auto temp = folderPath(FolderId::Temp);
  if (!temp) return {};
  // The probe file lives in a folder of its own that only this user can enter, and is made
  // new (never through a link, never over a file that is there), so no other user can make
  // the probe land on a file of their choosing.
  std::string folder = *temp + "/pendrel-probe-XXXXXX";
  // mkdtemp replaces the X's in the string itself, so folder then holds the made folder's name.
  if (!::mkdtemp(folder.data())) return {};
  const std::string probe = folder + "/Tmp." + text::ansiToUtf8(ext);
  std::optional<std::string> program;
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    program = programForFile(probe);
    ::unlink(probe.c_str());
  }
  ::rmdir(folder.c_str());
  return program ? text::utf8ToAnsi(*program) : std::string();
}

std::string QuoteField(const std::string& text, const std::string& extra) {
  if (text.empty()) return text;
  bool doubleQuote = false, singleQuote = false, special = false;
  for (char c : text) {
    if (c == '"') doubleQuote = true;
    else if (c == '\'') singleQuote = true;
    else if (std::string("\t(),[]{}").find(c) != std::string::npos || extra.find(c) != std::string::npos) special = true;
  }
  // With both quote kinds, double quotes become single ones and the whole is double-quoted: a'b"c
  // gives "a'b'c".
  if (singleQuote) {
    std::string t = text;
    if (doubleQuote)
      for (char& c : t)
        if (c == '"') c = '\'';
    return "\"" + t + "\"";
  }
  // With double quotes only, single quotes wrap it: say "hi" gives 'say "hi"'; a comma or an edge
  // space gives double quotes instead.
  if (doubleQuote) return "'" + text + "'";
  if (special || text.front() == ' ' || text.back() == ' ') return "\"" + text + "\"";
  return text;
}

std::string NextToken(std::string& list) {
  list = text::trim(list);
  if (list.empty()) return {};
  const char first = list[0];
  // A quoted field runs up to the next matching quote: "a,b", c gives a,b and leaves " c" for the
  // next call.
  if (first == '"' || first == '\'') {
    const std::size_t close = list.find(first, 1);
    std::string field = list.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    list = close == std::string::npos ? std::string() : list.substr(close + 1);
    if (!list.empty() && list[0] == ',') list.erase(0, 1);
    return field;
  }
  // An unquoted field runs up to the next comma and is trimmed; with no comma it takes the rest
  // and leaves the list empty.
  const std::size_t comma = list.find(',');
  std::string field = text::trim(list.substr(0, comma));
  list = comma == std::string::npos ? std::string() : list.substr(comma + 1);
  return field;
}

}  // namespace pendrel::support
