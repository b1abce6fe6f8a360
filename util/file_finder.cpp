#include "util/file_finder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <unordered_map>
#include <vector>

#include "pendrel/text.h"
#include "util/folder_search.h"
#include "util/folder_tokens.h"
#include "util/name_case.h"
#include "util/path_expansion.h"
#include "util/path_text.h"

namespace pendrel::util {
namespace {

struct Candidate {
  std::string name;
  std::optional<EntryKind> seen;  // what the search saw on disk; nothing for names taken as written
};

// The names collected from all entries of a search text. A name joins only when the list does
// not hold it already, letter case ignored; but two entries that one search saw as different
// names on disk are different files and are both kept.
class CandidateList {
 public:
  void add(std::string name, std::optional<EntryKind> seen) {
    std::vector<std::size_t>& same = byFoldedName_[foldedName(name)];
    for (std::size_t i : same) {
      const Candidate& held = items_[i];
      if (held.name == name || !held.seen || !seen) return;
    }
    same.push_back(items_.size());
    items_.push_back({std::move(name), seen});
  }
  std::vector<Candidate>& items() { return items_; }

 private:
  std::vector<Candidate> items_;
  std::unordered_map<std::string, std::vector<std::size_t>> byFoldedName_;
};

void collect(const std::string& entry, int flags, CandidateList& list) {
  const std::size_t sep = lastSeparator(entry);
  const std::size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
  const std::string_view namePart = std::string_view(entry).substr(nameStart);
  if (!(flags & kFindRecurse) && !WildcardPattern::hasWildcards(namePart)) {
    list.add(entry, std::nullopt);  // taken as written, without looking at the disk
    return;
  }
  if (isForeignPath(entry)) return;  // no such drive or share here
  SearchRequest request{entry.substr(0, nameStart), WildcardPattern(namePart), (flags & kFindDirectory) != 0,
                        (flags & kFindRecurse) != 0};
  searchFolders(request, [&](std::string&& path, EntryKind kind) { list.add(std::move(path), kind); });
}

std::optional<struct stat> statOf(const std::string& name) {
  struct stat st {};
  if (name.empty() || isForeignPath(name) || ::stat(name.c_str(), &st) != 0) return std::nullopt;
  return st;
}

bool isFolder(const std::string& name) {
  const auto st = statOf(name);
  return st && S_ISDIR(st->st_mode);
}

bool exists(const Candidate& c, bool directory, bool writeable) {
  if (c.seen && (directory || !writeable)) return *c.seen == (directory ? EntryKind::Folder : EntryKind::File);
  const auto st = statOf(c.name);
  if (!st) return false;
  if (directory) return S_ISDIR(st->st_mode);
  return !S_ISDIR(st->st_mode) && (!writeable || ::faccessat(AT_FDCWD, c.name.c_str(), W_OK, AT_EACCESS) == 0);
}

// The folder up to the last separator, without it; the root stays "/"; "" when there is none.
std::string parentOf(const std::string& path) {
  const std::size_t sep = lastSeparator(path);
  if (sep == std::string::npos) return {};
  if (sep == 0 && path[0] == '/') return "/";
  return path.substr(0, sep);
}

std::string withoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && isSeparator(path.back())) path.pop_back();
  return path;
}

// Can the calling user create files in the folder? The test makes, reads back and removes a
// temporary file, so it answers for this user, with this folder's permissions and mount.
bool canWriteIn(const std::string& folder) {
  if (folder.empty() || isForeignPath(folder)) return false;
  std::string probe = folder + (folder.back() == '/' ? "" : "/") + "$WCXXXXXX.tmp";
  const int fd = ::mkstemps(probe.data(), 4);
  if (fd < 0) return false;
  ::close(fd);
  const int reader = ::open(probe.c_str(), O_RDONLY | O_CLOEXEC);
  const bool readable = reader >= 0;
  if (readable) ::close(reader);
  const bool removed = ::unlink(probe.c_str()) == 0;
  return readable && removed;
}

// Keeps the names for which `keep` holds, asking from the last name to the first.
template <class Keep>
void keepWhere(std::vector<Candidate>& items, Keep keep) {
  std::vector<bool> kept(items.size());
  for (std::size_t i = items.size(); i-- > 0;) kept[i] = keep(items[i]);
  std::size_t out = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!kept[i]) continue;
    if (out != i) items[out] = std::move(items[i]);
    ++out;
  }
  items.resize(out);
}

void filterWriteable(std::vector<Candidate>& items, bool directory, bool forcePath) {
  // The last folder tested and its answer: names in one folder cost one test. Folders are told
  // apart by their exact names, since two names that differ in case are two folders here.
  std::optional<std::string> lastFolder;
  bool lastAnswer = false;
  keepWhere(items, [&](const Candidate& c) {
    std::string folder = withoutTrailingSeparators(directory ? c.name : parentOf(c.name));
    if (forcePath)
      while (!folder.empty() && !isFolder(folder)) folder = parentOf(folder);  // ends when no separator is left
    if (folder != lastFolder) {
      lastFolder = folder;
      lastAnswer = canWriteIn(folder);
    }
    return lastAnswer;
  });
}

// The index of the newest file; folders have no time and lose to any file; the earliest wins
// among equals.
std::size_t latestOf(const std::vector<Candidate>& items) {
  std::size_t best = 0;
  std::optional<timespec> bestTime;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto st = statOf(items[i].name);
    if (!st || S_ISDIR(st->st_mode)) continue;
    const timespec t = st->st_mtim;
    if (!bestTime || t.tv_sec > bestTime->tv_sec || (t.tv_sec == bestTime->tv_sec && t.tv_nsec > bestTime->tv_nsec)) {
      best = i;
      bestTime = t;
    }
  }
  return best;
}

}  // namespace

std::string findFiles(std::string_view searchText, int flags) {
  if (flags & (kFindLatest | kFindRecurse)) flags |= kFindExists;
  if (flags & kFindForcePath) flags |= kFindWriteable;
  const bool directory = flags & kFindDirectory;

  CandidateList list;
  std::size_t start = 0;
  while (start <= searchText.size()) {
    std::size_t bar = searchText.find('|', start);
    if (bar == std::string_view::npos) bar = searchText.size();
    const std::string entry = text::trim(searchText.substr(start, bar - start));
    start = bar + 1;
    if (entry.empty()) continue;
    const std::string path = isAbsoluteEntry(entry) ? entry : expandEntry(entry);
    if (!path.empty()) collect(nativePath(path), flags, list);
  }

  std::vector<Candidate>& items = list.items();
  if (flags & kFindExists)
    keepWhere(items, [&](const Candidate& c) { return exists(c, directory, flags & kFindWriteable); });
  if (flags & kFindWriteable) filterWriteable(items, directory, flags & kFindForcePath);
  if (!items.empty() && (flags & (kFindLatest | kFindFirst))) {
    const std::size_t chosen = (flags & kFindLatest) ? latestOf(items) : 0;
    items = {std::move(items[chosen])};
  }
  if (flags & kFindForcePath)
    for (const Candidate& c : items) {
      std::error_code ignored;  // a folder that cannot be made shows when the name is used
      std::filesystem::create_directories(directory ? c.name : parentOf(c.name), ignored);
    }

  std::string result;
  for (const Candidate& c : items) {
    if (!result.empty()) result += '|';
    result += c.name;
  }
  return result;
}

std::string makeRelative(std::string_view name) {
  if (isForeignPath(name)) return std::string(name);
  const std::string native = nativePath(name);
  const std::string foldedNative = foldedName(native);
  // The root tokens stand for "/", which begins every absolute name here; they are not used, so
  // a name outside the known folders comes back unchanged.
  for (std::size_t i = 0; i < kFolderTokenCount && !isRootToken(i); ++i) {
    const std::string folder = folderOfToken(i);
    if (folder.empty() || foldedNative.size() < folder.size() ||
        foldedNative.compare(0, folder.size(), foldedName(folder)) != 0)
      continue;
    std::string rest = native.substr(folder.size());
    for (char& c : rest)
      if (c == '/') c = '\\';
    return folderToken(i) + rest;
  }
  return std::string(name);
}

}  // namespace pendrel::util
