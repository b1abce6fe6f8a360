/*
 * Turns each platform folder id into working text, raising the "not available" error when the
 * platform gives no path. It builds the maker's folder, the product folder and the program data
 * folder under a caller's base by appending parts taken from the host program's version
 * information, then creates them on disk. It also picks the newest of a list of files by
 * modification time. The product and program parts are read from the version information again on
 * every call, so ProgramDataFolder reads it twice.
 */
#include "support/special_folders.h"

#include <sys/stat.h>

#include <filesystem>

#include "base/errors.h"
#include "pendrel/folders.h"
#include "pendrel/text.h"
#include "support/special_folder_messages.h"
#include "support/version_information.h"

namespace pendrel::support {
namespace {

// folderPath gives an optional UTF-8 path. The empty case throws before any conversion to working
// text is done.
std::string folder(FolderId id) {
  auto path = folderPath(id);
  if (!path) throw Error(special_folder_messages::kNotAvailable);
  return text::utf8ToAnsi(*path);
}


// Creates the folder and its parents; a failure is not reported.
std::string created(const std::string& path) {
  // The error_code overload keeps create_directories from throwing, and the code never looks at
  // that code. A folder that already exists also just returns the path.
  std::error_code ignored;
  std::filesystem::create_directories(text::ansiToUtf8(path), ignored);
  return path;
}

std::string productPart() {
  RVersionInformation v = TVersionInformation::GetProgramVersionInformation();
  // The product part is ProductName cut at its first dot, then a space, then ProductVersion,
  // trimmed. For example, "Tools.Suite" and "4.1" give "Tools 4.1".
  return text::trim(v.ProductName.substr(0, v.ProductName.find('.')) + " " + v.ProductVersion);
}

std::string programPart() {
  RVersionInformation v = TVersionInformation::GetProgramVersionInformation();
  // When there is no dot, find gives npos, and substr(0, npos) keeps the whole internal name.
  return v.InternalName.substr(0, v.InternalName.find('.'));
}

// A host without version information has empty product and program parts: they add no empty
// folder name, so no path here holds "//" or ends in "/".
std::string withPart(std::string path, const std::string& part) {
  return part.empty() ? path : path + "/" + part;
}

}  // namespace

std::string TSpecialFolder::WindowsFolder() { return folder(FolderId::Windows); }
std::string TSpecialFolder::SystemFolder() { return folder(FolderId::System); }
std::string TSpecialFolder::ProgramFilesFolder() { return folder(FolderId::ProgramFiles); }
std::string TSpecialFolder::CommonFilesFolder() { return folder(FolderId::CommonFiles); }
std::string TSpecialFolder::PersonalFolder() { return folder(FolderId::Personal); }
std::string TSpecialFolder::CommonDocumentsFolder() { return folder(FolderId::CommonDocuments); }
std::string TSpecialFolder::AppDataFolder() { return folder(FolderId::AppData); }
std::string TSpecialFolder::LocalAppDataFolder() { return folder(FolderId::LocalAppData); }
std::string TSpecialFolder::CommonAppDataFolder() { return folder(FolderId::CommonAppData); }
std::string TSpecialFolder::TempFolder() { return folder(FolderId::Temp); }
std::string TSpecialFolder::ExeFolder() { return folder(FolderId::Exe); }

std::string TSpecialFolder::MakerFolder(const std::string& base) { return created(base + "/Nelvoran"); }

std::string TSpecialFolder::ProductFolder(const std::string& base) {
  return created(withPart(base + "/Nelvoran", productPart()));
}

std::string TSpecialFolder::ProgramDataFolder(const std::string& base) {
  return created(withPart(withPart(base + "/Nelvoran", productPart()), programPart()));
}

std::string TSpecialFolder::LatestFile(const std::vector<std::string>& files) {
  std::string best;
  timespec bestTime{};
  for (const std::string& f : files) {
    struct stat st {};
    // A file that cannot be stat'ed is skipped instead of failing the search. The name is
    // converted to UTF-8 only for the system call.
    if (::stat(text::ansiToUtf8(f).c_str(), &st) != 0) continue;
    const timespec t = st.st_mtim;
    // best.empty() takes the first existing file whatever its time. After that, only a strictly
    // newer second or nanosecond replaces it, so among equal times the earlier file in the list
    // wins.
    if (best.empty() || t.tv_sec > bestTime.tv_sec || (t.tv_sec == bestTime.tv_sec && t.tv_nsec > bestTime.tv_nsec)) {
      best = f;
      bestTime = t;
    }
  }
  return best;
}

}  // namespace pendrel::support
