#include "hive.h"

#include <unicode/unistr.h>
#include <unistd.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>

namespace pendrel::registry {
namespace {

std::atomic<bool> gClassesToUser{false};

std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

// Creates a folder and its parents; errors show later when the file cannot be opened.
void makeFolders(const std::string& dir) {
  for (std::size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') ::mkdir(dir.substr(0, i).c_str(), 0755);
  }
}

std::string folderOf(const std::string& file) {
  auto slash = file.rfind('/');
  return slash == std::string::npos ? "." : file.substr(0, slash);
}

}  // namespace

std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\') {
      if (i > start) out.emplace_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

std::string joinPath(const std::vector<std::string>& levels, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count && i < levels.size(); ++i) {
    if (i) out += '\\';
    out += levels[i];
  }
  return out;
}

std::string fold(std::string_view utf8) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())))
      .foldCase()
      .toUTF8String(out);
  return out;
}

Hive::Hive(const std::string& path, bool writable) : db_(path, !writable) {}

void Hive::requireWritable() const {
  if (db_.readOnly())
    throw RegistryError(kAccessDenied, "Access to the registry store " + db_.path() + " is denied.");
}

std::string hiveFile(HiveId id) {
  if (const char* dir = std::getenv("PENDREL_REGISTRY_DIR"); dir && *dir)
    return std::string(dir) + (id == HiveId::User ? "/user.db" : "/machine.db");
  if (id == HiveId::Machine) return "/var/lib/pendrel/machine.db";
  std::string config = envOr("XDG_CONFIG_HOME", envOr("HOME", "/tmp") + "/.config");
  return config + "/pendrel/user.db";
}

Hive* hiveFor(HiveId id, bool forWriting) {
  static std::mutex cacheMutex;
  static std::map<std::string, std::unique_ptr<Hive>> cache;
  std::string file = hiveFile(id);
  std::lock_guard lock(cacheMutex);
  auto it = cache.find(file);
  if (it != cache.end()) return it->second.get();

  bool exists = ::access(file.c_str(), F_OK) == 0;
  bool writable;
  if (exists) {
    writable = ::access(file.c_str(), W_OK) == 0 && ::access(folderOf(file).c_str(), W_OK) == 0;
  } else {
    makeFolders(folderOf(file));
    writable = ::access(folderOf(file).c_str(), W_OK) == 0;
  }
  if (!exists && !writable) {
    if (forWriting)
      throw RegistryError(kAccessDenied, "Access to the registry store " + file + " is denied.");
    return nullptr;
  }
  auto hive = std::make_unique<Hive>(file, writable);
  Hive* raw = hive.get();
  cache[file] = std::move(hive);
  return raw;
}

std::vector<Location> readLocations(Root root, std::string_view path) {
  switch (root) {
    case Root::CurrentUser: return {{HiveId::User, std::string(path), 0}};
    case Root::LocalMachine: return {{HiveId::Machine, std::string(path), 0}};
    case Root::ClassesRoot: {
      std::string inner = "Software\\Classes\\" + std::string(path);
      return {{HiveId::User, inner, 2}, {HiveId::Machine, inner, 2}};
    }
  }
  return {};
}

Location writeLocation(Root root, std::string_view path) {
  if (root != Root::ClassesRoot) return readLocations(root, path).front();
  return {gClassesToUser ? HiveId::User : HiveId::Machine, "Software\\Classes\\" + std::string(path), 2};
}

ClassesRootToUser::ClassesRootToUser() : previous_(gClassesToUser.exchange(true)) {}
ClassesRootToUser::~ClassesRootToUser() { gClassesToUser = previous_; }

}  // namespace pendrel::registry
