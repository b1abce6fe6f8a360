/*
 * Resolves the library's well-known folders to directories. A variable named by folderVariable
 * overrides everything. Otherwise defaultPath picks a directory based on XDG variables or HOME, or
 * a fixed Unix path, and PENDREL_FOLDER_ROOT, when set, is put in front of every default except
 * the program's own directory. Results carry no trailing slash, and an id whose default needs HOME
 * yields nullopt when HOME is unset.
 */
#include "pendrel/folders.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>

namespace pendrel {
namespace {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  // An empty variable counts as unset.
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

std::string withoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::optional<std::string> home() { return env("HOME"); }

// XDG_DOCUMENTS_DIR from the environment or the user's user-dirs.dirs, else ~/Documents.
std::optional<std::string> documents() {
  if (auto d = env("XDG_DOCUMENTS_DIR")) return d;
  auto h = home();
  if (!h) return std::nullopt;
  std::string config = env("XDG_CONFIG_HOME").value_or(*h + "/.config");
  std::ifstream dirs(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(dirs, line)) {
    const std::string key = "XDG_DOCUMENTS_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    // Lines look like XDG_DOCUMENTS_DIR="$HOME/Docs". The quotes are dropped and a leading $HOME
    // is replaced, giving /home/u/Docs when HOME is /home/u.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) value = *h + value.substr(5);
    if (!value.empty()) return value;
  }
  return *h + "/Documents";
}

std::optional<std::string> defaultPath(FolderId id) {
  switch (id) {
    case FolderId::Windows: return "/usr";
    case FolderId::System: return "/usr/lib";
    case FolderId::ProgramFiles: return "/opt";
    case FolderId::CommonFiles: return "/opt/common";
    case FolderId::Personal: return documents();
    case FolderId::CommonDocuments: return "/srv";
    case FolderId::AppData: {
      if (auto c = env("XDG_CONFIG_HOME")) return c;
      if (auto h = home()) return *h + "/.config";
      return std::nullopt;
    }
    case FolderId::LocalAppData: {
      if (auto d = env("XDG_DATA_HOME")) return d;
      if (auto h = home()) return *h + "/.local/share";
      return std::nullopt;
    }
    case FolderId::CommonAppData: return "/var/lib";
    case FolderId::Temp: return env("TMPDIR").value_or("/tmp");
    case FolderId::Exe: {
      char buf[PATH_MAX];
      // readlink writes no terminating NUL, so the string is built from the length it returns. The
      // directory part of /usr/bin/app is /usr/bin, and that of /app is /.
      ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
      if (n <= 0) return std::nullopt;
      std::string exe(buf, static_cast<std::size_t>(n));
      auto slash = exe.rfind('/');
      return slash == 0 ? std::string("/") : exe.substr(0, slash);
    }
  }
  return std::nullopt;
}

}  // namespace

std::string folderVariable(FolderId id) {
  // Indexed by the FolderId value, so this order must match the enum.
  static const char* kNames[] = {"WINDOWS",  "SYSTEM",       "PROGRAMFILES",  "COMMONFILES", "PERSONAL", "COMMONDOCUMENTS",
                                 "APPDATA", "LOCALAPPDATA", "COMMONAPPDATA", "TEMP",        "EXE"};
  return std::string("PENDREL_FOLDER_") + kNames[static_cast<int>(id)];
}

std::optional<std::string> folderPath(FolderId id) {
  if (auto overridden = env(folderVariable(id).c_str())) return withoutTrailingSlash(*overridden);
  auto path = defaultPath(id);
  if (!path) return std::nullopt;
  if (id != FolderId::Exe)
    if (auto root = env("PENDREL_FOLDER_ROOT")) return withoutTrailingSlash(withoutTrailingSlash(*root) + *path);
  return withoutTrailingSlash(*path);
}

}  // namespace pendrel
