// The embedded registry: two SQLite hives (per user and per machine) and the merged classes
// root, with the platform's key and value model. Names are case-insensitive and
// case-preserving; texts are UTF-8. Every write is one transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pendrel/com.h"

namespace pendrel::registry {

enum class Root { ClassesRoot, CurrentUser, LocalMachine };

enum class ValueKind : uint32_t {
  None = 0, String = 1, ExpandString = 2, Binary = 3, Dword = 4, MultiString = 7, Qword = 11
};

// The platform's error numbers, carried by RegistryError.
constexpr long kFileNotFound = 2;
constexpr long kAccessDenied = 5;
constexpr long kInvalidParameter = 87;
constexpr long kDiskFull = 112;
constexpr long kBusy = 170;  // another process holds the store's write lock too long
constexpr long kBadDatabase = 1009;
constexpr long kKeyDeleted = 1018;
constexpr long kHasSubKeys = 1020;  // ERROR_KEY_HAS_CHILDREN

// Limits of a key path, as the platform has them: a deeper path or a longer level name fails
// with kInvalidParameter before anything is written.
constexpr std::size_t kMaxKeyDepth = 512;
constexpr std::size_t kMaxKeyNameLength = 255;  // characters

class PENDREL_API RegistryError : public std::runtime_error {
 public:
  RegistryError(long code, const std::string& message) : std::runtime_error(message), code_(code) {}
  long code() const { return code_; }
  HRESULT hresult() const { return static_cast<HRESULT>(0x80070000u | (static_cast<uint32_t>(code_) & 0xFFFF)); }

 private:
  long code_;
};

// A value's kind and bytes. Text kinds hold UTF-8 without terminator; a multi-string holds its
// texts separated by NUL bytes; numbers are little-endian.
struct PENDREL_API Value {
  ValueKind kind = ValueKind::String;
  std::vector<uint8_t> data;

  static Value string(std::string_view utf8);
  static Value expandString(std::string_view utf8);
  static Value dword(uint32_t v);
  static Value qword(uint64_t v);
  static Value binary(std::vector<uint8_t> bytes);
  static Value multiString(const std::vector<std::string>& texts);

  bool isText() const { return kind == ValueKind::String || kind == ValueKind::ExpandString; }
  std::string text() const { return std::string(data.begin(), data.end()); }
  uint32_t asDword() const;
  uint64_t asQword() const;
  std::vector<std::string> texts() const;
  bool operator==(const Value&) const = default;
};

PENDREL_API std::string_view rootName(Root r);  // "HKEY_CURRENT_USER", ...
PENDREL_API std::optional<Root> rootFromName(std::string_view name);  // long or short form

// A key by root and path. Opening checks that the key exists; every operation asks the store
// anew, so a key removed by another process fails with kKeyDeleted.
class PENDREL_API Key {
 public:
  static std::optional<Key> open(Root root, std::string_view path);
  static Key create(Root root, std::string_view path);  // creates missing levels

  Root root() const { return root_; }
  const std::string& path() const { return path_; }  // as stored, levels joined by "\"
  std::string name() const;

  std::optional<Key> openSubKey(std::string_view sub) const;
  Key createSubKey(std::string_view sub) const;

  // The empty name is the key's default value.
  std::optional<Value> value(std::string_view name) const;
  void setValue(std::string_view name, const Value& v) const;
  bool deleteValue(std::string_view name) const;

  std::vector<std::string> subKeyNames() const;                  // in name order
  std::vector<std::pair<std::string, Value>> values() const;     // in creation order

 private:
  Key(Root root, std::string path) : root_(root), path_(std::move(path)) {}
  Root root_;
  std::string path_;
};

PENDREL_API bool keyExists(Root root, std::string_view path);
// Deletes a key without sub-keys; false when it does not exist; throws kHasSubKeys otherwise.
PENDREL_API bool deleteKey(Root root, std::string_view path);
// Deletes a key with everything below it; false when it does not exist.
PENDREL_API bool deleteTree(Root root, std::string_view path);

// The store's own check of one hive ("ok" when sound). ClassesRoot checks both hives.
PENDREL_API std::string integrityCheck(Root hive);
// Where a hive lives (after PENDREL_REGISTRY_DIR and XDG_CONFIG_HOME).
PENDREL_API std::string hivePath(Root hive);

// The hive that writes to the classes root go to now: LocalMachine, or CurrentUser while a
// ClassesRootToUser is alive. The classes keys lie below "Software\Classes" there. Removing a
// registration looks there rather than through the merged view, which also shows the other
// hive's registration of the same classes.
PENDREL_API Root classesRootWriteSide();

// While alive, writes to the classes root go to the user's hive instead of the machine's: a
// per-user registration.
class PENDREL_API ClassesRootToUser {
 public:
  ClassesRootToUser();
  ~ClassesRootToUser();
  ClassesRootToUser(const ClassesRootToUser&) = delete;
  ClassesRootToUser& operator=(const ClassesRootToUser&) = delete;

 private:
  bool previous_;
};

// The .reg text format ("Windows Registry Editor Version 5.00"; REGEDIT4 is read too).
// `exportKeys` writes the key with everything below it; `importKeys` applies a file's text and
// returns the number of keys and values it wrote or deleted.
PENDREL_API std::string exportKeys(Root root, std::string_view path);
PENDREL_API std::size_t importKeys(std::string_view text);

}  // namespace pendrel::registry
