/*
 * Reads one value from an initialisation file, following the rules of the platform's
 * profile-string reading. readProfileString asks lookUp for the value and falls back to the
 * default when there is none. lookUp first resolves the file name through fileToRead, then reads
 * the file with a size bound. It rejects the file when any line is too long, and otherwise scans
 * it line by line with forEachLine, tracking whether the current section matches. A found value is
 * unquoted and cut to kProfileValueLimit characters, and so is the default.
 */
#include "util/profile_file.h"

#include <optional>
#include <string_view>

#include "pendrel/bounded_file.h"
#include "pendrel/text.h"
#include "support/special_folders.h"
#include "util/name_case.h"
#include "util/path_text.h"

namespace pendrel::util {
namespace {

// At most `limit` characters, never cutting a UTF-8 sequence.
std::string limited(std::string s, std::size_t limit) {
  // Only lead bytes are counted. Example with limit 2 on "aéb" (bytes a, C3, A9, b): a and C3
  // raise the count to 2, A9 is skipped, and at b the count equals the limit, so the text is cut
  // to "aé".
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;  // a continuation byte
    if (chars++ == limit) {
      s.resize(i);
      break;
    }
  }
  return s;
}

std::string unquoted(std::string v) {
  // Both ends must carry the same quote sign, so a lone or mismatched quote stays part of the
  // value.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
  return v;
}

// A drive-letter or network name names no file here.
std::optional<std::string> fileToRead(const std::string& file) {
  // With no file to read, lookUp gives nothing and the caller's default is used.
  if (file.empty() || isForeignPath(file)) return std::nullopt;
  if (file.find_first_of("\\/") != std::string::npos) return nativePath(file);
  // A bare name such as "app.ini" is joined to the Windows folder, after that folder is turned
  // from ANSI into UTF-8.
  return text::ansiToUtf8(support::TSpecialFolder::WindowsFolder()) + "/" + file;
}

// Calls f(line) for each line, without its line feed, until f returns true.
template <class F>
void forEachLine(std::string_view bytes, F&& f) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    // substr with npos hands over the rest of the text, so a last line without a line feed is
    // still seen; a text ending in "\n" gives no trailing empty line.
    if (f(bytes.substr(0, end)) || end == std::string_view::npos) return;
    bytes.remove_prefix(end + 1);
  }
}

// A file with a line longer than kProfileLineLimit (its line end aside) is no profile file.
bool linesWithinLimit(std::string_view bytes) {
  bool within = true;
  forEachLine(bytes, [&](std::string_view line) {
    // A CRLF line is measured without its carriage return.
    if (line.ends_with('\r')) line.remove_suffix(1);
    within = line.size() <= kProfileLineLimit;
    return !within;
  });
  return within;
}

std::optional<std::string> lookUp(const std::string& file, const std::string& section, const std::string& key) {
  const auto path = fileToRead(file);
  if (!path) return std::nullopt;
  const BoundedFile read = readBoundedFile(*path, kProfileFileLimit);
  // Any status other than Read (too large, not an ordinary file, failed) leads to the default.
  if (read.status != FileReadStatus::Read || !linesWithinLimit(read.bytes)) return std::nullopt;
  std::string_view bytes(read.bytes);
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);  // a UTF-8 byte-order mark
  const std::string wantedSection = foldedName(text::trim(section)), wantedKey = foldedName(text::trim(key));
  bool inSection = false;
  std::optional<std::string> value;
  forEachLine(bytes, [&](std::string_view line) {
    const std::string t = text::trim(std::string(line));
    if (t.empty() || t[0] == ';') return false;
    if (t[0] == '[') {
      const std::size_t close = t.find(']');
      // A header without "]" takes the rest of the line as its name. Each header sets inSection
      // afresh, so a repeated section of the same name is searched again.
      inSection = foldedName(text::trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1))) ==
                  wantedSection;
      return false;
    }
    if (!inSection) return false;
    const std::size_t eq = t.find('=');
    if (eq == std::string::npos || foldedName(text::trim(t.substr(0, eq))) != wantedKey) return false;
    // Returning true stops the scan, so the first matching key in a matching section wins.
    value = unquoted(text::trim(t.substr(eq + 1)));
    return true;
  });
  return value;
}

}  // namespace

std::string readProfileString(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& defaultValue) {
  if (auto value = lookUp(file, section, key)) return limited(*value, kProfileValueLimit);
  // The platform strips trailing blanks from the default.
  std::string d = defaultValue;
  while (!d.empty() && static_cast<unsigned char>(d.back()) <= ' ') d.pop_back();
  return limited(d, kProfileValueLimit);
}

}  // namespace pendrel::util
