/*
 * Exercises the support layer through its public calls: the registry wrapper and its fallback from
 * the user's keys to the machine's, version stamps and the key paths built from them, the shared
 * wrappers, the registry command-line tool, message filling, program and document launching, and
 * special folders. Registry tests work inside a test::ScopedRegistry sandbox. Launch tests point
 * the recorder program at a file through PENDREL_RECORD and read its lines back with waitForLines.
 * Every test shares one process, so tests that change PATH, HOME or the signal state set them back
 * before they finish.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>

#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <thread>

#include "harness/test_helpers.h"
#include "base/errors.h"
#include "base/message_text.h"
#include "pendrel/folders.h"
#include "pendrel/shell.h"
#include "pendrel/registry.h"
#include "support/launch.h"
#include "support/reg_wrap.h"
#include "support/shared_wrappers.h"
#include "harness/recording_desktop.h"
#include "harness/sandbox.h"
#include "support/special_folders.h"
#include "support/version_information.h"

using namespace pendrel;
using namespace pendrel::support;
using registry::Key;
using registry::Root;
using registry::Value;

namespace {

using test::errorOf;
using test::waitForLines;

// gtest takes ownership of the environment passed to AddGlobalTestEnvironment. The pointer is kept
// only so that registration runs during static initialisation. The document tests expect whatever
// this desktop hands to its application to appear in the record file.
const auto* const kDesktop = ::testing::AddGlobalTestEnvironment(new test::RecordingDesktop(ARGUMENT_RECORDER));

}  // namespace

// The first segment of a key text picks the root, in any letter case. The "HKCUB" form adds the
// base path shown here, and a trailing backslash is dropped. SetKeyText re-targets an existing
// wrapper, so each step checks both the root and the base path.
TEST(RegWrap, KeyTexts) {
  TRegWrap w("hkcub\\Tovrin Manual\\Provider");
  EXPECT_EQ(w.root(), Root::CurrentUser);
  EXPECT_EQ(w.basePath(), "Software\\Nelvoran\\Tovrin Manual\\Provider");
  w.SetKeyText("HKLM");
  EXPECT_EQ(w.root(), Root::LocalMachine);
  EXPECT_EQ(w.basePath(), "");
  w.SetKeyText("HKCUB");
  EXPECT_EQ(w.basePath(), "Software\\Nelvoran");
  w.SetKeyText("HKEY_CLASSES_ROOT\\CLSID\\");
  EXPECT_EQ(w.root(), Root::ClassesRoot);
  EXPECT_EQ(w.basePath(), "CLSID");
  // A root outside the accepted set raises AL080, and the message gives that root upper-cased, as
  // "hkxx" becoming HKXX shows.
  EXPECT_EQ(errorOf([] { TRegWrap bad("HKU\\Software"); }), "[AL080] Bad registry key root HKU.");
  EXPECT_EQ(errorOf([] { TRegWrap bad("hkxx"); }), "[AL080] Bad registry key root HKXX.");
}

TEST(RegWrap, ReadingAsTextWithTheMachineFallback) {
  test::ScopedRegistry sandbox("regwrap");
  Key machine = Key::create(Root::LocalMachine, "Software\\Nelvoran\\Tool");
  machine.setValue("OnlyMachine", Value::string("from machine"));
  machine.setValue("Both", Value::string("machine"));
  Key user = Key::create(Root::CurrentUser, "Software\\Nelvoran\\Tool");
  user.setValue("Both", Value::string("user"));
  user.setValue("Empty", Value::string(""));
  user.setValue("Number", Value::dword(42));
  user.setValue("Bytes", Value::binary({0x0A, 0xFF}));
  user.setValue("Many", Value::multiString({"a", "b"}));

  TRegWrap w("HKCUB\\Tool");
  // "Both" is found on the user's side, so the machine's value is never consulted. "OnlyMachine"
  // exists only on the machine's side and comes from the fallback.
  EXPECT_EQ(w.ReadValue("Both"), "user");
  EXPECT_EQ(w.ReadValue("OnlyMachine"), "from machine");
  // An empty string counts as absent, so the default is returned, exactly as for a missing value.
  EXPECT_EQ(w.ReadValue("Empty", "default"), "default");
  EXPECT_EQ(w.ReadValue("Missing", "default"), "default");
  // A DWORD reads as decimal text, and binary reads as upper-case hex pairs: 0x0A, 0xFF gives
  // "0AFF". A multi-string has no text form here, so its default is returned.
  EXPECT_EQ(w.ReadValue("Number"), "42");
  EXPECT_EQ(w.ReadValue("Bytes"), "0AFF");
  EXPECT_EQ(w.ReadValue("Many", "unreadable kind"), "unreadable kind");
  // The fallback is a temporary switch of the root. Once the read is done, the wrapper must point
  // at the user's side again.
  EXPECT_EQ(w.root(), Root::CurrentUser) << "the fallback switches back";
  TRegWrap m("HKLMB\\Tool");
  EXPECT_EQ(m.ReadValue("Both"), "machine");
  // A wrapper built from an explicit root and path has no fallback, so the user's value under the
  // same path stays invisible.
  TRegWrap noFallback(Root::LocalMachine, "Software\\Nelvoran\\Elsewhere");
  Key::create(Root::CurrentUser, "Software\\Nelvoran\\Elsewhere").setValue("v", Value::string("user only"));
  EXPECT_EQ(noFallback.ReadValue("v", "none"), "none");
  // Only the user's key is listed, in creation order. "OnlyMachine" from the machine's side does
  // not appear.
  EXPECT_EQ(w.GetValueNames(), (std::vector<std::string>{"Both", "Empty", "Number", "Bytes", "Many"}));
}

TEST(RegWrap, WritingCreatesTheMissingKeys) {
  test::ScopedRegistry sandbox("regwrap-write");
  TRegWrap w("HKCUB\\Writer");
  // The last segment names the value and the earlier ones are subkeys, which WriteValue creates
  // when they are missing.
  w.WriteValue("A\\B\\C\\Name", "value");
  EXPECT_TRUE(registry::keyExists(Root::CurrentUser, "Software\\Nelvoran\\Writer\\A\\B\\C"));
  EXPECT_EQ(w.ReadValue("A\\B\\C\\Name"), "value");
  // GetKeyNames lists direct subkeys only, so B and C under A are not listed.
  EXPECT_EQ(w.GetKeyNames(), std::vector<std::string>{"A"});
  w.WriteValue("Top", "caf\xE9");  // working text is Windows-1252
  // The stored text is the UTF-8 form of the working text passed to WriteValue.
  EXPECT_EQ(Key::open(Root::CurrentUser, "Software\\Nelvoran\\Writer")->value("Top")->text(), "caf\xC3\xA9");
}

TEST(RegWrap, ADamagedMachineHiveLeavesTheWrapperOnTheUsersSide) {
  test::ScopedRegistry sandbox("regwrap-damaged");
  // Overwriting the sandbox's machine hive with filler bytes makes any fallback read fail, while
  // the user's side still works.
  std::ofstream(sandbox.folder() + "/machine.db", std::ios::binary) << std::string(8192, 'x');
  TRegWrap w("HKCUB\\Damaged");
  w.WriteValue("Kept", "user");
  EXPECT_EQ(w.ReadValue("Kept"), "user");
  // Only a read that misses on the user's side reaches the damaged hive, so "Kept" above succeeds
  // and this read throws.
  EXPECT_THROW(w.ReadValue("Missing"), std::exception) << "the machine's hive cannot be read";
  // Even when the fallback throws, the root must come back to the user's side, or later writes
  // would be aimed at the broken hive.
  EXPECT_EQ(w.root(), Root::CurrentUser);
  w.WriteValue("Next", "after the failed fallback");
  EXPECT_EQ(Key::open(Root::CurrentUser, "Software\\Nelvoran\\Damaged")->value("Next"),
            Value::string("after the failed fallback"));
  EXPECT_EQ(w.ReadValue("Next"), "after the failed fallback");
}

TEST(RegWrap, AgreesWithThePendrelTool) {
  test::ScopedRegistry sandbox("regwrap-tool");
  TRegWrap w("HKCUB\\Shared");
  w.WriteValue("FromWrapper", "written by the wrapper");
  const std::string tool = PENDREL_TOOL;
  // The command goes through std::system and a shell, which is why the key is wrapped in single
  // quotes.
  const std::string query = tool + " reg query 'HKCU\\Software\\Nelvoran\\Shared' -v FromWrapper > " + sandbox.folder() + "/out.txt";
  ASSERT_EQ(std::system(query.c_str()), 0);
  std::ifstream in(sandbox.folder() + "/out.txt");
  std::string line;
  std::getline(in, line);
  EXPECT_NE(line.find("written by the wrapper"), std::string::npos) << line;
  const std::string add = tool + " reg add 'HKCU\\Software\\Nelvoran\\Shared' -v FromTool -d 'written by the tool' > /dev/null";
  ASSERT_EQ(std::system(add.c_str()), 0);
  // The wrapper's open key is closed before reading what the tool wrote, so the read opens the key
  // afresh.
  w.CloseKey();
  EXPECT_EQ(w.ReadValue("FromTool"), "written by the tool");
}

// These values come from the version stamp built into the test program itself.
TEST(VersionInformation, TheStampedProgram) {
  RVersionInformation v = TVersionInformation::GetProgramVersionInformation();
  EXPECT_EQ(v.Name, "support_tests");
  EXPECT_EQ(v.Version, "3.2.1.17");
  EXPECT_EQ(v.ShortVersion, "3.2.1");
  EXPECT_EQ(v.Build, "17");
  EXPECT_EQ(v.ProductName, "Suite.Pro");
  EXPECT_EQ(v.ProductVersion, "7.1");
  EXPECT_EQ(v.InternalName, "Solver.exe");
  EXPECT_EQ(v.Description, "Support services under test");
  EXPECT_EQ(v.LegalCopyright, "(c) the testers");
  EXPECT_EQ(v.OleSelfRegister, 0);
  EXPECT_GT(v.FileDate, 45000);
  // Handle 0 gives the key path of the running program. The internal name's extension is dropped
  // from the last segment.
  EXPECT_EQ(TVersionInformation::GetProgramKeyPath(0), "Software\\Nelvoran\\Suite.Pro\\7.1\\Solver");
  // An unknown handle gives empty information rather than an error.
  EXPECT_TRUE(TVersionInformation::GetVersionInformation(0xFFFF).FileName.empty()) << "an unknown handle";
}

TEST(VersionInformation, ProgramKeyPaths) {
  RVersionInformation v;
  v.InternalName = "Solver.dll";
  v.ProductName = "Suite";
  v.ProductVersion = "7.1";
  // The path is the product name, then the product version, then the internal name without its
  // extension.
  EXPECT_EQ(TVersionInformation::programKeyPathOf(v), "Software\\Nelvoran\\Suite\\7.1\\Solver");
  v = {};
  v.Name = "Solver";
  v.ProductVersion = "7.1";
  // With no product name, the path goes under "Common Components" as the name and version joined
  // by a space. With no version, the name stands alone.
  EXPECT_EQ(TVersionInformation::programKeyPathOf(v), "Software\\Nelvoran\\Common Components\\Solver 7.1");
  v.ProductVersion = "";
  EXPECT_EQ(TVersionInformation::programKeyPathOf(v), "Software\\Nelvoran\\Common Components\\Solver");
}

TEST(VersionInformation, InstalledProductsAndTheUser) {
  test::ScopedRegistry sandbox("products");
  const std::string base = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
  auto entry = [&](const std::string& key, const std::string& publisher, const std::string& name,
                   const std::string& version) {
    Key k = Key::create(Root::LocalMachine, base + key);
    k.setValue("Publisher", Value::string(publisher));
    k.setValue("DisplayName", Value::string(name));
    k.setValue("DisplayVersion", Value::string(version));
  };
  // Only keys written in braces are read, so "NoBrace" is skipped even though its publisher is
  // also used by an accepted entry.
  entry("{1}", "Saldane Ltd", "Solver 7.1", "7.1");
  entry("{2}", "corvel", "Solver", "7.1");
  entry("{3}", "Pimbrook Technology plc", "Old Tool", "1.0");
  entry("{4}", "Someone Else", "Other", "2.0");
  entry("NoBrace", "Saldane Ltd", "Hidden", "1.0");
  std::vector<std::string> list;
  TVersionInformation::GetInstalledProducts(list, false);
  // A display name that already ends with its version is not given the version again, so "Solver"
  // 7.1 and "Solver 7.1" both become "Solver 7.1". Without the flag, only the first two publishers
  // count.
  EXPECT_EQ(list, (std::vector<std::string>{"Solver 7.1", "Solver 7.1"}));
  list.clear();
  TVersionInformation::GetInstalledProducts(list, true);
  // The flag adds the third publisher's products. The fourth publisher's entry is left out in both
  // calls.
  EXPECT_EQ(list, (std::vector<std::string>{"Solver 7.1", "Solver 7.1", "Old Tool 1.0"}));

  EXPECT_FALSE(TVersionInformation::GetUserName().empty());
  // The SID text is built from the effective user id.
  EXPECT_EQ(TVersionInformation::GetUserSidText(), "S-1-22-1-" + std::to_string(::geteuid()));
}

TEST(SharedWrappers, MadeOnTheStandardKeys) {
  // openSharedWrappers must come before sharedWrappers. After closeSharedWrappers, asking for them
  // throws std::logic_error.
  openSharedWrappers();
  SharedWrappers& w = sharedWrappers();
  EXPECT_EQ(w.makerUser.basePath(), "Software\\Nelvoran");
  EXPECT_EQ(w.makerMachine.root(), Root::LocalMachine);
  EXPECT_EQ(w.programUser.basePath(), "Software\\Nelvoran\\Suite.Pro\\7.1\\Solver");
  EXPECT_EQ(w.dataMachine.basePath(), "Software\\Nelvoran\\Data");
  closeSharedWrappers();
  EXPECT_THROW(sharedWrappers(), std::logic_error);
}

namespace {

struct ToolRun {
  int status;
  std::string output;
};

// Runs the tool through the shell with stdout and stderr merged into one file, then returns the
// exit code and the whole output. The status is -1 when the tool did not exit normally, for
// instance when a signal killed it.
ToolRun runTool(const std::string& args) {
  const std::string out = test::freshFolder("tool-out") + "/out.txt";
  int status = std::system((std::string(PENDREL_TOOL) + " " + args + " > " + out + " 2>&1").c_str());
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

}  // namespace

TEST(RegTool, ExportFailsLoudlyAndNeverLeavesAHalfFile) {
  test::ScopedRegistry sandbox("tool-export");
  // A 70000-character value makes the export large, so the later size check proves the value was
  // written in full.
  Key::create(Root::CurrentUser, "Software\\Export").setValue("v", Value::string(std::string(70000, 'x')));
  const std::string key = "'HKCU\\Software\\Export'";

  // On Linux, writes to /dev/full always fail. The tool must report the failure and must not print
  // its success line.
  ToolRun full = runTool("reg export " + key + " /dev/full");
  EXPECT_NE(full.status, 0);
  EXPECT_NE(full.output.find("cannot write /dev/full"), std::string::npos) << full.output;
  EXPECT_EQ(full.output.find("exported HKCU"), std::string::npos) << full.output;

  const std::string file = sandbox.folder() + "/keys.reg";
  std::ofstream(file) << "previous export";
  // Both failing exports target the same file or a path in a missing folder. The file's first line
  // is then checked to prove neither failure touched the earlier export.
  ToolRun missingKey = runTool("reg export 'HKCU\\Software\\NoSuchKey' " + file);
  EXPECT_NE(missingKey.status, 0);
  ToolRun noFolder = runTool("reg export " + key + " " + sandbox.folder() + "/no/such/folder/keys.reg");
  EXPECT_NE(noFolder.status, 0);
  EXPECT_NE(noFolder.output.find("cannot write"), std::string::npos) << noFolder.output;
  std::ifstream kept(file);
  std::string previous;
  std::getline(kept, previous);
  EXPECT_EQ(previous, "previous export") << "a failed export replaced the old file";

  ToolRun ok = runTool("reg export " + key + " " + file + " /y");  // replacing a file is asked for
  EXPECT_EQ(ok.status, 0) << ok.output;
  EXPECT_GT(std::filesystem::file_size(file), 70000u);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(sandbox.folder()))
    if (entry.path().filename().string().rfind(".pendrel-export", 0) == 0) left.push_back(entry.path());
  EXPECT_TRUE(left.empty()) << "a temporary file was left behind";
}

TEST(RegTool, ImportingAFolderSaysSo) {
  test::ScopedRegistry sandbox("tool-import");
  // Passing a folder where a registry file is expected must fail with a message that names the
  // folder.
  ToolRun r = runTool("reg import " + sandbox.folder());
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find(sandbox.folder() + " is a folder, not a registry file"), std::string::npos) << r.output;
}

// Values go in where the text has "%s", in order, and are never read as texts themselves.
TEST(MessageText, FillsEachMarkInOrder) {
  struct Case {
    const char* text;
    std::initializer_list<std::string_view> values;
    const char* expected;
  };
  // In the "%s%s" case, the first mark receives "%s" as plain text, and scanning continues after
  // the inserted value, so the second mark receives "x".
  const Case cases[] = {
      {"File \"%s\" not found.", {"a b"}, "File \"a b\" not found."},
      {"[%s] and %s", {"1", "two"}, "[1] and two"},
      {"%s%s", {"%s", "x"}, "%sx"},             // a value holding a mark stays as it is
      {"no marks", {"x"}, "no marks"},          // a value beyond the marks is unused
      {"%s and %s", {"one"}, "one and %s"},     // a mark beyond the values stays
      {"100% sure %s", {"!"}, "100% sure !"},   // a lone % is text
      {"ends in %", {"x"}, "ends in %"},
  };
  for (const Case& c : cases) EXPECT_EQ(fillMessage(c.text, c.values), c.expected) << c.text;
}

TEST(Launch, MessagesAndListFields) {
  // Codes 0, 2, 3 and 11 have their own messages. Any other code up to 32, negative ones included,
  // gets the generic AL024 text with the number. Codes above 32 mean success and give an empty
  // text.
  EXPECT_EQ(LaunchErrorText(2, "C:\\x.doc"), "[AL022] File \"C:\\x.doc\" not found.");
  EXPECT_EQ(LaunchErrorText(3, "/no/dir"), "[AL023] Path \"/no/dir\" not found.");
  EXPECT_EQ(LaunchErrorText(11, "x"), "[AL021] Bad program file \"x\".");
  EXPECT_EQ(LaunchErrorText(0, "x"), "[AL020] Out of memory/resources launching program.");
  EXPECT_EQ(LaunchErrorText(5, "x"), "[AL024] Error 5 launching program");
  EXPECT_EQ(LaunchErrorText(-1, "x"), "[AL024] Error -1 launching program");
  EXPECT_EQ(LaunchErrorText(33, "x"), "");

  // A field with a comma, an apostrophe, a trailing blank or parentheses is wrapped in double
  // quotes. One holding only double quotes is wrapped in single quotes. When both kinds of quote
  // occur, the inner double quotes become single quotes inside double quotes. An empty field stays
  // empty.
  const std::pair<std::string, std::string> quoted[] = {
      {"plain", "plain"},        {"a,b", "\"a,b\""},           {"it's", "\"it's\""},
      {"say \"hi\"", "'say \"hi\"'"}, {"it's \"x\"", "\"it's 'x'\""}, {"trailing blank ", "\"trailing blank \""},
      {"", ""},                  {"(x)", "\"(x)\""},
  };
  for (const auto& [in, out] : quoted) EXPECT_EQ(QuoteField(in), out) << in;
  // The second argument names the separator, so a semicolon triggers quoting here.
  EXPECT_EQ(QuoteField("a;b", ";"), "\"a;b\"");
  // Each quoted form must come back unchanged from NextToken, which also removes the token and its
  // comma from the front of the list.
  for (const std::string text : {"plain", "a,b", "it's", "say \"hi\"", " padded ", "x(y)"}) {
    std::string list = QuoteField(text) + ",next";
    EXPECT_EQ(NextToken(list), text) << text;
    EXPECT_EQ(list, "next");
  }
  // Blanks around unquoted tokens are trimmed, and either quote kind groups a token. The trailing
  // comma yields one empty token and leaves the list empty.
  std::string list = "  first , 'second,with comma', \"third\",";
  EXPECT_EQ(NextToken(list), "first");
  EXPECT_EQ(NextToken(list), "second,with comma");
  EXPECT_EQ(NextToken(list), "third");
  EXPECT_EQ(NextToken(list), "");
  EXPECT_EQ(list, "");
}

TEST(Launch, ProgramsGetLiteralArgumentsAndNoShell) {
  const std::string folder = test::freshFolder("launch");
  const std::string record = folder + "/args.txt";
  const std::string canary = folder + "/canary";
  setenv("PENDREL_RECORD", record.c_str(), 1);
  // Each shell construct would create the canary if a shell read the parameters. Only the blanks
  // and the double quotes around "two words" may split them.
  const std::string parameters = "first ; touch " + canary + " $(touch " + canary + ") | `touch " + canary +
                                 "` \"two words\"";
  int result = shellOpen(ARGUMENT_RECORDER, parameters, folder);
  // shellOpen follows the same convention as the message table: a result above 32 is success, and
  // LaunchErrorText gives an empty text for it.
  EXPECT_GT(result, 32);
  EXPECT_EQ(LaunchErrorText(result, ARGUMENT_RECORDER), "");
  auto lines = waitForLines(record);
  const std::vector<std::string> expected = {"first", ";", "touch", canary, "$(touch", canary + ")", "|",
                                             "`touch", canary + "`", "two words"};
  EXPECT_EQ(lines, expected);
  EXPECT_NE(::access(canary.c_str(), F_OK), 0) << "no shell ran any of it";

  const std::string missing = folder + "/no-such-program";
  // A missing file gives 2, a missing folder gives 3, and a bare name not found on PATH gives 2.
  result = shellOpen(missing, "", "");
  EXPECT_EQ(result, 2);
  EXPECT_EQ(LaunchErrorText(result, missing), "[AL022] File \"" + missing + "\" not found.");
  EXPECT_EQ(shellOpen(folder + "/no/such/folder/prog", "", ""), 3);
  EXPECT_EQ(shellOpen("no-such-program-on-the-path", "", ""), 2);
}

namespace {

// The names are sorted so that comparisons do not depend on the order in which the directory is
// listed.
std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(Launch, TheProgramForAKindOfDocument) {
  const std::string temp = test::freshFolder("temp");
  setenv("PENDREL_FOLDER_TEMP", temp.c_str(), 1);
  // The leading dot is optional. The probe file this lookup creates under the temp folder, and its
  // folder, must be removed afterwards.
  EXPECT_EQ(FindExecutableForExtension(".txt"), ARGUMENT_RECORDER);
  EXPECT_EQ(FindExecutableForExtension("txt"), ARGUMENT_RECORDER);
  EXPECT_TRUE(filesIn(temp).empty()) << "the probe and its folder are gone";
  EXPECT_EQ(FindExecutableForExtension("no-such-kind-of-file"), "");
  // An extension that holds a path is refused, giving an empty result just like an unknown kind.
  EXPECT_EQ(FindExecutableForExtension("../../txt"), "");

  // Names another user could plant in the shared folder are never followed or reused.
  const std::string victim = test::freshFolder("victim") + "/created-through-a-link";
  // A symlink named like the probe points at a path that does not exist yet. A regular file with a
  // probe-like name holds content that must survive.
  std::filesystem::create_symlink(victim, temp + "/Tmp.txt");
  std::ofstream(temp + "/Tmp.doc") << "kept";
  EXPECT_EQ(FindExecutableForExtension("txt"), ARGUMENT_RECORDER);
  FindExecutableForExtension("doc");
  EXPECT_FALSE(std::filesystem::exists(victim)) << "the probe went through a planted link";
  // Both planted names are still there, so the lookup neither removed nor replaced them.
  EXPECT_EQ(filesIn(temp), (std::vector<std::string>{"Tmp.doc", "Tmp.txt"}));
  std::ifstream kept(temp + "/Tmp.doc");
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "kept");
  unsetenv("PENDREL_FOLDER_TEMP");
}

TEST(Launch, AProgramStartsCleanOfTheHostsDescriptorsAndSignals) {
  const std::string folder = test::freshFolder("launch-state");
  const std::string record = folder + "/state.txt";
  setenv("PENDREL_RECORD", record.c_str(), 1);
  // PENDREL_RECORD_STATE makes the recorder write its open descriptors above 2 and its blocked and
  // ignored signal masks, instead of its arguments.
  setenv("PENDREL_RECORD_STATE", "1", 1);
  // The host's own descriptors, none of them close-on-exec, and its signal state.
  int plain = ::open("/dev/null", O_RDONLY);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(plain, 3);
  ASSERT_GE(socketFd, 3);
  sigset_t blocked, previousMask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGINT);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previousMask), 0);
  auto previousPipe = std::signal(SIGPIPE, SIG_IGN);
  auto previousHup = std::signal(SIGHUP, SIG_IGN);

  // The launch happens while every descriptor opened above is still open, SIGTERM and SIGINT are
  // blocked, and SIGPIPE and SIGHUP are ignored.
  const int result = shellOpen(ARGUMENT_RECORDER, "", folder);

  // The host's signal state and descriptors are put back right after the launch, so the rest of
  // the test run does not inherit them.
  std::signal(SIGPIPE, previousPipe);
  std::signal(SIGHUP, previousHup);
  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  for (int fd : {plain, pipeEnds[0], pipeEnds[1], socketFd}) ::close(fd);
  unsetenv("PENDREL_RECORD_STATE");
  EXPECT_GT(result, 32);
  const auto lines = waitForLines(record);
  // An empty list after "fds above 2:" and all-zero masks mean the program inherited no extra
  // descriptor, no blocked signal and no ignored signal.
  const std::vector<std::string> clean = {"fds above 2:", "SigBlk: 0000000000000000", "SigIgn: 0000000000000000"};
  EXPECT_EQ(lines, clean);
}

TEST(Launch, BareNamesSearchPathOnlyAndDocumentsAreNeverRun) {
  const std::string folder = test::freshFolder("launch-names");
  const std::string record = folder + "/args.txt";
  setenv("PENDREL_RECORD", record.c_str(), 1);
  const std::string canary = folder + "/canary";
  auto script = [&](const std::string& name) {
    const std::string path = folder + "/" + name;
    std::ofstream(path) << "#!/bin/sh\ntouch " << canary << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  };
  // Both scripts only touch the canary. Running either one, instead of opening it, fails the final
  // check.
  script("true");
  const std::string notes = script("notes.txt");

  // "true" is the one on PATH, not the one in the working folder.
  const std::string bin = test::freshFolder("bin");
  std::filesystem::copy_file(ARGUMENT_RECORDER, bin + "/pendrel-recorded");
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", (":" + bin + "::/usr/bin:/bin").c_str(), 1);  // empty entries are not the current folder
  EXPECT_EQ(::chdir(folder.c_str()), 0);
  // The "true" script in the working folder has the same name as the program on PATH, so success
  // here must come from the PATH search.
  EXPECT_GT(shellOpen("true", "", folder), 32);
  // A bare name that exists neither on PATH nor in the working folder gives 2.
  EXPECT_EQ(shellOpen("notes-not-here.txt", "", folder), 2);
  // The recorder copied into the PATH folder runs under its bare name with the literal argument
  // "found".
  EXPECT_GT(shellOpen("pendrel-recorded", "found", folder), 32);
  EXPECT_EQ(waitForLines(record), std::vector<std::string>{"found"});
  std::filesystem::remove(record);

  // An executable document opens with the desktop's application for its kind.
  EXPECT_GT(shellOpen(notes, "", folder), 32);
  EXPECT_EQ(waitForLines(record), std::vector<std::string>{notes});
  std::filesystem::remove(record);
  // A bare name that matches a document in the working folder is handed to the desktop's
  // application as its full path.
  EXPECT_GT(shellOpen("notes.txt", "", folder), 32) << "by its bare name, as a document of the working folder";
  EXPECT_EQ(waitForLines(record), std::vector<std::string>{notes});
  setenv("PATH", savedPath.c_str(), 1);
  EXPECT_EQ(::chdir("/"), 0);
  // The pause gives any wrongly started script time to create the canary before the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(canary)) << "a script in the working folder or a document was run";
}

TEST(Launch, DocumentsAndAddressesAreShownNeverRun) {
  const std::string folder = test::freshFolder("launch-documents");
  const std::string record = folder + "/args.txt", canary = folder + "/canary";
  setenv("PENDREL_RECORD", record.c_str(), 1);
  const std::string bin = test::freshFolder("launch-documents-bin");
  auto script = [&](const std::string& path) {
    std::ofstream(path) << "#!/bin/sh\ntouch " << canary << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  };
  const std::string program = script(folder + "/tool");
  script(bin + "/pendrel-on-path");
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", (bin + ":/usr/bin:/bin").c_str(), 1);

  struct Case {
    std::string target, directory;
    // A result of 0 is only a marker in this table, since a real success is any value above 32.
    int result;                // 0: success (above 32)
    std::string handedOver;   // what the desktop's application received
  } cases[] = {
      {program, "", 0, program},                          // an executable script by its path
      {"tool", folder, 0, program},                       // by its name in the folder given
      {"pendrel-on-path", "", 2, ""},                     // a program on PATH is no document
      {"http://example.org/a?b=1", "", 0, "http://example.org/a?b=1"},
      {folder + "/missing", "", 2, ""},
      {folder + "/no/such/folder/x", "", 3, ""},
  };
  for (const Case& c : cases) {
    // The record is removed before each case, so waitForLines sees only the line written by this
    // case.
    std::filesystem::remove(record);
    // shellOpenDocument hands targets to the desktop's application and never runs them. A program
    // found only on PATH counts as missing and gives 2.
    const int result = shellOpenDocument(c.target, c.directory);
    if (c.result == 0) {
      EXPECT_GT(result, 32) << c.target;
      EXPECT_EQ(waitForLines(record), std::vector<std::string>{c.handedOver}) << c.target;
    } else {
      EXPECT_EQ(result, c.result) << c.target;
    }
  }
  setenv("PATH", savedPath.c_str(), 1);
  unsetenv("PENDREL_RECORD");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(canary)) << "a document or an address was run";
}

TEST(SpecialFolders, TheTableUnderTheTestRoot) {
  // Every special folder in this table lies under PENDREL_FOLDER_ROOT.
  const std::string root = std::getenv("PENDREL_FOLDER_ROOT");
  EXPECT_EQ(TSpecialFolder::ProgramFilesFolder(), root + "/opt");
  EXPECT_EQ(TSpecialFolder::CommonAppDataFolder(), root + "/var/lib");
  EXPECT_EQ(TSpecialFolder::WindowsFolder(), root + "/usr");
  EXPECT_EQ(TSpecialFolder::CommonFilesFolder(), root + "/opt/common");
  setenv("PENDREL_FOLDER_PERSONAL", "/custom/documents/", 1);
  EXPECT_EQ(TSpecialFolder::PersonalFolder(), "/custom/documents") << "an override, without its trailing slash";
  unsetenv("PENDREL_FOLDER_PERSONAL");
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  // With neither HOME nor XDG_CONFIG_HOME set, AppDataFolder has nothing to build on and throws.
  // HOME is restored straight afterwards.
  unsetenv("HOME");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(errorOf([] { TSpecialFolder::AppDataFolder(); }), "Special folder not available.");
  if (!home.empty()) setenv("HOME", home.c_str(), 1);
  EXPECT_EQ(TSpecialFolder::ExeFolder(), std::filesystem::path(PENDREL_TEST_EXE).parent_path().string());
}

TEST(SpecialFolders, MakerFoldersAreCreated) {
  const std::string base = TSpecialFolder::CommonAppDataFolder();
  // ProgramDataFolder creates the folder as well as naming it, so the directory must exist
  // afterwards.
  const std::string data = TSpecialFolder::ProgramDataFolder(base);
  EXPECT_EQ(data, base + "/Nelvoran/Suite 7.1/Solver");
  EXPECT_TRUE(std::filesystem::is_directory(data));
  EXPECT_EQ(TSpecialFolder::MakerFolder(base), base + "/Nelvoran");
  EXPECT_EQ(TSpecialFolder::ProductFolder(base), base + "/Nelvoran/Suite 7.1");
}

TEST(SpecialFolders, LatestFile) {
  const std::string folder = test::freshFolder("latest");
  const std::string a = folder + "/a", b = folder + "/b", c = folder + "/c";
  for (const auto& f : {a, b, c}) std::ofstream(f) << "x";
  // utimensat sets both the access time and the modification time, here to the given whole
  // seconds.
  auto setTime = [](const std::string& f, long seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, f.c_str(), times, 0);
  };
  setTime(a, 1000);
  setTime(b, 2000);
  setTime(c, 2000);
  // The newest modification time wins. When times are equal, the file listed first is kept, so the
  // result depends on the order of the list.
  EXPECT_EQ(TSpecialFolder::LatestFile({a, b, c}), b) << "the earliest among equal times";
  EXPECT_EQ(TSpecialFolder::LatestFile({c, b}), c);
  // Missing files are skipped. A list with no existing file, or an empty list, gives an empty
  // text.
  EXPECT_EQ(TSpecialFolder::LatestFile({folder + "/none", a}), a);
  EXPECT_EQ(TSpecialFolder::LatestFile({folder + "/none"}), "");
  EXPECT_EQ(TSpecialFolder::LatestFile({}), "");
}
