#include "desktop/recent_list.h"

// Before GLib, whose TRUE and FALSE macros would clash with the runtime's constants.
#include "pendrel/folders.h"

#include <gio/gio.h>
#include <glib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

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

// Loads the list, adds the file's entry for the program, and writes the list back in one step
// (GLib writes a temporary file and renames it over the old one).
void addEntry(const std::string& path, const std::string& programFile, const std::string& programName,
              const char* fallbackMime) {
  const std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
  GError* error = nullptr;
  GText uri(g_filename_to_uri(absolute.c_str(), nullptr, &error));
  if (!uri) fail("Cannot name " + absolute + " in the recent list", error);

  const std::string file = recentListFile();
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::unique_ptr<GBookmarkFile, BookmarkDeleter> list(g_bookmark_file_new());
  if (!g_bookmark_file_load_from_file(list.get(), file.c_str(), &error)) {
    // A list that does not exist yet starts empty; a damaged one is not overwritten.
    if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) fail("Cannot read " + file, error);
    g_error_free(error);
    error = nullptr;
  }
  gboolean uncertain = FALSE;
  GText type(g_content_type_guess(absolute.c_str(), nullptr, 0, &uncertain));
  GText mime(type ? g_content_type_get_mime_type(type.get()) : nullptr);
  g_bookmark_file_set_mime_type(list.get(), uri.get(), mime ? mime.get() : fallbackMime);
  const std::string name = nameOf(programFile, programName);
  GText quoted(g_shell_quote(programFile.c_str()));
  const std::string exec = std::string(quoted.get()) + " %u";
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
