// The ToolLink object through its interface: the companion objects, FileName and TopicName with
// what each change drops, counting and the item tree of a catalogue in the sandbox, and the
// commands it runs (a recorder program stands for the started program). Runs as a stamped host
// whose internal name is "Host.Main".
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "harness/recording_desktop.h"
#include "harness/test_helpers.h"
#include "harness/module_environment.h"
#include "links/generated_catalogues.h"
#include "harness/sandbox.h"
#include "pendrel/registry.h"
#include "pendrel/text.h"

using namespace pendrel;

namespace {

using test::waitForLines;

// gtest sets this environment up before the first test and tears it down after the last. In the
// address-link test, what the desktop opens ends up as lines in the PENDREL_RECORD file.
const auto* const kDesktop = ::testing::AddGlobalTestEnvironment(new test::RecordingDesktop(ARGUMENT_RECORDER));

ComPtr<IToolLink> newLink() { return test::create<IToolLink>(CLSID_ToolLink); }

// Each catalogue gets its own fresh folder and a <name>.ResourceLink file wrapping the body in one
// ResourceLinks element. The temporary stream closes at the end of the statement, so the file is
// complete before the path is returned.
std::string writeCatalogue(const std::string& name, const std::string& body) {
  const std::string folder = test::freshFolder(name);
  const std::string path = folder + "/" + name + ".ResourceLink";
  std::ofstream(path) << "<ResourceLinks>" << body << "</ResourceLinks>";
  return path;
}

// One wildcard section holds a Documents folder with one exec item whose data keeps {$EXE} as
// written.
const char* kDocuments = R"(<section id="*"><section id="Docs" title="Documents">)"
                         R"(<item id="Manual" title="User manual" type="exec" data="{$EXE}\manual.pdf"/>)"
                         R"(</section></section>)";

// Checks the call's result and copies the text, so a getter and its expected value fit in one
// line.
std::u16string textOf(HRESULT hr, const Bstr& b) {
  EXPECT_EQ(hr, S_OK);
  return std::u16string(b.view());
}

int32_t countOf(IToolLink& link) {
  int32_t n = -1;
  EXPECT_EQ(link.get_Count(&n), S_OK);
  return n;
}

ComPtr<IToolLinkItem> rootOf(IToolLink& link) {
  ComPtr<IToolLinkItem> root;
  EXPECT_EQ(link.RootItem(root.put()), S_OK);
  return root;
}

ComPtr<IToolLinkItem> child(IToolLinkItem& item, int32_t i) {
  ComPtr<IToolLinkItem> c;
  EXPECT_EQ(item.get_SubItem(i, c.put()), S_OK);
  return c;
}

// The setter is taken as a member pointer, so one helper puts both FileName and TopicName. On
// failure, the ASSERT leaves only this helper, not the calling test.
void setText(IToolLink& link, HRESULT (IToolLink::*put)(BSTR), const std::string& value) {
  ASSERT_EQ((link.*put)(Bstr(text::fromUtf8(value)).get()), S_OK);
}

// started begins at 7, which is neither VARIANT_TRUE nor VARIANT_FALSE, so a call that leaves it
// unset reads as not started. The streamed command names the failing case.
bool exec(IToolLink& link, const std::string& command, HRESULT expected = S_OK) {
  VARIANT_BOOL started = 7;
  EXPECT_EQ(link.ExecCommand(0, Bstr(text::fromUtf8(command)).get(), &started), expected) << command;
  return started == VARIANT_TRUE;
}

}  // namespace

TEST(ToolLinkObject, CompanionsFlagsAndNames) {
  auto link = newLink();
  ASSERT_TRUE(link);
  EToolLinkFlags flags{};
  EXPECT_EQ(link->get_Flags(&flags), S_OK);
  // A new object starts with tlfCloseOnStart alone, and put_Flags then keeps the value 6 as given.
  EXPECT_EQ(flags, tlfCloseOnStart);
  EXPECT_EQ(link->put_Flags(static_cast<EToolLinkFlags>(6)), S_OK);
  EXPECT_EQ(link->get_Flags(&flags), S_OK);
  EXPECT_EQ(static_cast<int>(flags), 6);

  ComPtr<ITagInterfaceList> a, b;
  EXPECT_EQ(link->get_InterfaceList(a.put()), S_OK);
  EXPECT_EQ(link->get_InterfaceList(b.put()), S_OK);
  ASSERT_TRUE(a);
  // Both calls give the same object, so the interface list is one companion per link.
  EXPECT_EQ(a.get(), b.get());

  Bstr value;
  EXPECT_EQ(textOf(link->get_FileName(value.put()), value), u"");
  EXPECT_EQ(textOf(link->get_TopicName(value.put()), value), u"");
  setText(*link, &IToolLink::put_TopicName, "Flowsheet");
  // Under the internal name Host.Main, "Flowsheet" is read back as "Host.Flowsheet". The dotted
  // list on the next lines is kept as given.
  EXPECT_EQ(textOf(link->get_TopicName(value.put()), value), u"Host.Flowsheet");
  setText(*link, &IToolLink::put_TopicName, "A.X, A.Y");
  EXPECT_EQ(textOf(link->get_TopicName(value.put()), value), u"A.X, A.Y");
  // Only a different text (letter case aside) is stored.
  setText(*link, &IToolLink::put_TopicName, "a.x, a.y");
  EXPECT_EQ(textOf(link->get_TopicName(value.put()), value), u"A.X, A.Y");
  // The upper-case spelling differs only in letter case, so the first spelling stays.
  setText(*link, &IToolLink::put_FileName, "Some\\Name.xml");
  setText(*link, &IToolLink::put_FileName, "SOME\\NAME.XML");
  EXPECT_EQ(textOf(link->get_FileName(value.put()), value), u"Some\\Name.xml");
}

TEST(ToolLinkObject, DocumentsExampleThroughTheItems) {
  const std::string file = writeCatalogue("documents", kDocuments);
  auto link = newLink();
  setText(*link, &IToolLink::put_FileName, file);  // a native path counts as one with folders
  setText(*link, &IToolLink::put_TopicName, "Any.Topic");
  EXPECT_EQ(countOf(*link), 1);
  auto root = rootOf(*link);
  ASSERT_TRUE(root);
  Bstr s;
  int32_t n = -1;
  // The root has an empty title and icon index -1. Below it, this folder reports 15 and the exec
  // item 13.
  EXPECT_EQ(textOf(root->get_Title(s.put()), s), u"");
  EXPECT_EQ(root->get_IconIndex(&n), S_OK);
  EXPECT_EQ(n, -1);
  EXPECT_EQ(root->get_Count(&n), S_OK);
  ASSERT_EQ(n, 1);
  auto folder = child(*root, 0);
  ASSERT_TRUE(folder);
  EXPECT_EQ(textOf(folder->get_Title(s.put()), s), u"Documents");
  EXPECT_EQ(textOf(folder->get_Command(s.put()), s), u"");
  EXPECT_EQ(folder->get_IconIndex(&n), S_OK);
  EXPECT_EQ(n, 15);
  auto manual = child(*folder, 0);
  ASSERT_TRUE(manual);
  EXPECT_EQ(textOf(manual->get_Title(s.put()), s), u"User manual");
  // The command is the item's type and its data joined by a comma, with {$EXE} left unexpanded.
  EXPECT_EQ(textOf(manual->get_Command(s.put()), s), u"exec,{$EXE}\\manual.pdf");
  EXPECT_EQ(manual->get_IconIndex(&n), S_OK);
  EXPECT_EQ(n, 13);
  EXPECT_EQ(manual->get_Count(&n), S_OK);
  EXPECT_EQ(n, 0);
  // Outside the children: none, and no failure.
  for (int32_t i : {-1, 1, 1000}) EXPECT_FALSE(child(*folder, i)) << i;
  // A null out pointer is refused with E_POINTER, while the out-of-range indexes above give S_OK
  // and no item.
  EXPECT_EQ(root->get_SubItem(0, nullptr), E_POINTER);
  // The same tree on every call.
  EXPECT_EQ(rootOf(*link).get(), root.get());
}

namespace {

// The number of levels below `item`, following the first child at each level.
int depthBelow(ComPtr<IToolLinkItem> item) {
  // Counts steps until get_SubItem fails or gives no item. For example, root, then folder, then
  // item gives 2.
  int depth = 0;
  for (;;) {
    ComPtr<IToolLinkItem> next;
    if (item->get_SubItem(0, next.put()) != S_OK || !next) return depth;
    item = std::move(next);
    ++depth;
  }
}

struct ToolRun {
  int status;
  std::string output;
};

// Runs PENDREL_TOOL through the shell with both output streams sent to a file in a fresh folder,
// then reads that file back. A status of -1 means the program did not exit normally.
ToolRun runTool(const std::string& args) {
  const std::string out = test::freshFolder("tool-out") + "/out.txt";
  const int status = std::system((std::string(PENDREL_TOOL) + " " + args + " > " + out + " 2>&1").c_str());
  std::ifstream in(out);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
}

}  // namespace

TEST(ToolLinkObject, ADeepCatalogueOnASmallStack) {
  const std::string file = writeCatalogue("deep", test::deepCatalogue(10000));
  int32_t count = -1;
  int depth = -1;
  // Building, walking and releasing all happen on the 256 KiB thread. A result depth of 10001 is
  // expected for deepCatalogue(10000).
  ASSERT_TRUE(test::onThreadWithStack(256 * 1024, [&] {
    auto link = newLink();
    setText(*link, &IToolLink::put_FileName, file);
    setText(*link, &IToolLink::put_TopicName, "A.X");
    count = countOf(*link);
    depth = depthBelow(rootOf(*link));
  }));  // the object and its tree are released on that thread too
  EXPECT_EQ(count, 1);
  EXPECT_EQ(depth, 10001);
}

TEST(ToolLinkObject, ADeeperCatalogueThroughTheTool) {
  const std::string file = writeCatalogue("deeper", test::deepCatalogue(60000));
  // The catalogue is loaded in a separate process, so a crash shows up as a non-zero status with
  // its output rather than ending this test program.
  const ToolRun run =
      runTool("call OruPendrel.ToolLink 'FileName=" + file + "' TopicName=A.X Count RootItem Count");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Count = 1"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("RootItem"), std::string::npos) << run.output;
}

TEST(ToolLinkObject, ReferencesThatMeetAgainAnswerAtOnce) {
  const std::string file = writeCatalogue("diamond", test::diamondCatalogue(32));
  // The clock starts before the object exists, so loading, counting and building the root all fall
  // under the one-second limit.
  const auto start = std::chrono::steady_clock::now();
  auto link = newLink();
  setText(*link, &IToolLink::put_FileName, file);
  setText(*link, &IToolLink::put_TopicName, "A.X");
  EXPECT_EQ(countOf(*link), 32);
  auto root = rootOf(*link);
  int32_t n = 0;
  ASSERT_TRUE(root);
  EXPECT_EQ(root->get_Count(&n), S_OK);
  EXPECT_EQ(n, 32);
  // Walked once per path, this would take 2^32 merges.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(ToolLinkObject, ManyLinksInOneSectionCostInProportion) {
  // The time RootItem takes to build the tree of n entries in one section (the file is loaded
  // before, by Count), the best of `runs`, each on a new object.
  auto secondsFor = [](const std::string& body, int32_t entries, int runs) {
    const std::string file = writeCatalogue("wide", body);
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
      auto link = newLink();
      setText(*link, &IToolLink::put_FileName, file);
      countOf(*link);
      const auto start = std::chrono::steady_clock::now();
      auto root = rootOf(*link);
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      int32_t n = 0;
      EXPECT_EQ(root->get_Count(&n), S_OK);
      EXPECT_EQ(n, entries);
    }
    return best;
  };
  struct Case {
    const char* what;
    std::string (*body)(int);
  } cases[] = {{"links", test::wideCatalogue}, {"folders", test::wideFolders}};
  for (const Case& c : cases) {
    const double small = secondsFor(c.body(10000), 10000, 2);
    const double large = secondsFor(c.body(100000), 100000, 1);
    // Ten times the entries may take up to twenty times the small case's best time; a cost that
    // grew with the square would take about a hundred times.
    EXPECT_LT(large, 20 * small) << c.what << ": " << small << " s for 10,000, " << large << " s for 100,000";
  }
}

TEST(ToolLinkObject, FileNameRebuildsTheTreeTopicNameKeepsIt) {
  const std::string first = writeCatalogue("first", R"(<section id="A.*"><item id="a" title="A link" type="exec" data="a"/></section>)");
  const std::string second = writeCatalogue("second", R"(<section id="*"><item id="b" title="B1" type="exec" data="b"/>)"
                                                      R"(<item id="c" title="B2" type="exec" data="c"/></section>)");
  auto link = newLink();
  setText(*link, &IToolLink::put_FileName, first);
  setText(*link, &IToolLink::put_TopicName, "A.X");
  EXPECT_EQ(countOf(*link), 1);
  auto tree = rootOf(*link);
  // The only section matches A.*, so the count drops to 0, yet RootItem still returns the same
  // tree object.
  setText(*link, &IToolLink::put_TopicName, "B.X");
  EXPECT_EQ(countOf(*link), 0);
  EXPECT_EQ(rootOf(*link).get(), tree.get());
  // A new FileName rebuilds: Count becomes 2 and RootItem returns a different object.
  setText(*link, &IToolLink::put_FileName, second);
  EXPECT_EQ(countOf(*link), 2);
  auto rebuilt = rootOf(*link);
  EXPECT_NE(rebuilt.get(), tree.get());
  int32_t n = 0;
  EXPECT_EQ(rebuilt->get_Count(&n), S_OK);
  EXPECT_EQ(n, 2);
  // The old tree lives on while the host holds it.
  EXPECT_EQ(tree->get_Count(&n), S_OK);
  EXPECT_EQ(n, 1);
}

TEST(ToolLinkObject, NoFilesMeansNothingToShow) {
  auto link = newLink();
  // A missing file is no error: the count is 0 and the root exists but is empty.
  setText(*link, &IToolLink::put_FileName, test::freshFolder("none") + "/missing.ResourceLink");
  EXPECT_EQ(countOf(*link), 0);
  auto root = rootOf(*link);
  int32_t n = -1;
  ASSERT_TRUE(root);
  EXPECT_EQ(root->get_Count(&n), S_OK);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(link->Select(0), S_OK);  // no window without links, display or not
}

TEST(ToolLinkObject, ExecStartsAProgramWithoutAShell) {
  const std::string folder = test::freshFolder("exec");
  const std::string record = folder + "/args.txt";
  const std::string canary = folder + "/canary";
  // The recorder writes each argument it receives as one line in the file named here, and
  // waitForLines reads them back.
  setenv("PENDREL_RECORD", record.c_str(), 1);
  auto link = newLink();
  // Single quotes keep the double quotes inside them, and double quotes keep the apostrophe. The
  // ;, $( and ) characters stay plain text, which gives the six arguments in expected.
  EXPECT_TRUE(exec(*link, std::string("exec,\"") + ARGUMENT_RECORDER + "\" 'two words' 'a\" \"b' \"it's\" " +
                              "plain;touch $(touch " + canary + ")"));
  const std::vector<std::string> expected = {"two words", "a\" \"b", "it's", "plain;touch", "$(touch", canary + ")"};
  EXPECT_EQ(waitForLines(record), expected);
  EXPECT_NE(::access(canary.c_str(), F_OK), 0) << "no shell ran any of it";
  unsetenv("PENDREL_RECORD");
  // A program that is not there: the message (on standard error without a display), and the
  // command still counts as started.
  EXPECT_TRUE(exec(*link, "exec," + folder + "/no-such-program"));
}

TEST(ToolLinkObject, AnAddressLinkNamingAProgramIsShownNotRun) {
  const std::string folder = test::freshFolder("url-program");
  const std::string record = folder + "/args.txt", canary = folder + "/canary", script = folder + "/tool";
  // This is a runnable script, so running it instead of showing it would create the canary file.
  std::ofstream(script) << "#!/bin/sh\ntouch " << canary << "\n";
  ::chmod(script.c_str(), 0755);
  setenv("PENDREL_RECORD", record.c_str(), 1);
  auto link = newLink();
  // The script's path reaches the desktop, and the desktop's recorder writes it as one line.
  EXPECT_TRUE(exec(*link, "exec:url," + script));
  EXPECT_EQ(waitForLines(record), std::vector<std::string>{script}) << "the desktop's application for scripts";
  // Removed so the next waitForLines sees only the second command's line.
  std::filesystem::remove(record);
  EXPECT_TRUE(exec(*link, "exec:url,http://example.org/?a=1"));
  EXPECT_EQ(waitForLines(record), std::vector<std::string>{"http://example.org/?a=1"});
  // A program's bare name names no document: the message, and nothing started.
  EXPECT_FALSE(exec(*link, "exec:url,true"));
  unsetenv("PENDREL_RECORD");
  // The pause gives a script started late the time to create the canary before the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(canary)) << "the script was run";
}

TEST(ToolLinkObject, CommandsThatStartNothing) {
  auto link = newLink();
  // Empty data, a mailto type and an empty command each report not started.
  EXPECT_FALSE(exec(*link, "exec,"));
  EXPECT_FALSE(exec(*link, "exec:url,"));
  EXPECT_FALSE(exec(*link, "mailto,someone@example.org"));
  EXPECT_FALSE(exec(*link, ""));
  // The assistant's file is looked for first; none is found here.
  EXPECT_FALSE(exec(*link, "assist,no-such-assistant.xml"));
}

TEST(ToolLinkObject, AssistantCallsInOrder) {
  const std::string folder = test::freshFolder("assistant-installed");
  const std::string file = folder + "/wizard.xml", record = folder + "/calls.txt";
  std::ofstream(file) << "<wizard/>";
  using namespace registry;
  // Registers the class under the current user's Classes key, with its in-process server set to
  // the test assistant module. The key is deleted once both commands have run.
  const std::string key = "Software\\Classes\\CLSID\\{5B2F3A0F-59A6-45BD-9001-5D2B3982CB4A}";
  Key::create(Root::CurrentUser, key + "\\InprocServer32").setValue("", Value::string(TEST_ASSISTANT_MODULE));
  setenv("PENDREL_ASSISTANT_RECORD", record.c_str(), 1);
  auto link = newLink();
  VARIANT_BOOL started = 0;
  // The text after the file name is passed on through SetArgument. The second command has none,
  // and no SetArgument call is recorded for it.
  EXPECT_EQ(link->ExecCommand(0, Bstr(text::fromUtf8("assist," + file + ",step two")).get(), &started), S_OK);
  EXPECT_EQ(started, VARIANT_TRUE);
  EXPECT_EQ(link->ExecCommand(77, Bstr(text::fromUtf8("assist," + file)).get(), &started), S_OK);
  unsetenv("PENDREL_ASSISTANT_RECORD");
  deleteTree(Root::CurrentUser, key);
  // Show receives the number given to ExecCommand (0, then 77) and a second value, 1 when there
  // was an argument and 3 when there was none.
  const std::vector<std::string> expected = {"Load " + file, "SetInterfaceList object", "SetArgument step two",
                                             "Show 0 1",     "Load " + file, "SetInterfaceList object",
                                             "Show 77 3"};
  EXPECT_EQ(waitForLines(record), expected);
}

TEST(ToolLinkObject, AssistantThatIsNotInstalled) {
  const std::string file = test::freshFolder("assistant") + "/wizard.xml";
  std::ofstream(file) << "<wizard/>";
  auto link = newLink();
  // With the class not registered, ExecCommand returns REGDB_E_CLASSNOTREG and leaves an error
  // record behind.
  exec(*link, "assist," + file, REGDB_E_CLASSNOTREG);
  EXPECT_TRUE(test::takeErrorRecord().present);
}
