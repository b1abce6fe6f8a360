#include "pendrel/shell.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "pendrel/shared_library.h"

extern char** environ;

namespace pendrel {
namespace {

// GIO, opened on the first document or address opened: at load time it would cost every host
// GLib's type system and its libraries. Without it documents have no application (31) and
// executable files count as programs only without an extension.
struct Gio {
  SharedLibrary library{"libgio-2.0.so.0"};
  decltype(&::g_free) free = library.symbol("g_free");
  decltype(&::g_error_free) errorFree = library.symbol("g_error_free");
  decltype(&::g_object_unref) objectUnref = library.symbol("g_object_unref");
  decltype(&::g_find_program_in_path) findProgramInPath = library.symbol("g_find_program_in_path");
  decltype(&::g_content_type_guess) contentTypeGuess = library.symbol("g_content_type_guess");
  decltype(&::g_content_type_is_a) contentTypeIsA = library.symbol("g_content_type_is_a");
  decltype(&::g_app_info_launch_default_for_uri) launchDefaultForUri =
      library.symbol("g_app_info_launch_default_for_uri");
  decltype(&::g_app_info_get_default_for_type) defaultForType = library.symbol("g_app_info_get_default_for_type");
  decltype(&::g_app_info_get_executable) executable = library.symbol("g_app_info_get_executable");
  decltype(&::g_file_new_for_path) fileForPath = library.symbol("g_file_new_for_path");
  decltype(&::g_file_get_uri) fileUri = library.symbol("g_file_get_uri");
};

const Gio* gio() {
  static Gio loaded;
  return loaded.library.usable() ? &loaded : nullptr;
}

// Text GLib allocated, freed with its g_free.
struct GFreeDeleter {
  void operator()(char* p) const { gio()->free(p); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

struct GObjectDeleter {
  void operator()(void* p) const { gio()->objectUnref(p); }
};

constexpr int kSuccess = 42;  // any value above 32 means success

int shellNumber(int error) {
  switch (error) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES: case EPERM: return 5;
    case ENOEXEC: return 11;
    case ENOMEM: case EAGAIN: return 0;
    default: return error > 0 && error <= 32 ? error : 31;
  }
}

bool isAddress(const std::string& s) {
  auto colon = s.find(':');
  if (colon == std::string::npos || colon < 2) return false;
  for (std::size_t i = 0; i < colon; ++i)
    if (!std::isalpha(static_cast<unsigned char>(s[i])) && s[i] != '+' && s[i] != '-' && s[i] != '.') return false;
  return true;
}

bool isRunnableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A bare program name is looked for in PATH only; an empty entry is not the current folder.
std::optional<std::string> searchPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && isRunnableFile(dir + "/" + name)) return dir + "/" + name;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

// Whether an executable file is a program to run rather than a document to open: one without
// an extension, or one whose extension names a kind of program. An executable "notes.txt" is
// a document, whatever its first line says.
bool isProgramFile(const std::string& path) {
  const std::string base = path.substr(path.rfind('/') + 1);
  const auto dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return true;
  const Gio* g = gio();
  if (!g) return false;
  GText type(g->contentTypeGuess(base.c_str(), nullptr, 0, nullptr));
  if (!type) return false;
  for (const char* program : {"application/x-executable", "application/x-pie-executable", "application/x-shellscript"})
    if (g->contentTypeIsA(type.get(), program)) return true;
  return false;
}

// In the launched program: every descriptor above 2 closes at exec (the error pipe, already
// close-on-exec, stays usable until then).
void closeDescriptorsAtExec() {
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  struct rlimit limit {};
  rlim_t top = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY ? limit.rlim_cur : 65536;
  if (top > 1048576) top = 1048576;
  for (rlim_t fd = 3; fd < top; ++fd) ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
}

// In the launched program: the signal state of a fresh process, not the host's.
void resetSignals() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);  // SIGKILL and SIGSTOP refuse, harmlessly
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Starts the program detached (a grandchild, so no zombie is left to the host) and reports
// whether exec succeeded, through a close-on-exec pipe.
int spawnDetached(const std::string& program, const std::vector<std::string>& args, const std::string& directory) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return 0;
  pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return 0;
  }
  if (child == 0) {  // only async-signal-safe calls from here on
    ::close(fds[0]);
    ::setsid();
    if (::fork() != 0) ::_exit(0);
    resetSignals();
    closeDescriptorsAtExec();
    int error = 0;
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) error = errno == ENOENT ? ENOTDIR : errno;
    if (!error) {
      ::execve(program.c_str(), argv.data(), environ);
      error = errno;
    }
    ssize_t ignored = ::write(fds[1], &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }
  ::close(fds[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t n;
  while ((n = ::read(fds[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  ::close(fds[0]);
  return n == static_cast<ssize_t>(sizeof error) ? shellNumber(error) : kSuccess;
}

int openWithDesktop(const std::string& uri) {
  const Gio* g = gio();
  if (!g) return 31;
  GError* error = nullptr;
  gboolean ok = g->launchDefaultForUri(uri.c_str(), nullptr, &error);
  if (error) g->errorFree(error);
  return ok ? kSuccess : 31;
}

// A relative path taken in `directory`; an absolute one, or any with no directory, as it is.
std::string inFolder(const std::string& path, const std::string& directory) {
  return path[0] != '/' && !directory.empty() ? directory + "/" + path : path;
}

// 0 when the path exists; else the shell's number: 3 when its folder is missing, 2 otherwise.
int missing(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return 0;
  const std::string parent = path.substr(0, path.rfind('/'));
  return !parent.empty() && path.find('/') != std::string::npos && ::access(parent.c_str(), F_OK) != 0 ? 3 : 2;
}

int openPathWithDesktop(const std::string& path) {
  const Gio* g = gio();
  if (!g) return 31;
  std::unique_ptr<GFile, GObjectDeleter> gfile(g->fileForPath(path.c_str()));
  GText uri(g->fileUri(gfile.get()));
  return openWithDesktop(uri.get());
}

}  // namespace

std::vector<std::string> splitParameters(const std::string& parameters) {
  std::vector<std::string> out;
  std::string current;
  bool inQuotes = false, started = false;
  for (char c : parameters) {
    if (c == '"') {
      inQuotes = !inQuotes;
      started = true;
    } else if ((c == ' ' || c == '\t') && !inQuotes) {
      if (started) out.push_back(current);
      current.clear();
      started = false;
    } else {
      current += c;
      started = true;
    }
  }
  if (started) out.push_back(current);
  return out;
}

int shellOpen(const std::string& file, const std::string& parameters, const std::string& directory) {
  return shellOpen(file, splitParameters(parameters), directory);
}

int shellOpen(const std::string& file, const std::vector<std::string>& arguments, const std::string& directory) {
  if (file.empty()) return 2;
  if (isAddress(file)) return openWithDesktop(file);
  std::string path = file;
  bool documentOnly = false;
  if (path.find('/') == std::string::npos) {
    // A bare name is a program on PATH, or else a document in the working folder; a program
    // in the working folder is not run by its bare name.
    if (auto found = searchPath(path)) {
      path = *found;
    } else {
      path = inFolder(path, directory.empty() ? "." : directory);
      if (::access(path.c_str(), F_OK) != 0) return 2;
      documentOnly = true;
    }
  } else {
    path = inFolder(path, directory);
  }
  if (const int failure = missing(path)) return failure;
  if (isRunnableFile(path) && isProgramFile(path)) {
    if (documentOnly) return 2;
    return spawnDetached(path, arguments, directory);
  }
  return openPathWithDesktop(path);
}

int shellOpenDocument(const std::string& target, const std::string& directory) {
  if (target.empty()) return 2;
  if (isAddress(target)) return openWithDesktop(target);
  const std::string path = inFolder(target, directory);
  if (const int failure = missing(path)) return failure;
  return openPathWithDesktop(path);
}

std::optional<std::string> programForFile(const std::string& path) {
  const Gio* g = gio();
  if (!g) return std::nullopt;
  GText type(g->contentTypeGuess(path.c_str(), nullptr, 0, nullptr));
  if (!type) return std::nullopt;
  std::unique_ptr<GAppInfo, GObjectDeleter> app(g->defaultForType(type.get(), FALSE));
  if (!app) return std::nullopt;
  const char* executable = g->executable(app.get());
  if (!executable || !*executable) return std::nullopt;
  GText full(g->findProgramInPath(executable));
  if (!full) return std::nullopt;
  return std::string(full.get());
}

}  // namespace pendrel
