// The machine's hive as an installed system has it: written by root, read by every user, also
// from a read-only folder; and a store whose write lock another process holds.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "harness/sandbox.h"
#include "pendrel/registry.h"

namespace {

namespace fs = std::filesystem;

struct Result {
  int status;
  std::string output;
};

// Runs `program` with the registry in `folder`, as `uid` unless that is -1. `args` are words
// without quotes of their own; each is passed as one argument.
Result run(const std::string& program, const std::string& folder, const std::string& args, int uid = -1) {
  std::string quoted;
  for (std::size_t start = 0; start <= args.size();) {
    std::size_t end = args.find(' ', start);
    if (end == std::string::npos) end = args.size();
    quoted += " '" + args.substr(start, end - start) + "'";
    start = end + 1;
  }
  std::string command = "env PENDREL_REGISTRY_DIR='" + folder + "' ";
  if (uid >= 0)
    command += "setpriv --reuid=" + std::to_string(uid) + " --regid=" + std::to_string(uid) + " --clear-groups ";
  command += program + quoted + " 2>&1";
  std::unique_ptr<FILE, decltype(&pclose)> pipe(::popen(command.c_str(), "r"), pclose);
  Result r{-1, {}};
  if (!pipe) return r;
  std::array<char, 512> buf{};
  while (std::fgets(buf.data(), buf.size(), pipe.get())) r.output += buf.data();
  int status = pclose(pipe.release());
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

Result reader(const std::string& folder, const std::string& args, int uid = -1) {
  return run(REGISTRY_READER, folder, args, uid);
}

// A folder every user can enter (the test sandbox is private to its owner), removed at the end.
struct OpenFolder {
  std::string path;
  explicit OpenFolder(const std::string& name) {
    std::string pattern = (fs::temp_directory_path() / ("pendrel-" + name + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data())) path = pattern;
    ::chmod(path.c_str(), 0755);
  }
  ~OpenFolder() {
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
};

constexpr const char* kClass = "CLSID\\{5B0F3C1E-9D7A-4E2B-8C61-3A4D5E6F7081}\\InprocServer32";
constexpr int kNobody = 65534;

}  // namespace

TEST(MachineHive, OtherUsersReadWhatRootRegistered) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to write the machine's hive as root and read it as another user";
  const OpenFolder machine("machine");
  const std::string& folder = machine.path;
  ASSERT_FALSE(folder.empty());

  // Root registers a class from a process that then exits, as a package's set-up does.
  ASSERT_EQ(reader(folder, std::string("write ") + kClass + " /opt/lib/module.so").status, 0);
  Result asNobody = reader(folder, std::string("read ") + kClass, kNobody);
  EXPECT_EQ(asNobody.status, 0) << asNobody.output;
  EXPECT_EQ(asNobody.output, "/opt/lib/module.so\n");

  // While a root process holds the hive open and writes again, the reader sees the new text.
  {
    pendrel::test::ScopedRegistry here("unused");
    setenv("PENDREL_REGISTRY_DIR", folder.c_str(), 1);
    pendrel::registry::Key::create(pendrel::registry::Root::LocalMachine, std::string("Software\\Classes\\") + kClass)
        .setValue("", pendrel::registry::Value::string("/opt/lib/module2.so"));
    asNobody = reader(folder, std::string("read ") + kClass, kNobody);
    EXPECT_EQ(asNobody.status, 0) << asNobody.output;
    EXPECT_EQ(asNobody.output, "/opt/lib/module2.so\n");
  }

  // A copy of the bare store in a folder nobody may write (a read-only mount) reads too.
  // (The image is taken as a clean shutdown leaves it: the log folded into the file.)
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((folder + "/machine.db").c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  const OpenFolder readOnlyFolder("read-only");
  const std::string& readOnly = readOnlyFolder.path;
  fs::copy_file(folder + "/machine.db", readOnly + "/machine.db");
  ::chmod((readOnly + "/machine.db").c_str(), 0444);
  ::chmod(readOnly.c_str(), 0555);
  asNobody = reader(readOnly, std::string("read ") + kClass, kNobody);
  EXPECT_EQ(asNobody.status, 0) << asNobody.output;
  EXPECT_EQ(asNobody.output, "/opt/lib/module2.so\n");
  EXPECT_FALSE(fs::exists(readOnly + "/machine.db-wal"));

  // A hive root wrote with the earlier tables, not yet moved to the current ones (moving needs
  // a writer), reads too.
  const OpenFolder earlierFolder("earlier");
  const std::string& earlier = earlierFolder.path;
  ASSERT_EQ(sqlite3_open((earlier + "/machine.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "PRAGMA journal_mode=WAL;"
                         "CREATE TABLE keys(fold TEXT PRIMARY KEY, parent TEXT NOT NULL, path TEXT NOT NULL) WITHOUT ROWID;"
                         "CREATE TABLE vals(key TEXT NOT NULL, fold TEXT NOT NULL, name TEXT NOT NULL, kind INTEGER NOT NULL, "
                         "data BLOB NOT NULL, UNIQUE(key, fold));"
                         "INSERT INTO keys VALUES('software', '', 'Software');"
                         "INSERT INTO keys VALUES('software\\classes', 'software', 'Software\\Classes');"
                         "INSERT INTO keys VALUES('software\\classes\\old', 'software\\classes', 'Software\\Classes\\Old');"
                         "INSERT INTO vals VALUES('software\\classes\\old', '', '', 1, CAST('/opt/lib/old.so' AS BLOB));",
                         nullptr, nullptr, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
  asNobody = reader(earlier, "read Old", kNobody);
  EXPECT_EQ(asNobody.status, 0) << asNobody.output;
  EXPECT_EQ(asNobody.output, "/opt/lib/old.so\n");
}

// A store another process holds whole (an exclusive locking mode): readers cannot read it, and
// say that the registry is busy, sooner than a writer gives up, rather than that no class is
// registered.
TEST(MachineHive, AReadOfAStoreHeldWholeSaysTheRegistryIsBusy) {
  const OpenFolder held("held");
  const std::string& folder = held.path;
  ASSERT_EQ(reader(folder, std::string("write ") + kClass + " /opt/lib/module.so").status, 0);
  ASSERT_EQ(reader(folder, "write OruPendrel.Hash\\Clsid {00000000-0000-0000-0000-00000000000A}").status, 0);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((folder + "/machine.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; DELETE FROM items", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  const std::string busy = "the registry is busy (locked by another process): " + folder + "/machine.db";
  struct Case {
    std::string program, args, expected;
  } cases[] = {
      {REGISTRY_READER, std::string("read ") + kClass, busy + "\n"},
      {REGISTRY_READER, "clsid OruPendrel.Hash", "0x800700AA " + busy + "\n"},
      {PENDREL_TOOL, "call OruPendrel.Hash Hash abc", "pendrel call: " + busy + "\n"},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const Result r = run(c.program, folder, c.args);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_NE(r.status, 0) << c.args;
    EXPECT_EQ(r.output, c.expected) << c.args;
    EXPECT_LT(seconds, 5.0) << c.args << ": a writer would have waited that long";
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(reader(folder, "clsid OruPendrel.Hash").output, "{00000000-0000-0000-0000-00000000000A}\n")
      << "readable again once let go";
}

TEST(MachineHive, AProcessOpeningALockedStoreReadsAtOnce) {
  const OpenFolder locked("locked");
  const std::string& folder = locked.path;
  ASSERT_EQ(reader(folder, std::string("write ") + kClass + " /opt/lib/module.so").status, 0);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((folder + "/machine.db").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; DELETE FROM items", nullptr, nullptr, nullptr), SQLITE_OK);

  Result r = reader(folder, std::string("read ") + kClass);  // opens its own connection while the lock is held
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "/opt/lib/module.so\n");
  setenv("PENDREL_REGISTRY_WAIT_MS", "100", 1);
  r = reader(folder, std::string("write ") + kClass + " /elsewhere.so");
  unsetenv("PENDREL_REGISTRY_WAIT_MS");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output.rfind("the registry is busy (locked by another process)", 0), 0u) << r.output;

  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}
