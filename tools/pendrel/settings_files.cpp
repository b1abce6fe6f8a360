#include "settings_files.h"

#include <fstream>
#include <regex>

#include "pendrel/text.h"
#include "support/special_folders.h"
#include "support/version_information.h"

namespace pendrel::tool {
namespace {

using support::TSpecialFolder;

// <base>/Nelvoran/<product> <version>, or <base>/Nelvoran for a program without version
// information (this tool has none).
std::string productFolder(const std::string& base) {
  const support::RVersionInformation v = support::TVersionInformation::GetProgramVersionInformation();
  const std::string part = text::trim(v.ProductName.substr(0, v.ProductName.find('.')) + " " + v.ProductVersion);
  return base + "/Nelvoran" + (part.empty() ? "" : "/" + part);
}

bool isValidUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace

std::vector<std::string> standardSettingsFiles(const std::string& relativeName) {
  return {TSpecialFolder::ExeFolder() + "/" + relativeName,
          productFolder(TSpecialFolder::CommonAppDataFolder()) + "/" + relativeName,
          productFolder(TSpecialFolder::CommonDocumentsFolder()) + "/" + relativeName,
          productFolder(TSpecialFolder::PersonalFolder()) + "/" + relativeName};
}

std::string withLineAndColumn(const std::string& reason, const std::string& fileUtf8) {
  static const std::regex kOffset(" at offset ([0-9]{1,12})$");
  std::smatch m;
  if (!std::regex_search(reason, m, kOffset)) return reason;
  const std::size_t offset = std::stoull(m[1].str());
  // The bytes up to the offset (a few more, so a character there is whole), not a whole file of
  // up to 256 MiB.
  std::ifstream in(fileUtf8, std::ios::binary);
  std::string bytes(offset + 4, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  // UTF-16 and UTF-32 files are parsed converted: their offsets do not count the file's bytes.
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") || bytes.starts_with(std::string("\0\0", 2)))
    return reason;
  // The parser counts UTF-8 bytes; an 8-bit Western file was converted to UTF-8 before it.
  if (!isValidUtf8(bytes.substr(0, offset))) bytes = text::ansiToUtf8(bytes);
  if (offset > bytes.size()) return reason;
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    if (bytes[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80) {
      ++column;  // a character, not a continuation byte
    }
  }
  return reason.substr(0, static_cast<std::size_t>(m.position(0))) + " at line " + std::to_string(line) +
         ", column " + std::to_string(column) + " (offset " + m[1].str() + ")";
}

}  // namespace pendrel::tool
