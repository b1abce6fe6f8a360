// The file finder on a sandboxed folder root and registry: the pattern matcher, the profile
// reader, search texts in tables, the filters, MakeRelative, and searches that meet a link cycle,
// an unreadable folder and a read-only folder.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>

#include "harness/test_helpers.h"
#include "base/errors.h"
#include "harness/sandbox.h"
#include "pendrel/ascii.h"
#include "pendrel/text.h"
#include "support/reg_wrap.h"
#include "support/special_folders.h"
#include "util/file_finder.h"
#include "util/folder_tokens.h"
#include "util/path_text.h"
#include "util/profile_file.h"
#include "util/wildcard.h"

using namespace pendrel;
using namespace pendrel::util;
namespace fs = std::filesystem;

namespace {

using test::errorOf;

// Creates any missing parent folders and writes a one-byte file. A nonzero `seconds` then sets
// both the access and the modification time to that many seconds after the epoch, so a call with 0
// keeps the current time and can never set the epoch itself.
void touch(const std::string& path, long seconds = 0) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "x";
  if (seconds) {
    // Both entries carry the same time. Flags 0 makes utimensat follow a link at `path` rather
    // than change the link, and its result is not checked.
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
}

// Replaces $D (the tree) and $T (the temporary folder) in an expected text.
std::string expand(std::string s, const std::string& tree) {
  // The dollar sign is escaped because in a regex it anchors the end of the text; "$D/a.csv"
  // becomes tree + "/a.csv".
  s = std::regex_replace(s, std::regex("\\$D"), tree);
  // The temporary folder comes back in the ANSI code page and is converted so it compares with the
  // UTF-8 texts that findFiles returns.
  return std::regex_replace(s, std::regex("\\$T"), text::ansiToUtf8(support::TSpecialFolder::TempFolder()));
}

// Runs `body` in a child process whose file access follows the permission bits (as root, without
// the capabilities that override them), and gives back what it returned, or nothing when the
// child could not give up those capabilities.
std::optional<std::string> asOrdinaryUser(const std::function<std::string()>& body) {
  // The pipe carries the child's answer back. The parent reads it to the end, so the answer may be
  // any length.
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  // The child works on a copy of the parent's memory, so `body` can use the test's captures, but
  // only its answer and its changes on disk reach the parent.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    std::string out = "\x01";  // no answer: the capabilities stay
    // A process that is not root has no capabilities to give up, so its access already follows the
    // permission bits.
    bool dropped = ::geteuid() != 0;
    if (!dropped) {
      // Version 3 of the interface uses two 32-bit data words, hence the array of two; pid 0 in
      // the header names the calling process.
      __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
      __user_cap_data_struct data[2]{};
      if (::syscall(SYS_capget, &header, data) == 0) {
        // Each capability number selects a word by cap / 32 and a bit by cap % 32. Only the
        // effective set is cleared, which is what the kernel checks for this process's file
        // access.
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[cap / 32].effective &= ~(1u << (cap % 32));
        // The same header and words are written back with those two bits cleared. A failure leaves
        // `out` at the marker.
        dropped = ::syscall(SYS_capset, &header, data) == 0;
      }
    }
    // _exit ends the child without running exit handlers or flushing stdio buffers copied from the
    // parent, so the test runner's output and state are not produced twice.
    if (dropped) out = body();
    (void)!::write(fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  // The parent has just closed its own write end; otherwise an open writer would remain and the
  // read loop below would never see end-of-file.
  std::string out;
  char buf[4096];
  // Reads in 4096-byte pieces until read returns 0 at end-of-file, or a negative value on error.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  // Waiting reaps the child so it does not linger; its exit status is not examined.
  int status = 0;
  ::waitpid(child, &status, 0);
  // Only the exact one-byte marker means the capabilities stayed. An empty answer from `body` is
  // still a result.
  if (out == "\x01") return std::nullopt;
  return out;
}

// A small tree:  a1.csv A1.CSV a2.csv b.csv readme .hidden.csv  sub/a4.csv  sub/deeper/a5.csv
// sub/up -> the tree itself (a link cycle)   other -> a folder outside with a9.csv
class FinderTree : public ::testing::Test {
 protected:
  // a1.csv and A1.CSV can be two files only because the file system keeps letter case apart. The
  // ordering and duplicate checks in SearchTexts rely on both existing.
  void SetUp() override {
    tree = test::freshFolder("tree");
    for (const char* f : {"a1.csv", "A1.CSV", "a2.csv", "b.csv", "readme", ".hidden.csv", "sub/a4.csv", "sub/deeper/a5.csv"})
      touch(tree + "/" + f);
    outside = test::freshFolder("outside");
    touch(outside + "/a9.csv");
    // sub/up points back at the tree, so a walk that followed every link would never end. other
    // points outside, so a search must follow a link to reach a9.csv.
    fs::create_directory_symlink(tree, tree + "/sub/up");
    fs::create_directory_symlink(outside, tree + "/other");
    // The {$ENV:PENDREL_TEST_DIR} cases in SearchTexts resolve through this variable. The third
    // argument 1 overwrites a value left by an earlier test.
    setenv("PENDREL_TEST_DIR", tree.c_str(), 1);
  }
  // Expands $D and $T in the search text first. The expected texts show the matches joined by '|'.
  std::string list(const std::string& text, int flags) { return findFiles(expand(text, tree), flags); }

  std::string tree, outside;
};

}  // namespace

// The cases show that matching ignores letter case and anchors both ends ("ba.csv" and "a.csvx"
// fail against "a*.csv"). "*.*" matches a name with no dot, each '?' needs exactly one character,
// and an empty pattern matches nothing.
TEST(Wildcard, PatternsMatchAsTheSearchDid) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "readme", true},          {"*.*", "a.b.c", true},        {"*", "anything", true},
      {"a*.csv", "A1.CSV", true},       {"a*.csv", "a.csvx", false},   {"a*.csv", "ba.csv", false},
      {"?.txt", "x.txt", true},         {"?.txt", "xy.txt", false},    {"?.txt", "\xC3\xA9.txt", true},
      {"\xC3\x89*", "\xC3\xA9t\xC3\xA9", true}, {"*b*b*", "abcab", true}, {"a?c", "ac", false},
      {"data", "DATA", true},           {"*.csv", "\xE4\xB8\xAD.csv", true}, {"", "x", false},
  };
  // Each failure reports the pattern and the name, so one broken case does not hide the others.
  for (const Case& c : cases)
    EXPECT_EQ(WildcardPattern(c.pattern).matches(c.name), c.matches) << c.pattern << " against " << c.name;
}

// Besides the case table, the test covers a missing file, a drive-letter path and a bare file name
// that is looked up in the Windows folder.
TEST(ProfileFile, ReadsAsThePlatformDoes) {
  const std::string folder = test::freshFolder("ini");
  const std::string file = folder + "/settings.ini";
  // The file opens with non-ASCII bytes before a comment line and mixes LF and CRLF endings. It
  // pads one value with spaces, quotes another, has a 300-character value and repeats the section
  // header in other letter case.
  std::ofstream(file) << "\xEF\xBB\xBF; comment\n[Paths]\r\nData = /srv/data \r\nQuoted=\"  spaced  \"\n"
                      << "Long=" << std::string(300, 'x') << "\n[paths]\nLater=second section\n[Other]\nData=other\n";
  struct Case {
    const char* section;
    const char* key;
    const char* defaultValue;
    std::string expected;
  } cases[] = {
      {"Paths", "Data", "d", "/srv/data"},      {"PATHS", "data", "d", "/srv/data"},
      {"Paths", "Quoted", "d", "  spaced  "},   {"Paths", "Long", "d", std::string(255, 'x')},
      {"Paths", "Later", "d", "second section"}, {"Other", "Data", "d", "other"},
      {"Paths", "Missing", "fallback  ", "fallback"}, {"Nowhere", "Data", "", ""},
  };
  // The cases show that section and key names ignore letter case and values lose surrounding
  // spaces while quotes keep inner ones. A value is cut to 255 characters, the later "[paths]"
  // header adds to the same section, and a default comes back with trailing spaces removed.
  for (const Case& c : cases)
    EXPECT_EQ(readProfileString(file, c.section, c.key, c.defaultValue), c.expected) << c.section << "/" << c.key;
  EXPECT_EQ(readProfileString(folder + "/missing.ini", "Paths", "Data", "d"), "d");
  EXPECT_EQ(readProfileString("C:\\settings.ini", "Paths", "Data", "d"), "d") << "a drive names no file here";
  // A file named without a folder is looked for in the Windows folder.
  const std::string windows = text::ansiToUtf8(support::TSpecialFolder::WindowsFolder());
  // The Windows folder is resolved by the special-folder support and created here, so the test
  // does not depend on it already existing.
  fs::create_directories(windows);
  std::ofstream(windows + "/suite.ini") << "[A]\nB=from the windows folder\n";
  // Section "a" and key "b" find "[A]" and "B", by the same case rule.
  EXPECT_EQ(readProfileString("suite.ini", "a", "b", ""), "from the windows folder");
}

// Only an ordinary file of sensible size is read: a pipe nobody writes to, a device that never
// ends, a folder and files beyond the bounds all give the default at once, also through a token.
TEST(ProfileFile, SpecialFilesGiveTheDefault) {
  // Each special file below would block, or grow a read without bound, if it were read like text.
  // The test passes only when each is refused before reading.
  const std::string folder = test::freshFolder("ini-special");
  const std::string fifo = folder + "/pipe.ini";
  // Nobody opens the pipe for writing, so a reader opening it would block.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, folder + "/to-pipe.ini");
  // /dev/zero reads forever, so a reader without a size check would never return.
  fs::create_symlink("/dev/zero", folder + "/to-zero.ini");
  fs::create_directories(folder + "/folder.ini");
  const std::string entry = "[A]\nB=/value\n";
  // The entry first, then past the size bound (sparse: nothing is written).
  std::ofstream(folder + "/large.ini") << entry;
  // truncate extends the file with a hole. The entry is still first, yet the whole file must be
  // refused because its size is one byte over kProfileFileLimit.
  ASSERT_EQ(::truncate((folder + "/large.ini").c_str(), static_cast<off_t>(kProfileFileLimit + 1)), 0);
  // The entry plus padding newlines add up to exactly kProfileFileLimit bytes, so the size bound
  // is inclusive and the entry is found.
  std::ofstream(folder + "/at-limit.ini") << entry << std::string(kProfileFileLimit - entry.size(), '\n');
  // One line one character over kProfileLineLimit makes the whole file give the default, even
  // though the wanted entry comes before it.
  std::ofstream(folder + "/long-line.ini") << entry << std::string(kProfileLineLimit + 1, 'x') << "\n";
  // A line of exactly kProfileLineLimit characters followed by CRLF is accepted, so the line bound
  // does not count the line ending.
  std::ofstream(folder + "/longest-line.ini") << entry << std::string(kProfileLineLimit, 'x') << "\r\n";
  // A link to an ordinary file is followed, unlike the links to the pipe and the device.
  fs::create_symlink(folder + "/longest-line.ini", folder + "/to-file.ini");
  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"pipe.ini", "/default"},   {"to-pipe.ini", "/default"},   {"to-zero.ini", "/default"},
      {"folder.ini", "/default"}, {"large.ini", "/default"},     {"long-line.ini", "/default"},
      {"at-limit.ini", "/value"}, {"longest-line.ini", "/value"}, {"to-file.ini", "/value"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readProfileString(folder + "/" + c.name, "A", "B", "/default"), c.expected) << c.name;
    // The same file read through an {$INI:file,section,key,default} token. The value or the
    // default becomes the folder, and "/x.dat" is appended to it.
    EXPECT_EQ(findFiles("{$INI:" + folder + "/" + c.name + ",A,B,/default}/x.dat", 0), std::string(c.expected) + "/x.dat")
        << c.name;
  }
  // The device named directly, not through a link, is refused the same way.
  EXPECT_EQ(readProfileString("/dev/zero", "A", "B", "/default"), "/default");
}

// Recursion goes depth first in name order and follows the link to the outside folder, but lists
// nothing through sub/up. A name without wildcards is looked for in every folder. A relative entry
// yields nothing. A drive or UNC name without wildcards passes through unchanged, but is dropped
// under kFindExists or when it holds a wildcard.
TEST_F(FinderTree, SearchTexts) {
  // The {$REG:...} cases below read these two values.
  support::TRegWrap("HKCUB\\Suite").WriteValue("Data Folder", tree);
  // An empty value counts as missing, so the case naming "Empty" gets its default.
  support::TRegWrap("HKCUB\\Suite").WriteValue("Empty", "");
  std::ofstream(tree + "/sub/deeper/paths.ini") << "[Folders]\nData=" << tree << "\n";
  // The cases show that names sort byte-wise, so A1.CSV precedes a1.csv, and a name already listed
  // is not added again in another letter case. Dot names are left out, and so are folders unless
  // kFindDirectory is set; with kFindExists as well, only folders remain. A plain name that does
  // not exist stays unless kFindExists is set. Backslashes become slashes, and blank entries and
  // surrounding spaces are dropped.
  struct Case {
    const char* text;
    int flags;
    const char* expected;
  } cases[] = {
      // wildcards, name order, letter case, hidden names, duplicates across entries
      {"$D/a*.csv", 0, "$D/A1.CSV|$D/a1.csv|$D/a2.csv"},
      {"$D/a*.csv|$D/a2.csv|$D/A2.CSV", 0, "$D/A1.CSV|$D/a1.csv|$D/a2.csv"},
      {"$D/*.*", 0, "$D/A1.CSV|$D/a1.csv|$D/a2.csv|$D/b.csv|$D/readme"},
      {"$D/*.csv", kFindDirectory, "$D/A1.CSV|$D/a1.csv|$D/a2.csv|$D/b.csv"},
      {"$D/*", kFindDirectory, "$D/A1.CSV|$D/a1.csv|$D/a2.csv|$D/b.csv|$D/other|$D/readme|$D/sub"},
      {"$D/*", kFindDirectory | kFindExists, "$D/other|$D/sub"},
      {"$D\\sub\\a*.csv", 0, "$D/sub/a4.csv"},
      {"  $D/b.csv  |  | $D/none.csv", 0, "$D/b.csv|$D/none.csv"},
      {"$D/b.csv|$D/none.csv", kFindExists, "$D/b.csv"},
      {"$D/a*.csv", kFindFirst, "$D/A1.CSV"},
      // recursion: depth first in name order, through the link to another folder, once round the cycle
      {"$D/a*.csv", kFindRecurse, "$D/A1.CSV|$D/a1.csv|$D/a2.csv|$D/other/a9.csv|$D/sub/a4.csv|$D/sub/deeper/a5.csv"},
      {"$D/a5.csv", kFindRecurse, "$D/sub/deeper/a5.csv"},
      {"$D/deeper", kFindRecurse | kFindDirectory, "$D/sub/deeper"},
      // entries that are neither absolute nor tokens, and names on other systems' drives
      {"data\\a*.csv", 0, ""},
      {"C:\\Data\\a*.csv|C:\\Data\\a.csv", 0, "C:\\Data\\a.csv"},
      {"\\\\server\\share\\x.dat", 0, "\\\\server\\share\\x.dat"},
      {"C:\\Data\\a.csv", kFindExists, ""},
      // lookup tokens
      {"{$ENV:PENDREL_TEST_DIR}\\b.csv", 0, "$D/b.csv"},
      {"{$env:pendrel_test_dir}/b.csv", kFindExists, "$D/b.csv"},
      {"{$ENV:PENDREL_TEST_DIR}", 0, "$D"},
      {"{$ENV:PENDREL_TEST_DIR\\b.csv", 0, ""},
      {"{$ENV:NO_SUCH_VARIABLE_HERE}\\b.csv", 0, ""},
      {"{$ENV:}", 0, ""},
      {"{$REG:HKCUB\\Suite,Data Folder,C:\\Data}\\in.dat", 0, "$D/in.dat"},
      {"{$REG:HKCUB\\Suite,Missing,C:\\Data}\\in.dat", 0, "C:\\Data\\in.dat"},
      {"{$REG:HKCUB\\Suite,Empty,'C:\\a,b'}\\in.dat", 0, "C:\\a,b\\in.dat"},
      {"{$REG:HKCUB\\Suite,'Data Folder'}\\sub\\a*.csv", 0, "$D/sub/a4.csv"},
      {"{$INI:$D/sub/deeper/paths.ini,folders,DATA,C:\\None}\\b.csv", 0, "$D/b.csv"},
      {"{$INI:$D/sub/deeper/paths.ini,Folders,Missing,C:\\None}\\b.csv", 0, "C:\\None\\b.csv"},
      {"{$INI:$D/sub/deeper/paths.ini,Folders,Missing}\\b.csv", 0, ""},
      // folder tokens
      {"{$WT}\\log.txt", 0, "$T/log.txt"},
      {"{$wt}/log.txt", 0, "$T/log.txt"},
      {"{$WT}log.txt", 0, ""},
      {"{$NOPE}\\log.txt", 0, ""},
  };
  // For tokens, the cases show that names and keywords ignore letter case, and that an unclosed
  // brace, an unset variable or an empty name yields nothing. A missing or empty value takes the
  // default, and quotes allow a comma in it; with no default the entry yields nothing. A folder
  // token must be followed by a separator.
  for (const Case& c : cases) EXPECT_EQ(list(c.text, c.flags), expand(c.expected, tree)) << c.text << " flags " << c.flags;
}

// An unaccepted key root throws, with the root named in the message, rather than giving an empty
// result.
TEST_F(FinderTree, LookupFailuresThatFailTheCall) {
  EXPECT_EQ(errorOf([&] { list("{$REG:HKU\\Software,Value,x}\\in.dat", 0); }), "[AL080] Bad registry key root HKU.");
  // HOME is saved before it is cleared so it can be put back at the end.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  unsetenv("HOME");
  unsetenv("XDG_CONFIG_HOME");
  // Without HOME and XDG_CONFIG_HOME the folder behind {$ADU} cannot be found, and the search
  // throws instead of returning nothing.
  EXPECT_EQ(errorOf([&] { list("{$ADU}\\x.dat", 0); }), "Special folder not available.");
  // The path lies under no known folder, so folders are resolved one after another until the one
  // that needs HOME fails.
  EXPECT_EQ(errorOf([&] { makeRelative("/nowhere/known/x.dat"); }), "Special folder not available.")
      << "MakeRelative computes folders until one fits";
  if (!home.empty()) setenv("HOME", home.c_str(), 1);
}

// The desktop file and mimeapps.list make a program the default for text/csv. The token resolves
// an extension to the folder of that program's Exec command.
TEST_F(FinderTree, TheProgramForAnExtension) {
  const std::string data = test::freshFolder("xdg-data"), config = test::freshFolder("xdg-config");
  fs::create_directories(data + "/applications");
  std::ofstream(data + "/applications/pendrel-viewer.desktop")
      << "[Desktop Entry]\nType=Application\nName=Viewer\nExec=/usr/bin/env %f\nMimeType=text/csv;\n";
  std::ofstream(config + "/mimeapps.list") << "[Default Applications]\ntext/csv=pendrel-viewer.desktop\n";
  // Pointing both variables at the fresh folders makes the lookup read these files instead of the
  // user's own.
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  fs::create_directories(text::ansiToUtf8(support::TSpecialFolder::TempFolder()));  // for the probe file
  // ".csv" maps to text/csv, and the program /usr/bin/env gives the folder /usr/bin/; the rest of
  // the entry follows with a slash.
  EXPECT_EQ(list("{$EXT:.csv}\\viewer.cfg", 0), "/usr/bin/viewer.cfg");
  // The extension works without its dot, and with nothing after the token the result is the folder
  // with its trailing slash.
  EXPECT_EQ(list("{$EXT:csv}", 0), "/usr/bin/");
  // An extension with no known type gives no result rather than an error.
  EXPECT_EQ(list("{$EXT:no-such-kind}\\viewer.cfg", 0), "");
  // Cleared so later tests go back to the default locations.
  unsetenv("XDG_DATA_HOME");
  unsetenv("XDG_CONFIG_HOME");
}

TEST_F(FinderTree, LatestAndFirst) {
  // The times are 1000, 3000, 2000 and 3000 seconds, so two files tie for the latest.
  touch(tree + "/t/old.log", 1000);
  touch(tree + "/t/new.log", 3000);
  touch(tree + "/t/mid.log", 2000);
  touch(tree + "/t/new2.log", 3000);
  // new.log and new2.log both have time 3000. new.log sorts first because '.' comes before '2',
  // and the tie keeps it.
  EXPECT_EQ(list("$D/t/*.log", kFindLatest), tree + "/t/new.log") << "the earliest among equal times";
  EXPECT_EQ(list("$D/t/*.log", kFindLatest | kFindFirst), tree + "/t/new.log") << "Latest decides over First";
  // Without kFindLatest, kFindFirst keeps the first name in the order mid, new, new2, old.
  EXPECT_EQ(list("$D/t/*.log", kFindFirst), tree + "/t/mid.log");
  EXPECT_EQ(list("$D/t/none.log|$D/t/old.log", kFindLatest), tree + "/t/old.log") << "Latest implies Exists";
  EXPECT_EQ(list("$D/t/none.log", kFindLatest), "");
  // "s*" matches sub and "o*" matches other. With no time to compare, the first entry's folder
  // wins.
  EXPECT_EQ(list("$D/s*|$D/o*", kFindLatest | kFindDirectory), tree + "/sub") << "folders have no time: the first";
}

TEST_F(FinderTree, ForcePathCreatesTheFolder) {
  // kFindForcePath creates the parent folders of a file name, but not the file.
  EXPECT_EQ(list("$D/made/deeper/x.dat", kFindForcePath), tree + "/made/deeper/x.dat");
  EXPECT_TRUE(fs::is_directory(tree + "/made/deeper"));
  EXPECT_FALSE(fs::exists(tree + "/made/deeper/x.dat")) << "only the folder is made";
  // With kFindDirectory the whole name is a folder, so its last part is created too.
  EXPECT_EQ(list("$D/tools/bin", kFindForcePath | kFindDirectory), tree + "/tools/bin");
  EXPECT_TRUE(fs::is_directory(tree + "/tools/bin"));
  // kFindWriteable keeps an existing file in a folder that can be written to.
  EXPECT_EQ(list("$D/b.csv", kFindWriteable), tree + "/b.csv");
  EXPECT_EQ(list("$D/absent/x.dat", kFindWriteable), "") << "a missing folder is not writeable without ForcePath";
  // A drive path has no existing ancestor here, so nothing can be created and the name is dropped.
  EXPECT_EQ(list("C:\\Data\\x.dat", kFindForcePath), "") << "no existing ancestor at all: removed";
  // The writeable check creates a probe file whose name starts with "$WC"; none may remain in the
  // tree afterwards.
  for (const auto& e : fs::directory_iterator(tree))
    EXPECT_NE(e.path().filename().string().rfind("$WC", 0), 0u) << "the probe file is removed";
  // A file system nobody can write to, root included.
  EXPECT_EQ(list("/proc/pendrel-x.dat", kFindWriteable), "");
  EXPECT_EQ(list("/proc/pendrel/x.dat", kFindForcePath), "");
}

TEST_F(FinderTree, ReadOnlyFolderAndFile) {
  // locked.dat sits in a folder made read-only (0555); ro-file.dat is itself read-only (0444) in a
  // writeable folder.
  touch(tree + "/ro/locked.dat");
  touch(tree + "/rw/ro-file.dat");
  ::chmod((tree + "/rw/ro-file.dat").c_str(), 0444);
  ::chmod((tree + "/ro").c_str(), 0555);
  // Runs without the override capabilities; as root, every name would otherwise count as
  // writeable.
  const auto seen = asOrdinaryUser([&] {
    return list("$D/ro/locked.dat|$D/ro/new.dat|$D/rw/ro-file.dat", kFindWriteable) + ";" +
           list("$D/rw/ro-file.dat|$D/rw/*.dat", kFindWriteable | kFindExists);
  });
  ::chmod((tree + "/ro").c_str(), 0755);
  if (!seen) GTEST_SKIP() << "cannot give up the capabilities that override file permissions here";
  // The first search keeps only ro-file.dat: a read-only folder drops existing and new names
  // alike, while a read-only file passes kFindWriteable alone. Adding kFindExists drops that file
  // too, so the second search returns nothing.
  EXPECT_EQ(*seen, tree + "/rw/ro-file.dat;") << "names in a read-only folder are dropped; a read-only file only with Exists";
}

TEST_F(FinderTree, UnreadableFolderInARecursiveSearch) {
  // a6.csv exists, but mode 0 on its folder hides it once the override capabilities are gone.
  touch(tree + "/sub/closed/a6.csv");
  ::chmod((tree + "/sub/closed").c_str(), 0);
  const auto seen = asOrdinaryUser([&] { return list("$D/a*.csv", kFindRecurse); });
  ::chmod((tree + "/sub/closed").c_str(), 0755);
  if (!seen) GTEST_SKIP() << "cannot give up the capabilities that override file permissions here";
  // The result equals the recursive case in SearchTexts: the unreadable folder is skipped without
  // an error and the rest of the walk goes on.
  EXPECT_EQ(*seen, expand("$D/A1.CSV|$D/a1.csv|$D/a2.csv|$D/other/a9.csv|$D/sub/a4.csv|$D/sub/deeper/a5.csv", tree));
  // closed lies under sub, not directly in the tree, so this path does not exist; the search runs
  // in the parent.
  EXPECT_EQ(list("$D/closed/a*.csv", 0), "") << "a folder that is not there";
}

TEST_F(FinderTree, NamesBeyondTheWorkingCodePage) {
  touch(tree + "/u/\xE4\xB8\xAD\xE6\x96\x87.csv");  // two CJK characters
  // The name needs more than the working code page holds, so it must stay UTF-8 throughout the
  // search.
  EXPECT_EQ(list("$D/u/*.csv", kFindExists), tree + "/u/\xE4\xB8\xAD\xE6\x96\x87.csv");
  // The part before ".csv" is six bytes but two characters, so each '?' matches a whole character,
  // not a byte.
  EXPECT_EQ(list("$D/u/??.csv", 0), tree + "/u/\xE4\xB8\xAD\xE6\x96\x87.csv");
}

TEST(FolderTokens, TheTableAndWhatEachStandsFor) {
  std::vector<std::string> tokens{"already there"};
  // The vector holds one entry before the call and 24 after it. Token texts are checked at
  // positions 1, 5, 21 and 23.
  GetFolderTokens(tokens);
  ASSERT_EQ(tokens.size(), 24u);
  EXPECT_EQ(tokens[1], "{$WW}\\");
  EXPECT_EQ(tokens[5], "{$WT}\\");
  EXPECT_EQ(tokens[21], "{$ADSD}\\");
  EXPECT_EQ(tokens[23], "{$AWFA}\\");
  // Folder tokens resolve under the root named by PENDREL_FOLDER_ROOT, which must be set.
  const std::string root = std::getenv("PENDREL_FOLDER_ROOT");
  const std::string appData = text::ansiToUtf8(support::TSpecialFolder::AppDataFolder());
  const std::string common = root + "/var/lib";
  // Maps indices to expected folders. Each ends with a separator so a name can be appended;
  // indices 21 and 22 resolve without the root.
  const std::map<std::size_t, std::string> expected = {
      {0, root + "/usr/"},
      {1, root + "/usr/lib/"},
      {8, appData + "/Nelvoran/"},
      {13, appData + "/Nelvoran/Suite 7.1/"},
      {20, common + "/Nelvoran/Suite 7.1/Solver/"},
      {21, "/"},
      {22, "/Solver/"},
  };
  // Each mismatch reports the token text as well.
  for (const auto& [index, folder] : expected) EXPECT_EQ(folderOfToken(index), folder) << folderToken(index);
  // Resolving index 20 has created the folder on disk.
  EXPECT_TRUE(fs::is_directory(common + "/Nelvoran/Suite 7.1/Solver")) << "the maker's folders are made";
  // What the find-file test dialog shows: every token resolves, with flags 0, to its folder + name.
  for (std::size_t i = 0; i < kFolderTokenCount; ++i)
    EXPECT_EQ(findFiles(std::string(folderToken(i)) + "Test.dat", 0), folderOfToken(i) + "Test.dat");
}

TEST(MakeRelative, TokensForKnownFolders) {
  const std::string root = std::getenv("PENDREL_FOLDER_ROOT");
  const std::string appData = text::ansiToUtf8(support::TSpecialFolder::AppDataFolder());
  const std::string temp = text::ansiToUtf8(support::TSpecialFolder::TempFolder());
  // The cases show that a known folder prefix, matched ignoring letter case, is replaced by its
  // token, and the rest keeps its own case joined by backslashes. A temporary path written with
  // backslashes is still recognised. Names outside every folder, drive names and a folder itself
  // without a trailing separator are left as given.
  struct Case {
    std::string name, expected;
  } cases[] = {
      {appData + "/Nelvoran/cfg/x.xml", "{$ADU}\\cfg\\x.xml"},
      {appData + "/Nelvoran/Suite 7.1/Solver/x.xml", "{$ADU}\\Suite 7.1\\Solver\\x.xml"},
      {root + "/USR/LIB/pendrel/x.so", "{$WW}\\LIB\\pendrel\\x.so"},  // letter case ignored; the system folder is under /usr
      {root + "/opt/common/x", "{$WPF}\\common\\x"},
      {temp + "\\sub\\log.txt", "{$WT}\\sub\\log.txt"},
      {"/mnt/data/x.dat", "/mnt/data/x.dat"},
      {"D:\\Data\\x.dat", "D:\\Data\\x.dat"},
      {root + "/usr", root + "/usr"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(makeRelative(c.name), c.expected) << c.name;
    // Only results that became tokens are expanded back. Letter case is ignored because the
    // input's case may differ from the folder's.
    if (c.expected.starts_with("{$")) {
      EXPECT_EQ(ascii::lowered(findFiles(c.expected, 0)), ascii::lowered(util::nativePath(c.name))) << "expands back";
    }
  }
}
