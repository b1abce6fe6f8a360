/*
 * Runs the registry against a private sandbox for each test: every test first creates a
 * ScopedRegistry with its own name, then writes through Key::create and setValue and reads back
 * through Key::open, keyExists, values and subKeyNames. The cases cover case folding of names, the
 * order of subkeys and values, each value kind, deletion, the ClassesRoot view that merges the
 * user and machine hives, and the error codes for a damaged file, oversized paths and a locked
 * hive. Two tests open the hive file user.db in the sandbox folder with sqlite3 directly, one to
 * hold a write lock and one to lay down the earlier table layout before the registry first opens
 * it.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>

#include "pendrel/registry.h"
#include "harness/sandbox.h"

using namespace pendrel::registry;
using pendrel::test::ScopedRegistry;

TEST(Registry, NamesAreCaseInsensitiveAndCasePreserving) {
  ScopedRegistry sandbox("case");
  Key::create(Root::CurrentUser, "Software\\Nelvoran\\MixedCase").setValue("TheValue", Value::string("x"));
  auto k = Key::open(Root::CurrentUser, "SOFTWARE\\nelvoran\\mixedcase");
  ASSERT_TRUE(k);
  // path() gives back the spelling used when the key was created, not the spelling used to open
  // it.
  EXPECT_EQ(k->path(), "Software\\Nelvoran\\MixedCase");
  EXPECT_EQ(k->value("THEVALUE"), Value::string("x"));
  EXPECT_EQ(k->values().at(0).first, "TheValue");
  // Creating with another case reuses the key and keeps the first spelling.
  EXPECT_EQ(Key::create(Root::CurrentUser, "software\\NELVORAN\\mixedCASE").path(), "Software\\Nelvoran\\MixedCase");
  // Letters beyond ASCII fold too; a "/" is an ordinary character of a name.
  Key::create(Root::CurrentUser, "Types\\\xC3\x89t\xC3\xA9\\text/plain");
  // Both accented letters and the ASCII letters are asked for in the opposite case, so this passes
  // only if non-ASCII UTF-8 letters fold as well.
  EXPECT_TRUE(keyExists(Root::CurrentUser, "types\\\xC3\xA9T\xC3\x89\\TEXT/PLAIN"));
  EXPECT_FALSE(keyExists(Root::CurrentUser, "Types\\text"));
}

// ASCII letters fold without ICU and other letters through it: the two must agree where one
// name mixes them, and a folding that changes a letter's length (sharp s) must still match.
TEST(Registry, NamesFoldAlikeAcrossAsciiAndOtherLetters) {
  ScopedRegistry sandbox("fold");
  struct Case {
    const char* stored;
    const char* asked;
    bool same;
  };
  // The last two cases are near misses that must not match: a different final letter, and "STRASE"
  // with one s where full folding of the sharp s needs two.
  const Case cases[] = {
      {"Stra\xC3\x9F" "e", "STRASSE", true},               // full folding: sharp s is "ss"
      {"\xE2\x84\xAA" "elvin", "kELVIN", true},           // the Kelvin sign is a k
      {"\xCE\xA3\xCE\xA5N" "Tag", "\xCF\x83\xCF\x85n" "TAG", true},  // Greek capitals, then ASCII
      {"caf\xC3\xA9-\xFF", "CAF\xC3\x89-\xFF", true},   // a byte that is not UTF-8 stays itself
      {"\xC3\xA9" "A", "\xC3\xA9" "B", false},
      {"Stra\xC3\x9F" "e", "STRASE", false},
  };
  Key k = Key::create(Root::CurrentUser, "Fold");
  // Each case writes a value and a subkey under the stored spelling, looks both up under the asked
  // spelling, then removes them, so no case can answer for a later one.
  for (const Case& c : cases) {
    k.setValue(c.stored, Value::dword(1));
    EXPECT_EQ(k.value(c.asked).has_value(), c.same) << c.stored << " / " << c.asked;
    k.createSubKey(c.stored);
    EXPECT_EQ(keyExists(Root::CurrentUser, std::string("Fold\\") + c.asked), c.same) << c.stored << " / " << c.asked;
    k.deleteValue(c.stored);
    deleteKey(Root::CurrentUser, std::string("Fold\\") + c.stored);
  }
}

TEST(Registry, SubKeysInNameOrderValuesInCreationOrder) {
  ScopedRegistry sandbox("order");
  Key k = Key::create(Root::CurrentUser, "Order");
  for (const char* name : {"delta", "Alpha", "charlie", "Bravo"}) k.createSubKey(name);
  // Subkeys sort by folded name, so capitalised and lower-case names interleave instead of all
  // capitals sorting first.
  EXPECT_EQ(k.subKeyNames(), (std::vector<std::string>{"Alpha", "Bravo", "charlie", "delta"}));
  k.setValue("z", Value::dword(1));
  k.setValue("a", Value::dword(2));
  k.setValue("", Value::string("default"));
  k.setValue("Z", Value::dword(3));  // rewriting keeps the value's place
  auto values = k.values();
  ASSERT_EQ(values.size(), 3u);
  // The value keeps its first spelling "z" even though the rewrite used "Z", and it takes the new
  // data 3.
  EXPECT_EQ(values[0].first, "z");
  EXPECT_EQ(values[0].second.asDword(), 3u);
  EXPECT_EQ(values[1].first, "a");
  // The default value, named by the empty string, is an ordinary member of creation order.
  EXPECT_EQ(values[2].first, "");
}

TEST(Registry, EveryValueKindRoundTrips) {
  ScopedRegistry sandbox("kinds");
  Key k = Key::create(Root::LocalMachine, "Software\\Kinds");
  const std::vector<std::pair<std::string, Value>> cases = {
      {"s", Value::string("caf\xC3\xA9")},
      {"e", Value::expandString("%HOME%/x")},
      {"d", Value::dword(0xDEADBEEF)},
      {"q", Value::qword(0x0123456789ABCDEFull)},
      {"b", Value::binary({0, 1, 2, 255})},
      {"m", Value::multiString({"one", "", "three"})},
      {"empty", Value::string("")},
  };
  for (const auto& [name, v] : cases) k.setValue(name, v);
  for (const auto& [name, v] : cases) EXPECT_EQ(k.value(name), v) << name;
  EXPECT_EQ(k.value("d")->asDword(), 0xDEADBEEFu);
  // The empty middle entry must come back too, so a multi-string holds empty strings and not only
  // its non-empty entries.
  EXPECT_EQ(k.value("m")->texts(), (std::vector<std::string>{"one", "", "three"}));
  EXPECT_FALSE(k.value("missing"));
  // deleteValue folds the name, so "S" removes "s"; the second call finds nothing and returns
  // false rather than throwing.
  EXPECT_TRUE(k.deleteValue("S"));
  EXPECT_FALSE(k.deleteValue("s"));
}

TEST(Registry, DeletingKeys) {
  ScopedRegistry sandbox("delete");
  Key::create(Root::CurrentUser, "Tree\\Branch\\Leaf").setValue("v", Value::dword(1));
  Key::create(Root::CurrentUser, "Tree2\\Other");     // shares the prefix "Tree"
  Key::create(Root::CurrentUser, "Tree]x");           // sorts just after "Tree\"
  // The inner catch checks the code is kHasSubKeys and then rethrows, so EXPECT_THROW still sees a
  // RegistryError.
  EXPECT_THROW(
      {
        try {
          deleteKey(Root::CurrentUser, "Tree\\Branch");
        } catch (const RegistryError& e) {
          EXPECT_EQ(e.code(), kHasSubKeys);
          throw;
        }
      },
      RegistryError);
  EXPECT_TRUE(deleteKey(Root::CurrentUser, "Tree\\Branch\\Leaf"));
  // Deleting a key that no longer exists reports false instead of throwing.
  EXPECT_FALSE(deleteKey(Root::CurrentUser, "Tree\\Branch\\Leaf"));
  Key::create(Root::CurrentUser, "Tree\\Branch\\Leaf").setValue("v", Value::dword(1));
  // deleteTree folds its argument, so "tree" removes the whole Tree subtree while the siblings
  // whose names only begin with "Tree" survive.
  EXPECT_TRUE(deleteTree(Root::CurrentUser, "tree"));
  EXPECT_FALSE(keyExists(Root::CurrentUser, "Tree\\Branch\\Leaf"));
  EXPECT_FALSE(keyExists(Root::CurrentUser, "Tree"));
  EXPECT_TRUE(keyExists(Root::CurrentUser, "Tree2\\Other"));
  EXPECT_TRUE(keyExists(Root::CurrentUser, "Tree]x"));
  // A fresh key under the deleted path starts without the old values.
  EXPECT_FALSE(Key::create(Root::CurrentUser, "Tree\\Branch\\Leaf").value("v"));
  // The empty path names the hive's root, and deleteTree refuses it with an error.
  EXPECT_THROW(deleteTree(Root::CurrentUser, ""), RegistryError);
}

TEST(Registry, WritingToADeletedKeyFails) {
  ScopedRegistry sandbox("deleted");
  Key k = Key::create(Root::CurrentUser, "Gone");
  // k still refers to the key after it is deleted, so setValue through it must fail with
  // kKeyDeleted instead of bringing the key back.
  deleteTree(Root::CurrentUser, "Gone");
  try {
    k.setValue("v", Value::dword(1));
    FAIL() << "no error";
  } catch (const RegistryError& e) {
    EXPECT_EQ(e.code(), kKeyDeleted);
  }
  EXPECT_FALSE(keyExists(Root::CurrentUser, "Gone"));
}

TEST(Registry, ClassesRootMergesUserOverMachine) {
  ScopedRegistry sandbox("classes");
  Key::create(Root::LocalMachine, "Software\\Classes\\Shared").setValue("", Value::string("machine"));
  Key::create(Root::LocalMachine, "Software\\Classes\\Shared\\FromMachine");
  Key::create(Root::CurrentUser, "Software\\Classes\\Shared").setValue("", Value::string("user"));
  Key::create(Root::CurrentUser, "Software\\Classes\\Shared\\FromUser");
  // Opening under ClassesRoot merges Software\Classes from both hives: the user's default value
  // wins, and the subkey names of both sides are listed together in name order.
  auto shared = Key::open(Root::ClassesRoot, "Shared");
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->value("")->text(), "user");
  EXPECT_EQ(shared->subKeyNames(), (std::vector<std::string>{"FromMachine", "FromUser"}));

  // Writes go to the machine side, or to the user side while a per-user registration runs.
  Key::create(Root::ClassesRoot, "Written").setValue("", Value::string("m"));
  EXPECT_TRUE(keyExists(Root::LocalMachine, "Software\\Classes\\Written"));
  {
    // ClassesRoot writes made while perUser is in scope land under the user hive, and the machine
    // hive gets nothing.
    ClassesRootToUser perUser;
    Key::create(Root::ClassesRoot, "PerUser").setValue("", Value::string("u"));
  }
  EXPECT_TRUE(keyExists(Root::CurrentUser, "Software\\Classes\\PerUser"));
  EXPECT_FALSE(keyExists(Root::LocalMachine, "Software\\Classes\\PerUser"));
  EXPECT_EQ(Key::open(Root::ClassesRoot, "PerUser")->value("")->text(), "u");
}

TEST(Registry, AFileThatIsNotADatabaseGivesAnErrorNotACrash) {
  ScopedRegistry sandbox("garbage");
  {
    // 8192 bytes of 'x' carry no SQLite header, so the user hive cannot be opened as a database.
    std::ofstream out(sandbox.folder() + "/user.db", std::ios::binary);
    out << std::string(8192, 'x');
  }
  try {
    // The failure surfaces on first use as a RegistryError with kBadDatabase and a readable
    // message, not as a crash.
    Key::create(Root::CurrentUser, "Anything");
    FAIL() << "no error";
  } catch (const RegistryError& e) {
    EXPECT_EQ(e.code(), kBadDatabase);
    EXPECT_NE(std::string(e.what()).find("not a valid database"), std::string::npos) << e.what();
  }
  // The other hive is untouched and works.
  Key::create(Root::LocalMachine, "Fine").setValue("v", Value::dword(7));
  EXPECT_EQ(Key::open(Root::LocalMachine, "Fine")->value("v")->asDword(), 7u);
  EXPECT_EQ(integrityCheck(Root::LocalMachine), "ok");
}

TEST(Registry, KeyPathsAreBoundedWithAClearMessage) {
  ScopedRegistry sandbox("limits");
  // Joins depth copies of level with backslashes, e.g. path(3, "k") is "k\k\k".
  auto path = [](std::size_t depth, const std::string& level) {
    std::string p;
    for (std::size_t i = 0; i < depth; ++i) p += (i ? "\\" : "") + level;
    return p;
  };
  // A path of exactly kMaxKeyDepth levels is accepted; the first refused case adds one more level.
  Key deepest = Key::create(Root::CurrentUser, path(kMaxKeyDepth, "k"));
  EXPECT_EQ(deepest.path(), path(kMaxKeyDepth, "k"));
  const std::string longest(kMaxKeyNameLength - 1, 'n');
  // A byte count would refuse this name, so the limit must count characters.
  Key::create(Root::CurrentUser, "Long\\" + longest + "\xC3\xA9");  // 255 characters, 256 bytes
  // Each refused path must raise kInvalidParameter with a message that states the limit; the
  // 100000-level case also checks that the level count is reported in full.
  const std::pair<std::string, std::string> refused[] = {
      {path(kMaxKeyDepth + 1, "k"), "levels; at most 512"},
      {path(100000, "a"), "100000 levels"},
      {"Long\\" + std::string(kMaxKeyNameLength + 1, 'n'), "256 characters; at most 255"},
  };
  for (const auto& [p, message] : refused) {
    try {
      Key::create(Root::CurrentUser, p);
      FAIL() << "no error for " << p.size() << " bytes";
    } catch (const RegistryError& e) {
      EXPECT_EQ(e.code(), kInvalidParameter);
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
    }
    // The refused full path must not exist afterwards.
    EXPECT_FALSE(keyExists(Root::CurrentUser, p));
  }
  EXPECT_FALSE(keyExists(Root::CurrentUser, path(kMaxKeyDepth + 1, "k")));
  // One call removes the whole chain that was created for deepest.
  EXPECT_TRUE(deleteTree(Root::CurrentUser, "k"));
}

TEST(Registry, NamesThatAreNotUtf8StayApart) {
  ScopedRegistry sandbox("bytes");
  Key k = Key::create(Root::CurrentUser, "Bytes");
  // These names are not valid UTF-8, so only their ASCII letters fold: "\xE9" and "\xC9" stay
  // apart, while "A\xE9" and "a\xE9" are the same name.
  k.setValue("\xFF", Value::dword(1));
  k.setValue("\xFE", Value::dword(2));
  k.setValue("A\xE9", Value::dword(3));   // Windows-1252 texts: invalid bytes beside letters
  k.setValue("a\xC9", Value::dword(4));
  k.setValue("a\xE9", Value::dword(5));   // the same name as "A\xE9" but for the ASCII letter's case
  EXPECT_EQ(k.value("\xFF")->asDword(), 1u);
  EXPECT_EQ(k.value("\xFE")->asDword(), 2u);
  // The write to "a\xE9" replaced the value of "A\xE9", which leaves 5 there and four values in
  // all.
  EXPECT_EQ(k.value("A\xE9")->asDword(), 5u);
  EXPECT_EQ(k.value("a\xC9")->asDword(), 4u);
  EXPECT_EQ(k.values().size(), 4u);
  k.createSubKey("\xFF");
  k.createSubKey("\xFE");
  EXPECT_EQ(k.subKeyNames().size(), 2u);
}

TEST(Registry, ValuesHiddenAcrossTheClassesRootMerge) {
  ScopedRegistry sandbox("merge-values");
  Key user = Key::create(Root::CurrentUser, "Software\\Classes\\Both");
  Key machine = Key::create(Root::LocalMachine, "Software\\Classes\\Both");
  // "V7" on the user side folds to the machine's "v7" and hides it.
  for (int i = 0; i < 2000; ++i) machine.setValue("v" + std::to_string(i), Value::dword(static_cast<uint32_t>(i)));
  user.setValue("V7", Value::string("user"));
  auto values = Key::open(Root::ClassesRoot, "Both")->values();
  // The result is 2000 and not 2001 because the hidden machine value is dropped; the user's values
  // come first, then the machine's in creation order.
  ASSERT_EQ(values.size(), 2000u);
  EXPECT_EQ(values[0].first, "V7");
  EXPECT_EQ(values[0].second, Value::string("user"));
  EXPECT_EQ(values[1].first, "v0");
  EXPECT_EQ(values[1999].first, "v1999");
}

TEST(Registry, ReadsDoNotWaitForAWriterAndWritesGiveUpWithBusy) {
  // 200 ms keeps the refused write short, and the variable must be set before the sandbox opens
  // the hive.
  setenv("PENDREL_REGISTRY_WAIT_MS", "200", 1);  // read when the hive's connection opens
  ScopedRegistry sandbox("busy");
  Key::create(Root::CurrentUser, "Busy").setValue("v", Value::string("before"));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((sandbox.folder() + "/user.db").c_str(), &other), SQLITE_OK);
  // The second connection holds an exclusive transaction with an uncommitted update of every item
  // until the rollback further down.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; UPDATE items SET data = x'00'", nullptr, nullptr, nullptr), SQLITE_OK);

  // The read returns the committed data without waiting for the lock holder.
  EXPECT_EQ(Key::open(Root::CurrentUser, "Busy")->value("v"), Value::string("before"));
  try {
    Key::create(Root::CurrentUser, "Busy\\Child");
    FAIL() << "the write did not wait for the lock";
  } catch (const RegistryError& e) {
    EXPECT_EQ(e.code(), kBusy);
    // rfind with position 0 returns 0 only when the message begins with this text.
    EXPECT_EQ(std::string(e.what()).rfind("the registry is busy (locked by another process)", 0), 0u) << e.what();
  }
  // Rolling back releases the lock and discards the update, so the retry below succeeds.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  Key::create(Root::CurrentUser, "Busy\\Child");  // free again
  EXPECT_TRUE(keyExists(Root::CurrentUser, "Busy\\Child"));
  unsetenv("PENDREL_REGISTRY_WAIT_MS");
}

// A hive written with the earlier tables (every key stored by its full path) opens: its keys,
// spellings, values and their order are all there, and it is moved to the current tables.
TEST(Registry, AHiveWithTheEarlierTablesIsMovedOnOpen) {
  ScopedRegistry sandbox("earlier");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((sandbox.folder() + "/user.db").c_str(), &db), SQLITE_OK);
  // In the earlier layout a key is stored under its folded full path with its parent's folded
  // path, and the root is the empty path; values are inserted as Zeta, default, Alpha, the order
  // the move must keep.
  const char* earlier =
      "PRAGMA journal_mode=WAL;"
      "CREATE TABLE keys(fold TEXT PRIMARY KEY, parent TEXT NOT NULL, path TEXT NOT NULL) WITHOUT ROWID;"
      "CREATE INDEX keys_by_parent ON keys(parent, fold);"
      "CREATE TABLE vals(key TEXT NOT NULL, fold TEXT NOT NULL, name TEXT NOT NULL, kind INTEGER NOT NULL, "
      "data BLOB NOT NULL, UNIQUE(key, fold));"
      "INSERT INTO keys VALUES('software', '', 'Software');"
      "INSERT INTO keys VALUES('software\\nelvoran', 'software', 'Software\\Nelvoran');"
      "INSERT INTO keys VALUES('software\\nelvoran\\tool', 'software\\nelvoran', 'Software\\Nelvoran\\Tool');"
      "INSERT INTO keys VALUES('software\\other', 'software', 'Software\\Other');"
      "INSERT INTO vals VALUES('software\\nelvoran\\tool', 'zeta', 'Zeta', 4, x'07000000');"
      "INSERT INTO vals VALUES('software\\nelvoran\\tool', '', '', 1, CAST('default' AS BLOB));"
      "INSERT INTO vals VALUES('software\\nelvoran\\tool', 'alpha', 'Alpha', 1, CAST('first' AS BLOB));"
      "INSERT INTO vals VALUES('', 'top', 'Top', 1, CAST('at the root' AS BLOB));";
  ASSERT_EQ(sqlite3_exec(db, earlier, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);

  auto tool = Key::open(Root::CurrentUser, "SOFTWARE\\nelvoran\\TOOL");
  ASSERT_TRUE(tool);
  EXPECT_EQ(tool->path(), "Software\\Nelvoran\\Tool");
  const std::vector<std::pair<std::string, Value>> values = {
      {"Zeta", Value::dword(7)}, {"", Value::string("default")}, {"Alpha", Value::string("first")}};
  EXPECT_EQ(tool->values(), values);
  EXPECT_EQ(Key::open(Root::CurrentUser, "Software")->subKeyNames(), (std::vector<std::string>{"Nelvoran", "Other"}));
  EXPECT_EQ(Key::open(Root::CurrentUser, "")->value("top"), Value::string("at the root"));
  // A value written after the move goes after the moved ones.
  tool->setValue("beta", Value::dword(2));
  EXPECT_EQ(tool->values().back().first, "beta");
  EXPECT_TRUE(deleteTree(Root::CurrentUser, "Software\\Nelvoran"));
  EXPECT_TRUE(keyExists(Root::CurrentUser, "Software\\Other"));
  EXPECT_EQ(integrityCheck(Root::CurrentUser), "ok");

  ASSERT_EQ(sqlite3_open((sandbox.folder() + "/user.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  // After the move only the tables items and nodes remain; the earlier keys and vals tables are
  // gone.
  sqlite3_prepare_v2(db, "SELECT group_concat(name, ',') FROM (SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name)", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "items,nodes");
  sqlite3_finalize(st);
  sqlite3_close(db);
}
