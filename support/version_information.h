// Version information of modules, per-program registry keys, the maker's installed products,
// and who the user is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pendrel::support {

// Texts are working text; all fields empty or zero when unknown.
struct RVersionInformation {
  std::string FileName;
  std::string Name;
  std::string LegalCopyright;
  double FileDate = 0;  // last modification, local time, days since 1899-12-30
  std::string Description;
  std::string InternalName;
  std::string Version;       // A.B.C.D
  std::string ShortVersion;  // A.B, or A.B.C when C is not 0
  std::string Build;         // D
  std::string Comments;
  int32_t OleSelfRegister = 0;
  int32_t OskarnSelfRegister = 0;
  std::string ProductName;
  std::string ProductVersion;
};

class TVersionInformation {
 public:
  TVersionInformation() = delete;

  // Module handle 0 is the host program.
  static RVersionInformation GetVersionInformation(uint32_t module);
  static RVersionInformation GetProgramVersionInformation() { return GetVersionInformation(0); }
  // "Software\Nelvoran\<product>\<version>\<program>", or
  // "Software\Nelvoran\Common Components\<program> <version>" without a product name.
  static std::string GetProgramKeyPath(uint32_t module);
  static std::string programKeyPathOf(const RVersionInformation& v);
  // Appends one line per installed product of the maker (from the uninstall key).
  static void GetInstalledProducts(std::vector<std::string>& list, bool includeLegacy);
  static std::string GetUserName();
  // The Unix-user form of a security identifier: "S-1-22-1-<uid>".
  static std::string GetUserSidText();
};

// This library's own module handle.
uint32_t libraryModuleHandle();

}  // namespace pendrel::support
