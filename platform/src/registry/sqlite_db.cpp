#include "sqlite_db.h"

#include <algorithm>
#include <cstdlib>

#include "pendrel/hex_digit.h"

namespace pendrel::registry::sql {
namespace {

// How long a write waits for another process's write to finish.
int writeWaitMs() {
  const char* v = std::getenv("PENDREL_REGISTRY_WAIT_MS");
  if (v && *v) {
    char* end = nullptr;
    long ms = std::strtol(v, &end, 10);
    if (end && !*end && ms >= 0 && ms <= 600000) return static_cast<int>(ms);
  }
  return 5000;
}

// How long a read waits. Readers of the write-ahead log never wait for writers; they wait only
// while another connection holds the whole store (its last connection checkpointing as it
// closes, a recovery after a crash), which takes milliseconds. A hold longer than this is a
// lock held on purpose, and the reader says the registry is busy well before a writer would.
int readWaitMs() { return std::min(writeWaitMs(), 2000); }

std::string uriOf(const std::string& path, const char* query) {
  std::string uri = "file:";
  for (unsigned char c : path) {
    if (c == '%' || c == '?' || c == '#' || c <= ' ' || c >= 0x7F) {
      uri += '%';
      uri += hexDigit(c >> 4);
      uri += hexDigit(c);
    } else {
      uri += static_cast<char>(c);
    }
  }
  return uri + "?" + query;
}

}  // namespace

Database::Database(const std::string& path, bool readOnly) : path_(path), readOnly_(readOnly) {
  try {
    open(false);
  } catch (const RegistryError& e) {
    // A reader that cannot make the log's files reads the file as it stands.
    if (!readOnly_ || e.code() == kBadDatabase) throw;
    open(true);
  }
}

void Database::open(bool immutable) {
  close();
  immutable_ = immutable;
  int flags = SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_URI;
  flags |= readOnly_ ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  const std::string uri = uriOf(path_, readOnly_ ? (immutable ? "immutable=1" : "mode=ro") : "mode=rwc");
  int rc = sqlite3_open_v2(uri.c_str(), &db_, flags, nullptr);
  try {
    if (rc != SQLITE_OK) fail(rc, "open");
    initialize();
  } catch (...) {
    close();  // the destructor does not run for a constructor that throws
    throw;
  }
}

void Database::close() {
  for (auto& [sql, cached] : statements_) sqlite3_finalize(cached.stmt);
  statements_.clear();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void Database::initialize() {
  // Readers of a write-ahead log never wait for a writer; a writer waits a bounded time for
  // another writer and then reports the store as busy (Transaction sets the writers' wait).
  sqlite3_busy_timeout(db_, readWaitMs());
  sqlite3_extended_result_codes(db_, 1);
  if (readOnly_) {
    // A read-only hive is still checked for being a store at all.
    Statement check(*this, "SELECT count(*) FROM sqlite_master");
    check.run();
    return;
  }
  // The log's files stay beside the store after the last connection closes, so readers that
  // may not create files (other users, for the machine's hive) can still read through them.
  int persist = 1;
  sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  exec("PRAGMA synchronous=FULL");
  // Only what is missing is written, so opening a store another process is writing to does
  // not wait for it.
  bool wal;
  {
    Statement mode(*this, "PRAGMA journal_mode");
    wal = mode.step() && mode.text(0) == "wal";
  }
  if (!wal) exec("PRAGMA journal_mode=WAL");
}

Database::~Database() { close(); }

void Database::fail(int rc, const char* what) const {
  int primary = rc & 0xFF;
  std::string detail = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  if (primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT)
    throw RegistryError(kBadDatabase, "The registry store " + path_ + " is not a valid database: " + detail);
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
    throw RegistryError(kBusy, "the registry is busy (locked by another process): " + path_);
  if (primary == SQLITE_READONLY || primary == SQLITE_PERM || primary == SQLITE_CANTOPEN)
    throw RegistryError(kAccessDenied, "Access to the registry store " + path_ + " is denied: " + detail);
  if (primary == SQLITE_FULL)
    throw RegistryError(kDiskFull, "The registry store " + path_ + " cannot grow: the disk is full.");
  throw RegistryError(kBadDatabase, std::string("Registry store ") + path_ + ": " + what + " failed: " + detail);
}

void Database::exec(const char* sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
  sqlite3_free(err);
  if (rc != SQLITE_OK) fail(rc, "statement");
}

Statement Database::prepare(const char* sql) { return Statement(*this, sql); }

Statement::Statement(Database& db, const char* sql) : db_(db) {
  auto& cached = db.statements_[sql];
  if (cached.stmt && !cached.inUse) {
    stmt_ = cached.stmt;
    inUse_ = &cached.inUse;
    cached.inUse = true;
    return;
  }
  int rc = sqlite3_prepare_v2(db.db_, sql, -1, &stmt_, nullptr);
  if (rc != SQLITE_OK) db.fail(rc, "prepare");
  if (!cached.stmt) {
    cached.stmt = stmt_;
    cached.inUse = true;
    inUse_ = &cached.inUse;
  }
}

Statement::~Statement() {
  if (inUse_) {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    *inUse_ = false;
  } else {
    sqlite3_finalize(stmt_);
  }
}

Statement& Statement::bind(int index, std::string_view text) {
  int rc = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) db_.fail(rc, "bind");
  return *this;
}

Statement& Statement::bind(int index, const std::vector<uint8_t>& blob) {
  static const uint8_t kEmpty = 0;
  int rc = sqlite3_bind_blob(stmt_, index, blob.empty() ? &kEmpty : blob.data(), static_cast<int>(blob.size()),
                             SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) db_.fail(rc, "bind");
  return *this;
}

Statement& Statement::bind(int index, int64_t number) {
  int rc = sqlite3_bind_int64(stmt_, index, number);
  if (rc != SQLITE_OK) db_.fail(rc, "bind");
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  db_.fail(rc, "step");
}

std::string Statement::text(int column) const {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

std::vector<uint8_t> Statement::blob(int column) const {
  auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
  int n = sqlite3_column_bytes(stmt_, column);
  return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}

int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

Transaction::Transaction(Database& db) : db_(db), outer_(db.depth_ == 0) {
  if (outer_) {
    sqlite3_busy_timeout(db_.db_, writeWaitMs());
    try {
      db_.exec("BEGIN IMMEDIATE");
    } catch (...) {
      sqlite3_busy_timeout(db_.db_, readWaitMs());
      throw;
    }
  } else {
    db_.exec("SAVEPOINT inner");
  }
  ++db_.depth_;
}

Transaction::~Transaction() {
  if (done_) return;
  --db_.depth_;
  if (outer_) {
    sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db_.db_, readWaitMs());
  } else {
    sqlite3_exec(db_.db_, "ROLLBACK TO inner; RELEASE inner", nullptr, nullptr, nullptr);
  }
}

void Transaction::commit() {
  db_.exec(outer_ ? "COMMIT" : "RELEASE inner");
  done_ = true;
  --db_.depth_;
  if (outer_) sqlite3_busy_timeout(db_.db_, readWaitMs());
}

}  // namespace pendrel::registry::sql
