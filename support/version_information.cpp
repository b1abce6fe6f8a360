/*
 * Fills version records in two steps. First come the module's file name, base name and
 * modification date from the file system. Then the rest comes from the file's version note, with
 * the file version normalised into full, short and build forms. Registry key paths are built from
 * such a record with joinKey, which keeps exactly one backslash between parts. Installed products
 * come from the uninstall key through the registry wrapper, and the user from the password
 * database or the environment. Each text handed back is converted to working text.
 */
#include "support/version_information.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "pendrel/modules.h"
#include "pendrel/text.h"
#include "support/reg_wrap.h"
#include "pendrel/ascii.h"

namespace pendrel::support {
namespace {

std::string ansi(const std::string& utf8) { return text::utf8ToAnsi(utf8); }


int32_t number(const std::string& s) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  // The result is 0 for an empty string or for anything left after the digits, so "1" gives 1,
  // "1x" gives 0 and "" gives 0. strtol skips leading blanks, so " 7" gives 7.
  return (s.empty() || *end) ? 0 : static_cast<int32_t>(v);
}

double localDate(time_t t) {
  tm local{};
  localtime_r(&t, &local);
  // Adding tm_gmtoff turns UTC seconds into local ones before dividing by the seconds in a day.
  // For example, t = 0 in a zone one hour ahead gives 25569 + 3600/86400, about 25569.0417.
  return 25569.0 + (static_cast<double>(t) + static_cast<double>(local.tm_gmtoff)) / 86400.0;
}

// Joins registry path parts with exactly one backslash, skipping empty parts.
std::string joinKey(std::initializer_list<std::string> parts) {
  std::string out;
  for (std::string p : parts) {
    // Leading backslashes are stripped only from later parts; the first part keeps its own. For
    // example, {"Software\X\", "\Prod", "", "1.0"} gives "Software\X\Prod\1.0".
    if (!out.empty())
      while (!p.empty() && p.front() == '\\') p.erase(0, 1);
    if (p.empty()) continue;
    if (!out.empty() && out.back() != '\\') out += '\\';
    out += p;
  }
  return out;
}

std::string upper(const std::string& s) { return ascii::uppered(s); }

}  // namespace

RVersionInformation TVersionInformation::GetVersionInformation(uint32_t module) {
  RVersionInformation r;
  auto file = moduleFileName(module);
  struct stat st {};
  // A module with no file name, or a file that cannot be stat'ed, gives the all-empty record
  // rather than an error.
  if (!file || ::stat(file->c_str(), &st) != 0) return r;
  r.FileName = ansi(*file);
  // When there is no slash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is kept.
  std::string base = file->substr(file->rfind('/') + 1);
  auto dot = base.rfind('.');
  // A name whose only dot is its first character keeps the dot. "lib.x.so" gives "lib.x".
  r.Name = ansi(dot == std::string::npos || dot == 0 ? base : base.substr(0, dot));
  r.FileDate = localDate(st.st_mtime);

  auto note = readVersionNote(*file);
  if (note.empty()) return r;
  // count is checked first, so a key that is not in the note gives an empty text.
  auto field = [&](const char* key) { return note.count(key) ? ansi(note[key]) : std::string(); };
  r.LegalCopyright = field("LegalCopyright");
  r.Description = field("FileDescription");
  r.InternalName = field("InternalName");
  r.ProductName = field("ProductName");
  r.ProductVersion = field("ProductVersion");
  r.Comments = field("Comments");
  r.OleSelfRegister = number(field("OleSelfRegister"));
  r.OskarnSelfRegister = number(field("OskarnSelfRegister"));
  const std::string version = field("FileVersion");
  if (!version.empty()) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    std::sscanf(version.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    a &= 0xFFFF, b &= 0xFFFF, c &= 0xFFFF, d &= 0xFFFF;
    r.Version = std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d);
    r.ShortVersion = std::to_string(a) + "." + std::to_string(b) + (c ? "." + std::to_string(c) : "");
    r.Build = std::to_string(d);
  }
  return r;
}

std::string TVersionInformation::GetProgramKeyPath(uint32_t module) {
  return programKeyPathOf(GetVersionInformation(module));
}

std::string TVersionInformation::programKeyPathOf(const RVersionInformation& v) {
  std::string program = v.InternalName.substr(0, v.InternalName.find('.'));
  // With no internal name, the program part falls back to the file's base name.
  if (v.InternalName.empty()) program = v.Name;
  if (!v.ProductName.empty()) return joinKey({kMakerKey, v.ProductName, v.ProductVersion, program});
  // Without a product name, the program and version share one key name, for example "Calc 2.0",
  // trimmed when the version is empty.
  return joinKey({kMakerKey, "Common Components", text::trim(program + " " + v.ProductVersion)});
}

void TVersionInformation::GetInstalledProducts(std::vector<std::string>& list, bool includeLegacy) {
  TRegWrap uninstall("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
  for (const std::string& key : uninstall.GetKeyNames()) {
    // Only subkeys whose names start with '{' are looked at.
    if (key.empty() || key[0] != '{') continue;
    const std::string publisher = upper(uninstall.ReadValue(key + "\\Publisher"));
    // The publisher is upper-cased, so the word matches ignore case. The maker matches on either
    // word alone, while a legacy entry needs both of its words and includeLegacy.
    const bool maker = publisher.find("SALDANE") != std::string::npos || publisher.find("CORVEL") != std::string::npos;
    const bool legacy = includeLegacy && publisher.find("PIMBROOK") != std::string::npos &&
                        publisher.find("TECHNOLOGY") != std::string::npos;
    if (!maker && !legacy) continue;
    std::string name = uninstall.ReadValue(key + "\\DisplayName");
    const std::string version = uninstall.ReadValue(key + "\\DisplayVersion");
    // Padding with spaces tests the version as a whole word, including at the end of the name.
    // "Tool 2.0" with version "2.0" stays as it is, and "Tool" becomes "Tool 2.0".
    if ((name + " ").find(" " + version + " ") == std::string::npos) name += " " + version;
    list.push_back(name);
  }
}

std::string TVersionInformation::GetUserName() {
  passwd pw{};
  passwd* found = nullptr;
  char buf[4096];
  // The reentrant lookup works in a fixed buffer. When it finds no entry or fails, the USER
  // variable is used, and an empty text when that is unset too.
  if (getpwuid_r(::geteuid(), &pw, buf, sizeof buf, &found) == 0 && found) return ansi(found->pw_name);
  const char* user = std::getenv("USER");
  return user ? ansi(user) : std::string();
}

// The effective user id is used, the same one GetUserName looks up.
std::string TVersionInformation::GetUserSidText() { return "S-1-22-1-" + std::to_string(::geteuid()); }

// The address of this function lies in the library's own code, so the module is looked up from
// that address.
uint32_t libraryModuleHandle() { return moduleHandleOf(reinterpret_cast<const void*>(&libraryModuleHandle)); }

}  // namespace pendrel::support
