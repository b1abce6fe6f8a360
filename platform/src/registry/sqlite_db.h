// The one wrapper around SQLite: owned connections and statements, SQLite statuses turned into
// RegistryError in one place.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <unordered_map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pendrel/registry.h"

namespace pendrel::registry::sql {

class Statement;

class Database {
 public:
  // Opens (and, when writable, creates) the file; throws kBadDatabase when it is not a store.
  // A read-only store is read through its write-ahead log when the log's files are there or
  // can be made; otherwise (a read-only mount, a folder the reader cannot write) the file is
  // read as it stands, as an immutable file.
  Database(const std::string& path, bool readOnly);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void exec(const char* sql);
  // Statements are prepared once per connection and text, and reused.
  Statement prepare(const char* sql);
  bool readOnly() const { return readOnly_; }
  bool immutable() const { return immutable_; }
  const std::string& path() const { return path_; }
  [[noreturn]] void fail(int rc, const char* what) const;

 private:
  void open(bool immutable);
  void initialize();
  void close();
  friend class Statement;
  friend class Transaction;
  sqlite3* db_ = nullptr;
  std::string path_;
  bool readOnly_;
  bool immutable_ = false;
  int depth_ = 0;  // open transactions, the outer one BEGIN, inner ones savepoints
  struct Cached {
    sqlite3_stmt* stmt = nullptr;
    bool inUse = false;
  };
  std::unordered_map<std::string, Cached> statements_;
};

class Statement {
 public:
  Statement(Database& db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const std::vector<uint8_t>& blob);
  Statement& bind(int index, int64_t number);
  // True while a row is there.
  bool step();
  void run() {
    while (step()) {
    }
  }
  std::string text(int column) const;
  std::vector<uint8_t> blob(int column) const;
  int64_t integer(int column) const;

 private:
  Database& db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool* inUse_ = nullptr;  // the cache's flag when the statement is the cached one
};

// BEGIN IMMEDIATE ... COMMIT, rolled back unless committed. Inside another transaction on the
// same connection it is a savepoint: its own changes roll back alone, and they are committed
// with the outer transaction. The outer one waits the writers' time for the store's write lock;
// outside transactions the connection waits the shorter readers' time.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  void commit();

 private:
  Database& db_;
  bool done_ = false;
  bool outer_;
};

}  // namespace pendrel::registry::sql
