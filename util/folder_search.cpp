#include "util/folder_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace pendrel::util {
namespace {

struct Entry {
  std::string name;
  bool folder;
};

// RAII for an open directory stream.
struct DirStream {
  DIR* dir = nullptr;
  explicit DirStream(DIR* d) : dir(d) {}
  ~DirStream() {
    if (dir) ::closedir(dir);
  }
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;
};

using FolderId = std::pair<dev_t, ino_t>;

// The visible entries of a folder in name order, or nothing when the folder cannot be read or
// was entered before (by its device and inode, so a link back to it is not followed again).
std::vector<Entry> readFolder(const std::string& path, std::set<FolderId>& entered) {
  const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {};
  DirStream stream(::fdopendir(fd));
  if (!stream.dir) {
    ::close(fd);
    return {};
  }
  struct stat self {};
  if (::fstat(fd, &self) != 0 || !entered.emplace(self.st_dev, self.st_ino).second) return {};

  std::vector<Entry> entries;
  while (const dirent* d = ::readdir(stream.dir)) {
    if (d->d_name[0] == '.') continue;  // hidden, and "." and ".."
    bool folder = d->d_type == DT_DIR;
    if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
      // A link counts as what it points to; a link to nothing is not there.
      struct stat target {};
      if (::fstatat(fd, d->d_name, &target, 0) != 0) continue;
      folder = S_ISDIR(target.st_mode);
    }
    entries.push_back({d->d_name, folder});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

std::string withSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

void searchFolders(const SearchRequest& request, const std::function<void(std::string&&, EntryKind)>& found) {
  std::set<FolderId> entered;
  // Depth first, in name order: a folder's own matches, then each sub-folder in turn with
  // everything below it. The stack holds the folders still to visit, next on top.
  std::vector<std::string> pending{withSlash(request.folder)};
  while (!pending.empty()) {
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    const std::vector<Entry> entries = readFolder(folder, entered);
    for (const Entry& e : entries)
      if ((!e.folder || request.withFolders) && request.pattern.matches(e.name))
        found(folder + e.name, e.folder ? EntryKind::Folder : EntryKind::File);
    if (!request.recurse) continue;
    for (auto e = entries.rbegin(); e != entries.rend(); ++e)
      if (e->folder) pending.push_back(folder + e->name + "/");
  }
}

}  // namespace pendrel::util
