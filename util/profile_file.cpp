#include "util/profile_file.h"

#include <fstream>
#include <optional>

#include "pendrel/text.h"
#include "support/special_folders.h"
#include "util/name_case.h"
#include "util/path_text.h"

namespace pendrel::util {
namespace {

// At most `limit` characters, never cutting a UTF-8 sequence.
std::string limited(std::string s, std::size_t limit) {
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
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) return v.substr(1, v.size() - 2);
  return v;
}

// A drive-letter or network name names no file here.
std::optional<std::string> fileToRead(const std::string& file) {
  if (file.empty() || isForeignPath(file)) return std::nullopt;
  if (file.find_first_of("\\/") != std::string::npos) return nativePath(file);
  return text::ansiToUtf8(support::TSpecialFolder::WindowsFolder()) + "/" + file;
}

std::optional<std::string> lookUp(const std::string& file, const std::string& section, const std::string& key) {
  const auto path = fileToRead(file);
  if (!path) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string wantedSection = foldedName(text::trim(section)), wantedKey = foldedName(text::trim(key));
  bool inSection = false, first = true;
  for (std::string line; std::getline(in, line); first = false) {
    if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);  // a UTF-8 byte-order mark
    const std::string t = text::trim(line);
    if (t.empty() || t[0] == ';') continue;
    if (t[0] == '[') {
      const std::size_t close = t.find(']');
      inSection = foldedName(text::trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1))) ==
                  wantedSection;
      continue;
    }
    if (!inSection) continue;
    const std::size_t eq = t.find('=');
    if (eq == std::string::npos || foldedName(text::trim(t.substr(0, eq))) != wantedKey) continue;
    return unquoted(text::trim(t.substr(eq + 1)));
  }
  return std::nullopt;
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
