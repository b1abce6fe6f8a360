/*
 * Locates the two hive files and opens one shared connection per file, cached by file path. It
 * also holds the key-path rules: splitting, joining, case folding and size limits. Roots are
 * mapped to hive-relative locations: classes-root reads try the user's hive before the machine's,
 * and writes go to one side picked by a process-wide flag that ClassesRootToUser sets while it
 * lives. WriteBatch keeps a per-thread chain of batches; each hive that joins one stays locked,
 * inside an open transaction, until commit or destruction.
 */
#include "hive.h"

#include "schema.h"

#include <unicode/utf8.h>
#include <unistd.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>

#include "../icu_library.h"

namespace pendrel::registry {
namespace {

// This flag is shared by the whole process, not kept per thread: while any ClassesRootToUser
// lives, classes-root writes from every thread go to the user's hive.
std::atomic<bool> gClassesToUser{false};

std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  // An unset variable and an empty one both give the fallback.
  return v && *v ? std::string(v) : fallback;
}

// Creates a folder and its parents; errors show later when the file cannot be opened.
void makeFolders(const std::string& dir) {
  // Calls mkdir on each prefix that ends before a slash, and on the whole path: "/a/b" makes "/a",
  // then "/a/b". An existing folder simply fails, and that failure is ignored.
  for (std::size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') ::mkdir(dir.substr(0, i).c_str(), 0755);
  }
}

std::string folderOf(const std::string& file) {
  auto slash = file.rfind('/');
  // A bare file name lies in the current folder.
  return slash == std::string::npos ? "." : file.substr(0, slash);
}

}  // namespace

std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Backslashes separate levels, and empty pieces are skipped: "\a\\b\" gives {"a", "b"}.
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
  // A count larger than the number of levels joins them all.
  for (std::size_t i = 0; i < count && i < levels.size(); ++i) {
    if (i) out += '\\';
    out += levels[i];
  }
  return out;
}

namespace {

// Appends the full case folding of well-formed UTF-8 that is not all ASCII, through ICU.
void foldWithIcu(std::string_view run, std::string& out) {
  const char* why = "";
  const icu_library::Common* icu = icu_library::common(&why);
  if (!icu) throw RegistryError(kBadDatabase, std::string("Registry names cannot be compared without ICU: ") + why);
  // UTF-16 needs at most one unit per byte; folding at most triples it; UTF-8 needs at most
  // three bytes per unit.
  const auto length = static_cast<int32_t>(run.size());
  std::u16string units(run.size(), u'\0'), folded(3 * run.size(), u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t unitCount = 0;
  icu->fromUtf8(reinterpret_cast<UChar*>(units.data()), length, &unitCount, run.data(), length, &status);
  // An ICU call does nothing once status holds a failure, so the single check after toUtf8 covers
  // all three conversions.
  const int32_t foldedCount = icu->foldCase(reinterpret_cast<UChar*>(folded.data()), 3 * length,
                                            reinterpret_cast<const UChar*>(units.data()), unitCount,
                                            U_FOLD_CASE_DEFAULT, &status);
  const std::size_t start = out.size();
  // The output is grown for the worst case first, then cut back to the bytes actually written.
  out.resize(start + 3 * static_cast<std::size_t>(foldedCount));
  int32_t bytes = 0;
  icu->toUtf8(out.data() + start, 3 * foldedCount, &bytes, reinterpret_cast<const UChar*>(folded.data()),
              foldedCount, &status);
  if (U_FAILURE(status)) throw RegistryError(kInvalidParameter, "A registry name cannot be case-folded.");
  out.resize(start + static_cast<std::size_t>(bytes));
}

}  // namespace

// ASCII folds here, letter by letter (case folding maps each character on its own, and maps
// no ASCII character but A-Z); only runs of other characters go to ICU, so the usual names
// never load it.
std::string fold(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(utf8.size());
  std::size_t runStart = 0;  // of the pending characters beyond ASCII
  auto foldRun = [&](int32_t to) {
    if (static_cast<std::size_t>(to) > runStart) foldWithIcu(utf8.substr(runStart, to - runStart), out);
  };
  for (int32_t i = 0; i < length;) {
    const int32_t at = i;
    if (s[i] < 0x80) {
      // An ASCII byte ends the pending run, which is folded before it so the output keeps the
      // input's order.
      foldRun(at);
      const char c = utf8[static_cast<std::size_t>(i++)];
      out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      runStart = static_cast<std::size_t>(i);
      continue;
    }
    UChar32 c;
    // U8_NEXT moves i past one character, or past malformed bytes with c negative. A valid
    // non-ASCII character just extends the pending run.
    U8_NEXT(s, i, length, c);
    if (c < 0) {  // not UTF-8: the bytes stand for themselves
      foldRun(at);
      out.append(utf8.data() + at, static_cast<std::size_t>(i - at));
      runStart = static_cast<std::size_t>(i);
    }
  }
  // Flushes a run that reaches the end of the name.
  foldRun(length);
  return out;
}

void checkKeyPath(std::string_view path) {
  const auto levels = splitPath(path);
  if (levels.size() > kMaxKeyDepth)
    throw RegistryError(kInvalidParameter, "The registry key path has " + std::to_string(levels.size()) +
                                               " levels; at most " + std::to_string(kMaxKeyDepth) + " are allowed.");
  for (const std::string& level : levels) {
    std::size_t characters = 0;
    // Only bytes that are not UTF-8 continuation bytes (10xxxxxx) are counted, so "é" (two bytes)
    // counts as one character.
    for (unsigned char c : level) characters += (c & 0xC0) != 0x80;
    if (characters > kMaxKeyNameLength)
      throw RegistryError(kInvalidParameter, "The registry key name \"" + level.substr(0, 40) + "...\" has " +
                                                 std::to_string(characters) + " characters; at most " +
                                                 std::to_string(kMaxKeyNameLength) + " are allowed.");
  }
}

namespace {
// The innermost live batch of this thread; each WriteBatch keeps the one it hides in previous_.
thread_local WriteBatch* tBatch = nullptr;
}

WriteBatch::WriteBatch() : previous_(tBatch) { tBatch = this; }

WriteBatch::~WriteBatch() {
  // Restores the outer batch before the entries go, so a write during unwinding does not join this
  // batch.
  tBatch = previous_;
  while (!entries_.empty()) entries_.pop_back();  // the latest first: roll back, then unlock
}

void WriteBatch::commit() {
  // Commits in the order the hives joined; clear() then destroys the entries, ending each
  // transaction and releasing each hive lock.
  for (Entry& e : entries_) e.transaction->commit();
  entries_.clear();
  tBatch = previous_;
}

void WriteBatch::join(Hive& hive) {
  WriteBatch* batch = tBatch;
  // With no batch on this thread, a write runs on its own.
  if (!batch) return;
  // A hive joins a batch at most once; its later writes nest inside the transaction it already
  // has.
  for (const Entry& e : batch->entries_)
    if (e.hive == &hive) return;
  // Members are destroyed in reverse order, so an entry's transaction ends before its hive lock is
  // released.
  Entry e{&hive, std::unique_lock(hive.mutex()), nullptr};
  e.transaction = std::make_unique<sql::Transaction>(hive.db());
  batch->entries_.push_back(std::move(e));
}

Hive::Hive(const std::string& path, bool writable) : db_(path, !writable) { ensureSchema(db_); }

void Hive::requireWritable() const {
  if (db_.readOnly())
    throw RegistryError(kAccessDenied, "Access to the registry store " + db_.path() + " is denied.");
}

std::string hiveFile(HiveId id) {
  // PENDREL_REGISTRY_DIR, when set and non-empty, holds both files.
  if (const char* dir = std::getenv("PENDREL_REGISTRY_DIR"); dir && *dir)
    return std::string(dir) + (id == HiveId::User ? "/user.db" : "/machine.db");
  if (id == HiveId::Machine) return "/var/lib/pendrel/machine.db";
  // The user's file sits under XDG_CONFIG_HOME, else under HOME/.config, else under /tmp/.config.
  std::string config = envOr("XDG_CONFIG_HOME", envOr("HOME", "/tmp") + "/.config");
  return config + "/pendrel/user.db";
}

Hive* hiveFor(HiveId id, bool forWriting) {
  static std::mutex cacheMutex;
  static std::map<std::string, std::unique_ptr<Hive>> cache;
  // The file name is worked out on every call, so a change in the environment picks up another
  // cached connection.
  std::string file = hiveFile(id);
  std::lock_guard lock(cacheMutex);
  auto it = cache.find(file);
  // Writability is fixed when a file is first opened; later callers get that same connection, and
  // requireWritable refuses writes on a read-only one.
  if (it != cache.end()) return it->second.get();

  bool exists = ::access(file.c_str(), F_OK) == 0;
  bool writable;
  if (exists) {
    // An existing file counts as writable only when both the file and its folder are writable.
    writable = ::access(file.c_str(), W_OK) == 0 && ::access(folderOf(file).c_str(), W_OK) == 0;
  } else {
    makeFolders(folderOf(file));
    writable = ::access(folderOf(file).c_str(), W_OK) == 0;
  }
  // A missing file whose folder cannot be written gives nullptr to readers, who treat the hive as
  // empty; writers get kAccessDenied.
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
      // Software\Classes adds two levels that callers of the classes root do not see; the user's
      // side is listed first, so it is read first.
      return {{HiveId::User, inner, 2}, {HiveId::Machine, inner, 2}};
    }
  }
  return {};
}

Location writeLocation(Root root, std::string_view path) {
  if (root != Root::ClassesRoot) return readLocations(root, path).front();
  // Classes-root writes go to exactly one side; other roots map to their single hive.
  return {gClassesToUser ? HiveId::User : HiveId::Machine, "Software\\Classes\\" + std::string(path), 2};
}

// Gives the root that names the written side, so a caller can reach its Software\Classes keys
// directly without the merged view.
Root classesRootWriteSide() { return gClassesToUser ? Root::CurrentUser : Root::LocalMachine; }

// exchange keeps the earlier flag, so nested guards restore it in reverse order.
ClassesRootToUser::ClassesRootToUser() : previous_(gClassesToUser.exchange(true)) {}
ClassesRootToUser::~ClassesRootToUser() { gClassesToUser = previous_; }

}  // namespace pendrel::registry
