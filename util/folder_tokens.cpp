#include "util/folder_tokens.h"

#include <stdexcept>

#include "pendrel/text.h"
#include "support/special_folders.h"
#include "support/version_information.h"

namespace pendrel::util {
namespace {

using support::TSpecialFolder;

// ORDER TOKENS: the order of the table is part of the contract (stored settings, the test
// dialog, and MakeRelative, which takes the first folder that fits).
constexpr const char* kTokens[kFolderTokenCount] = {
    "{$WW}\\",   "{$WS}\\",    "{$WPF}\\",  "{$WCF}\\",   "{$WT}\\",   "{$EXE}\\",  "{$DU}\\",   "{$DUS}\\",
    "{$ADU}\\",  "{$ADUL}\\",  "{$ADS}\\",  "{$DUA}\\",   "{$DUSA}\\", "{$ADUA}\\", "{$ADULA}\\", "{$ADSA}\\",
    "{$DUE}\\",  "{$DUSE}\\",  "{$ADUE}\\", "{$ADULE}\\", "{$ADSD}\\", "{$AWF}\\",  "{$AWFA}\\",
};

// The five bases the maker's folders are built on, in the order tokens 6 to 20 use them.
std::string makerBase(std::size_t i) {
  switch (i % 5) {
    case 0: return TSpecialFolder::PersonalFolder();
    case 1: return TSpecialFolder::CommonDocumentsFolder();
    case 2: return TSpecialFolder::AppDataFolder();
    case 3: return TSpecialFolder::LocalAppDataFolder();
    default: return TSpecialFolder::CommonAppDataFolder();
  }
}

std::string programPart() {
  const std::string internal = support::TVersionInformation::GetProgramVersionInformation().InternalName;
  return internal.substr(0, internal.find('.'));
}

// The folder in working text, without its trailing separator (except the root tokens).
std::string folderOf(std::size_t index) {
  switch (index) {
    case 0: return TSpecialFolder::WindowsFolder();
    case 1: return TSpecialFolder::SystemFolder();
    case 2: return TSpecialFolder::ProgramFilesFolder();
    case 3: return TSpecialFolder::CommonFilesFolder();
    case 4: return TSpecialFolder::TempFolder();
    case 5: return TSpecialFolder::ExeFolder();
    case 21: return "";
    case 22: return "/" + programPart();
    default: break;
  }
  const std::size_t i = index - 6;
  const std::string base = makerBase(i);
  if (i < 5) return TSpecialFolder::MakerFolder(base);
  if (i < 10) return TSpecialFolder::ProductFolder(base);
  return TSpecialFolder::ProgramDataFolder(base);
}

}  // namespace

void GetFolderTokens(std::vector<std::string>& list) { list.insert(list.end(), std::begin(kTokens), std::end(kTokens)); }

const char* folderToken(std::size_t index) {
  if (index >= kFolderTokenCount) throw std::out_of_range("no folder token at this index");
  return kTokens[index];
}

std::string folderOfToken(std::size_t index) {
  folderToken(index);
  std::string folder = text::ansiToUtf8(folderOf(index));
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace pendrel::util
