// TSpecialFolder: the folders the library's components use, and the maker's folders inside them,
// created on demand. Paths are working text, without a trailing "/".
#pragma once

#include <string>
#include <vector>

namespace pendrel::support {

class TSpecialFolder {
 public:
  TSpecialFolder() = delete;

  // Each raises "Special folder not available." when the platform cannot tell the folder.
  static std::string WindowsFolder();
  static std::string SystemFolder();
  static std::string ProgramFilesFolder();
  static std::string CommonFilesFolder();
  static std::string PersonalFolder();
  static std::string CommonDocumentsFolder();
  static std::string AppDataFolder();
  static std::string LocalAppDataFolder();
  static std::string CommonAppDataFolder();
  static std::string TempFolder();
  static std::string ExeFolder();

  // base/Nelvoran, base/Nelvoran/<product part>, base/Nelvoran/<product part>/<program part>,
  // each created with its parents (a folder that cannot be created is returned all the same).
  static std::string MakerFolder(const std::string& base);
  static std::string ProductFolder(const std::string& base);
  static std::string ProgramDataFolder(const std::string& base);

  // The existing file with the newest modification time; the earliest in the list among equals;
  // empty when none exists.
  static std::string LatestFile(const std::vector<std::string>& files);
};

}  // namespace pendrel::support
