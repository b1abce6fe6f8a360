// Where the platform's well-known folders lie on Linux (XDG and FHS places). Each can be set by
// PENDREL_FOLDER_<NAME>; PENDREL_FOLDER_ROOT, when set, puts every default below one directory
// (tests use it). Paths are UTF-8, without a trailing "/".
#pragma once

#include <optional>
#include <string>

#include "pendrel/com.h"

namespace pendrel {

enum class FolderId {
  Windows,          // /usr                      PENDREL_FOLDER_WINDOWS
  System,           // /usr/lib                  PENDREL_FOLDER_SYSTEM
  ProgramFiles,     // /opt                      PENDREL_FOLDER_PROGRAMFILES
  CommonFiles,      // /opt/common               PENDREL_FOLDER_COMMONFILES
  Personal,         // the XDG documents folder  PENDREL_FOLDER_PERSONAL
  CommonDocuments,  // /srv                      PENDREL_FOLDER_COMMONDOCUMENTS
  AppData,          // $XDG_CONFIG_HOME          PENDREL_FOLDER_APPDATA
  LocalAppData,     // $XDG_DATA_HOME            PENDREL_FOLDER_LOCALAPPDATA
  CommonAppData,    // /var/lib                  PENDREL_FOLDER_COMMONAPPDATA
  Temp,             // $TMPDIR or /tmp           PENDREL_FOLDER_TEMP
  Exe,              // the folder of /proc/self/exe (never under the root)
};

// The folder, or nothing when it cannot be determined (no home folder, for instance).
PENDREL_API std::optional<std::string> folderPath(FolderId id);

// The environment variable that overrides a folder ("PENDREL_FOLDER_PERSONAL").
PENDREL_API std::string folderVariable(FolderId id);

}  // namespace pendrel
