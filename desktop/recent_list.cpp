#include "desktop/recent_list.h"

// Before GLib, whose TRUE and FALSE macros would clash with the runtime's constants.
#include "pendrel/bounded_file.h"
#include "pendrel/folders.h"

#include <gio/gio.h>
#include <glib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "desktop/list_lock.h"

namespace pendrel::desktop {
namespace {

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

struct BookmarkDeleter {
  void operator()(GBookmarkFile* b) const { g_bookmark_file_free(b); }
};

[[noreturn]] void fail(const std::string& what, GError* error) {
  std::string message = what + (error ? std::string(": ") + error->message : std::string());
  if (error) g_error_free(error);
  throw std::runtime_error(message);
}

// The program's name for the list: what the host calls itself, else its file's name.
std::string nameOf(const std::string& programFile, const std::string& programName) {
  if (!programName.empty()) return programName;
  return std::filesystem::path(programFile).stem().string();
}

// Far beyond any real list (file managers keep a few hundred entries); it bounds what a damaged
// or hostile list can cost.
constexpr std::size_t kMaxListSize = std::size_t{32} << 20;

// Fills `list` from the file; a list that does not exist yet stays empty. Only an ordinary file
// is read: a pipe would block and a device such as /dev/zero never ends. A list that cannot be
// read is not overwritten.
void loadList(GBookmarkFile* list, const std::string& file) {
  const BoundedFile read = readBoundedFile(file, kMaxListSize);
  switch (read.status) {
    case FileReadStatus::Read: break;
    case FileReadStatus::CannotOpen:
      if (read.error == ENOENT) return;
      [[fallthrough]];
    case FileReadStatus::CannotRead: throw std::runtime_error("Cannot read " + file + ": " + std::strerror(read.error));
    case FileReadStatus::NotRegular: throw std::runtime_error("Cannot read " + file + ": it is not a regular file");
    case FileReadStatus::TooLarge: throw std::runtime_error("Cannot read " + file + ": it is larger than 32 MiB");
  }
  GError* error = nullptr;
  if (!g_bookmark_file_load_from_data(list, read.bytes.data(), read.bytes.size(), &error))
    fail("Cannot read " + file, error);
}

// Loads the list, adds the file's entry for the program, and writes the list back, all under
// the list's lock, so that another process adding at the same time neither loses this entry
// nor has its own lost (GLib writes a temporary file and renames it over the old one).
void addEntry(const std::string& path, const std::string& programFile, const std::string& programName,
              const char* fallbackMime) {
  const std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
  GError* error = nullptr;
  GText uri(g_filename_to_uri(absolute.c_str(), nullptr, &error));
  if (!uri) fail("Cannot name " + absolute + " in the recent list", error);

  gboolean uncertain = FALSE;
  GText type(g_content_type_guess(absolute.c_str(), nullptr, 0, &uncertain));
  GText mime(type ? g_content_type_get_mime_type(type.get()) : nullptr);
  const std::string name = nameOf(programFile, programName);
  GText quoted(g_shell_quote(programFile.c_str()));
  const std::string exec = std::string(quoted.get()) + " %u";

  const std::string file = recentListFile();
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  const ListLock lock(file);
  std::unique_ptr<GBookmarkFile, BookmarkDeleter> list(g_bookmark_file_new());
  loadList(list.get(), file);
  g_bookmark_file_set_mime_type(list.get(), uri.get(), mime ? mime.get() : fallbackMime);
  g_bookmark_file_add_application(list.get(), uri.get(), name.c_str(), exec.c_str());
  if (!g_bookmark_file_to_file(list.get(), file.c_str(), &error)) fail("Cannot write " + file, error);
}

}  // namespace

std::string recentListFile() {
  const auto folder = folderPath(FolderId::LocalAppData);
  if (!folder) throw std::runtime_error("There is no folder for the recent list (no home folder).");
  return *folder + "/recently-used.xbel";
}

void addRecentDocument(const std::string& document, const std::string& programFile) {
  if (document.empty()) return;
  addEntry(document, programFile, "", "application/octet-stream");
}

void addRecentProgram(const std::string& programFile, const std::string& programName) {
  if (programFile.empty()) return;
  addEntry(programFile, programFile, programName, "application/x-executable");
}

}  // namespace pendrel::desktop
