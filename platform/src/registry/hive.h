// The two hives of the store: where they live, their connections (one per process and file),
// and the key-path rules they share.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pendrel/registry.h"
#include "sqlite_db.h"

namespace pendrel::registry {

enum class HiveId { User, Machine };

// A path's levels; empty levels (from doubled or outer backslashes) are dropped.
std::vector<std::string> splitPath(std::string_view path);
std::string joinPath(const std::vector<std::string>& levels, std::size_t count);
// The case-folded form under which names are compared and stored. Bytes that are not UTF-8
// are kept as they are, so two different such names never fold to one.
std::string fold(std::string_view utf8);
// Throws kInvalidParameter for a path beyond kMaxKeyDepth levels or with a level name longer
// than kMaxKeyNameLength characters.
void checkKeyPath(std::string_view path);

class Hive {
 public:
  Hive(const std::string& path, bool writable);
  sql::Database& db() { return db_; }
  // Recursive, so a write batch can hold it while the operations inside lock it again.
  std::recursive_mutex& mutex() { return mutex_; }
  // Throws kAccessDenied when the hive was opened read-only.
  void requireWritable() const;

 private:
  std::recursive_mutex mutex_;
  sql::Database db_;
};

// While alive, the writes of the thread that made it join one transaction per hive; commit()
// commits them, otherwise they all roll back. Each hive it touched stays locked for this
// process's other threads until then.
class WriteBatch {
 public:
  WriteBatch();
  ~WriteBatch();
  WriteBatch(const WriteBatch&) = delete;
  WriteBatch& operator=(const WriteBatch&) = delete;
  void commit();
  // Called by every write before it starts its own (then nested) transaction.
  static void join(Hive& hive);

 private:
  struct Entry {
    Hive* hive;
    std::unique_lock<std::recursive_mutex> lock;
    std::unique_ptr<sql::Transaction> transaction;
  };
  std::vector<Entry> entries_;
  WriteBatch* previous_;
};

// The open hive for the current PENDREL_REGISTRY_DIR / XDG settings; nullptr when a read-only
// hive file does not exist (it is empty then).
Hive* hiveFor(HiveId id, bool forWriting);
std::string hiveFile(HiveId id);

// Where a key of a root lives: hive plus path inside it.
struct Location {
  HiveId hive;
  std::string path;
  std::size_t hiddenLevels;  // levels of `path` that callers of the root do not see
};
// Classes root keys live under Software\Classes of the user's hive (read first) and of the
// machine's; writes go to the side `classesWriteHive` names.
std::vector<Location> readLocations(Root root, std::string_view path);
Location writeLocation(Root root, std::string_view path);

}  // namespace pendrel::registry
