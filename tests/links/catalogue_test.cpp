// The catalogue as data: icons, topics, counting, merging and pruning on small settings trees,
// the command forms, the split of an "exec" line and the dialog's placement arithmetic.
#include <gtest/gtest.h>

#include <functional>

#include "harness/test_helpers.h"
#include "links/catalogue.h"
#include "links/generated_catalogues.h"
#include "links/link_command.h"
#include "links/link_placement.h"

using namespace pendrel;
using namespace pendrel::links;

namespace {

// Wraps the inner markup in the ResourceLinks element and loads it into an unnamed root section,
// so each test writes only its sections.
std::unique_ptr<support::TMSSection> tree(const std::string& body) {
  auto root = std::make_unique<support::TMSSection>("");
  support::ApplySettingsXml("<ResourceLinks>" + body + "</ResourceLinks>", *root);
  return root;
}

// "Title(icon)[command]{children}" for a whole subtree: one string to compare.
std::string shape(const CatalogueNode& n) {
  // Siblings are joined by single spaces, brackets appear only for a non-empty command and braces
  // only for children; it recurses once per level, so the deep-nesting test uses depthOf instead.
  std::string s;
  for (const auto& c : n.children) {
    if (!s.empty()) s += " ";
    s += c->title + "(" + std::to_string(c->iconIndex) + ")";
    if (!c->command.empty()) s += "[" + c->command + "]";
    if (!c->children.empty()) s += "{" + shape(*c) + "}";
  }
  return s;
}

}  // namespace

// Numbers 0 to 25 and icon names in any case give an index, and anything else falls to the
// fallback name, or to -1 without one: "26" with "tool" gives tool's 13, and a leading space or
// trailing letters make the text no number.
TEST(Catalogue, IconIndexOfNumbersNamesAndFallbacks) {
  struct Case {
    const char* text;
    const char* fallback;
    int index;
  } cases[] = {
      {"7", "", 7},        {"Graph", "", 7},     {"GRAPH", "tool", 7}, {"0", "", 0},    {"25", "", 25},
      {"26", "tool", 13},  {"gears", "tool", 13}, {"-1", "book", 1},  {"", "world", 6}, {"26", "", -1},
      {"07x", "", -1},     {" 7", "", -1},      {"folder", "", 15},
  };
  for (const Case& c : cases) EXPECT_EQ(IconIndexOf(c.text, c.fallback), c.index) << c.text << " / " << c.fallback;
  // Icon names by link type, ignoring case: tv gives book, exec:url gives world, and other exec
  // forms give tool.
  EXPECT_EQ(DefaultIconName("TV"), "book");
  EXPECT_EQ(DefaultIconName("assist"), "assist");
  EXPECT_EQ(DefaultIconName("Exec:URL"), "world");
  EXPECT_EQ(DefaultIconName("exec"), "tool");
  EXPECT_EQ(DefaultIconName("exec:other"), "tool");
}

// A topic without a dot takes the host topic's part before its dot, so "Flowsheet" under
// "Host.Main" becomes "Host.Flowsheet" and an empty host leaves ".Flowsheet"; text with a dot, a
// list included, passes unchanged.
TEST(Catalogue, TopicNormalisation) {
  EXPECT_EQ(NormaliseTopic("Flowsheet", "Host.Main"), "Host.Flowsheet");
  EXPECT_EQ(NormaliseTopic("Flowsheet", "Host"), "Host.Flowsheet");
  EXPECT_EQ(NormaliseTopic("Flowsheet", ""), ".Flowsheet");
  EXPECT_EQ(NormaliseTopic("A.X", "Host.Main"), "A.X");
  EXPECT_EQ(NormaliseTopic("A.X,A.Y", "Host.Main"), "A.X,A.Y");
}

// The "*" section serves every topic, the empty one too; the folder gets icon 15, the exec link
// 13, and each command is written as type, comma, data.
TEST(Catalogue, DocumentsExampleForEveryTopic) {
  auto root = tree(R"(<section id="*"><section id="Docs" title="Documents">)"
                   R"(<item id="Manual" title="User manual" type="exec" data="{$EXE}\manual.pdf"/>)"
                   R"(</section></section>)");
  for (const char* topic : {"A.X", "Other.Thing", ""}) {
    EXPECT_EQ(shape(*BuildCatalogue(*root, topic)), R"(Documents(15){User manual(13)[exec,{$EXE}\manual.pdf]})")
        << topic;
    EXPECT_EQ(CountLinks(*root, topic), 1) << topic;
  }
}

// Results follow pattern rank, not document order: the exact topic, then program.*, then *.topic,
// then "*". For Q.T the Q.* section, last in the document, comes first.
TEST(Catalogue, TopicPatternsChooseTheSections) {
  auto root = tree(R"(<section id="P.T"><item id="exact" title="Exact" type="exec" data="e"/></section>)"
                   R"(<section id="P.*"><item id="prefix" title="Prefix" type="exec" data="p"/></section>)"
                   R"(<section id="*.T"><item id="topic" title="Topic" type="exec" data="t"/></section>)"
                   R"(<section id="*"><item id="all" title="All" type="exec" data="a"/></section>)"
                   R"(<section id="Q.*"><item id="other" title="Other" type="exec" data="o"/></section>)");
  EXPECT_EQ(shape(*BuildCatalogue(*root, "P.T")), "Exact(13)[exec,e] Prefix(13)[exec,p] Topic(13)[exec,t] All(13)[exec,a]");
  EXPECT_EQ(CountLinks(*root, "P.T"), 4);
  EXPECT_EQ(shape(*BuildCatalogue(*root, "P.U")), "Prefix(13)[exec,p] All(13)[exec,a]");
  // A lower-case topic counts the same two sections, so counting matches topics without regard to
  // case.
  EXPECT_EQ(CountLinks(*root, "p.u"), 2);
  EXPECT_EQ(shape(*BuildCatalogue(*root, "Q.T")), "Other(13)[exec,o] Topic(13)[exec,t] All(13)[exec,a]");
  // Two topics merge into one tree; counting takes the whole text as one topic.
  EXPECT_EQ(shape(*BuildCatalogue(*root, "P.T, Q.T")),
            "Exact(13)[exec,e] Prefix(13)[exec,p] Topic(13)[exec,t] Other(13)[exec,o] All(13)[exec,a]");
  EXPECT_EQ(CountLinks(*root, "P.T,Q.T"), 2);  // "P" . "T,Q.T": only P.* and "*" match
}

// Link ids compare with case, so "calc" stays beside "Calc" and only the first "Calc" is kept;
// folder titles compare without case, so "TOOLS" merges into "Tools", which keeps its first place
// and title.
TEST(Catalogue, SameIdAndSameFolderTitleMergeOnce) {
  auto root = tree(R"(<section id="A.X"><item id="Calc" title="Calculator" type="exec" data="first"/>)"
                   R"(<section id="Tools" title="Tools"><item id="t1" title="One" type="exec" data="1"/></section>)"
                   R"(</section>)"
                   R"(<section id="A.*"><item id="calc" title="Lower case id" type="exec" data="third"/></section>)"
                   R"(<section id="*"><item id="Calc" title="Calculator too" type="exec" data="second"/>)"
                   R"(<section id="Other" title="TOOLS" icon="gear"><item id="t2" title="Two" type="exec" data="2"/></section>)"
                   R"(</section>)");
  EXPECT_EQ(shape(*BuildCatalogue(*root, "A.X")),
            "Calculator(13)[exec,first] Tools(15){One(13)[exec,1] Two(13)[exec,2]} Lower case id(13)[exec,third]");
}

// Link icons follow the type: exec:url gives 6, tv 1 and mailto 13.
TEST(Catalogue, PruningAndFolderIcons) {
  auto root = tree(R"(<section id="*">)"
                   R"(<section id="Empty" title="Empty"/>)"
                   R"(<section id="Nested" title="Nested"><section id="Inner" title="Inner"/></section>)"
                   R"(<section id="Own" title="Own command" type="exec" data="folder-cmd"/>)"
                   R"(<section id="Odd" title="Odd kinds" icon="7"><item id="w" title="Web" type="exec:url" data="http://x"/>)"
                   R"(<section id="Sub" title="Sub" icon="gears"><item id="b" title="Book" type="tv" data="home"/></section>)"
                   R"(<item id="m" title="Mail" type="mailto" data="a@b"/></section>)"
                   R"(</section>)");
  // Empty and Nested go (Nested only once its child has gone); a folder with a command of its
  // own stays; a link the dialog cannot start stays; a folder without an icon takes its parent's.
  EXPECT_EQ(shape(*BuildCatalogue(*root, "A.X")),
            "Own command(15)[exec,folder-cmd] Odd kinds(7){Web(6)[exec:url,http://x] Mail(13)[mailto,a@b] "
            "Sub(7){Book(1)[tv,home]}}");
}

// Referenced links come after the section's own, so Own precedes Shared link though the reference
// is written first; Shared and Loop are already joined into the same folder, so the references
// back to them add nothing.
TEST(Catalogue, AlsoReferencesJoinTheirSectionAndCyclesEnd) {
  auto root = tree(R"(<section id="A.X"><item id="ref" type="also" data="Shared"/>)"
                   R"(<item id="own" title="Own" type="exec" data="o"/></section>)"
                   R"(<section id="Shared"><item id="s" title="Shared link" type="exec" data="s"/>)"
                   R"(<item id="back" type="ALSO" data="Loop"/></section>)"
                   R"(<section id="Loop"><item id="l" title="Loop link" type="exec" data="l"/>)"
                   R"(<item id="again" type="also" data="Shared"/><item id="self" type="also" data="Loop"/></section>)");
  EXPECT_EQ(shape(*BuildCatalogue(*root, "A.X")), "Own(13)[exec,o] Shared link(13)[exec,s] Loop link(13)[exec,l]");
  // Own, Shared link, Loop link; the references back to Shared and Loop count nothing.
  EXPECT_EQ(CountLinks(*root, "A.X"), 3);
}

namespace {

// The depth of the tree below `n` and the titles along its first path, walked without recursion.
int depthOf(const CatalogueNode& n, std::string* bottomTitle) {
  int depth = 0;
  const CatalogueNode* at = &n;
  while (!at->children.empty()) {
    at = at->children.front().get();
    ++depth;
  }
  *bottomTitle = at->title;
  return depth;
}

}  // namespace

// Parsing, counting and building all run on the small thread; 256 KiB over 10000 levels leaves
// about 26 bytes a level, less than a usual call frame.
TEST(Catalogue, DeepNestingIsCountedAndBuiltOnASmallStack) {
  struct Case {
    int levels;
    std::size_t stack;
  } cases[] = {{10000, 256 * 1024}, {60000, 1024 * 1024}};
  for (const Case& c : cases) {
    int count = -1, depth = -1;
    std::string bottom;
    // This fails only when the thread cannot start; the results come back through the captured
    // variables after the join.
    ASSERT_TRUE(test::onThreadWithStack(c.stack, [&] {
      auto root = tree(test::deepCatalogue(c.levels));
      count = CountLinks(*root, "A.X");
      auto built = BuildCatalogue(*root, "A.X");
      depth = depthOf(*built, &bottom);
    }));
    EXPECT_EQ(count, 1) << c.levels;
    EXPECT_EQ(depth, c.levels + 1) << c.levels;  // the folders and the link at the bottom
    EXPECT_EQ(bottom, "Bottom") << c.levels;
  }
}

TEST(Catalogue, ReferencesThatMeetAgainAreFollowedOnce) {
  // Each of the 32 sections is named twice by the one before: 2^32 paths lead to the last.
  auto root = tree(test::diamondCatalogue(32));
  // Each section counts once, not once per path: 32 links, not 2^32.
  EXPECT_EQ(CountLinks(*root, "A.X"), 32);
  auto built = BuildCatalogue(*root, "A.X");
  // The doubled references add no copies either: one link per section, in section order.
  ASSERT_EQ(built->children.size(), 32u);
  EXPECT_EQ(built->children.front()->title, "Link 1");
  EXPECT_EQ(built->children.back()->title, "Link 32");

  // One section named from two folders joins both; counting takes it once.
  root = tree(R"(<section id="*"><section id="A" title="A"><item id="r" type="also" data="Common"/></section>)"
              R"(<section id="B" title="B"><item id="r" type="also" data="Common"/></section></section>)"
              R"(<section id="Common"><item id="c" title="Help" type="exec" data="h"/></section>)");
  EXPECT_EQ(shape(*BuildCatalogue(*root, "A.X")), "A(15){Help(13)[exec,h]} B(15){Help(13)[exec,h]}");
  EXPECT_EQ(CountLinks(*root, "A.X"), 1);
}

TEST(Catalogue, ATreeLargerThanTheLimitsFailsWithAMessage) {
  auto root = tree(test::fanCatalogue(12));  // 4096 copies of its link, 8190 folders
  // Counting takes F12's one link once, while building copies it into every folder that reaches
  // it.
  EXPECT_EQ(CountLinks(*root, "A.X"), 1);
  // The braces give the link-and-folder limit first and the step limit second, as the two messages
  // show.
  EXPECT_EQ(test::errorOf([&] { BuildCatalogue(*root, "A.X", {1000, 1'000'000}); }),
            "The link catalogue for this topic holds more than 1000 links and folders.");
  EXPECT_EQ(test::errorOf([&] { BuildCatalogue(*root, "A.X", {1'000'000, 5000}); }),
            "The link catalogue for this topic takes more than 5000 steps to build; its \"also\" references lead "
            "to the same sections too many times.");
  auto built = BuildCatalogue(*root, "A.X", {20000, 1'000'000});
  std::string bottom;
  // Eleven folder levels, F1 to F11, then the link.
  EXPECT_EQ(depthOf(*built, &bottom), 12);
  EXPECT_EQ(bottom, "Link");
}

TEST(LinkCommand, Forms) {
  // The kind before the comma ignores case; the rest starts just after the comma, so a leading
  // space survives, and an empty rest gives None.
  LinkCommand c = ParseLinkCommand("exec,notepad.exe readme.txt");
  EXPECT_EQ(c.kind, LinkCommand::Kind::Run);
  EXPECT_EQ(c.rest, "notepad.exe readme.txt");
  c = ParseLinkCommand("EXEC:url, http://example.org/a b");
  EXPECT_EQ(c.kind, LinkCommand::Kind::Url);
  EXPECT_EQ(c.rest, " http://example.org/a b");
  EXPECT_EQ(ParseLinkCommand("exec,").kind, LinkCommand::Kind::None);
  EXPECT_EQ(ParseLinkCommand("exec:url,").kind, LinkCommand::Kind::None);
  EXPECT_EQ(ParseLinkCommand("mailto,a@b").kind, LinkCommand::Kind::None);
  EXPECT_EQ(ParseLinkCommand("assist,wizard.xml,arg").kind, LinkCommand::Kind::Assist);

  // The field after tv picks the action: topic with one field gives action 1 and with two gives 4,
  // a lone unknown word is itself the code of action 1, and fields past the data are dropped. A
  // quoted field keeps its comma, so "a,b" is one field and c is the code.
  struct Tv {
    const char* command;
    int action;
    const char* code;
    const char* data;
  } tvs[] = {
      {"tv,Topic,abc", 1, "abc", ""},  {"tv,abc", 1, "abc", ""},           {"tv,topic,T1,D1,ignored", 4, "T1", "D1"},
      {"TV,search,x", 3, "x", ""},     {"tv,structure", 2, "", ""},        {"tv,home", 5, "", ""},
      {"tv,login", 6, "", ""},         {"tv,support,s", 8, "s", ""},       {"tv:any,\"a,b\",c", 1, "c", ""},
  };
  for (const Tv& t : tvs) {
    c = ParseLinkCommand(t.command);
    EXPECT_EQ(c.kind, LinkCommand::Kind::Tovrin) << t.command;
    EXPECT_EQ(c.action, t.action) << t.command;
    EXPECT_EQ(c.code, t.code) << t.command;
    EXPECT_EQ(c.data, t.data) << t.command;
  }
}

TEST(LinkCommand, SplitKeepsQuotedPartsAndResolvedTokensWhole) {
  // Only this one token resolves; an empty answer leaves a token as written, as {$NONE}\x shows.
  auto resolve = [](const std::string& token) -> std::string {
    return token == "{$EXE}\\manual.pdf" ? "/opt/My Suite/manual.pdf" : "";
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitCommandLine("  notepad.exe readme.txt ", resolve), (V{"notepad.exe", "readme.txt"}));
  EXPECT_EQ(SplitCommandLine("viewer {$EXE}\\manual.pdf -p 3", resolve),
            (V{"viewer", "/opt/My Suite/manual.pdf", "-p", "3"}));
  // Double and single quotes both group words, and a quote left open runs to the end of the line.
  EXPECT_EQ(SplitCommandLine("\"/opt/my tool\" 'two words' {$NONE}\\x \"open", resolve),
            (V{"/opt/my tool", "two words", "{$NONE}\\x", "open"}));
  EXPECT_TRUE(SplitCommandLine("   ", resolve).empty());
  EXPECT_EQ(JoinCommandLine({"viewer", "/opt/My Suite/manual.pdf"}), "viewer \"/opt/My Suite/manual.pdf\"");
}

TEST(LinkPlacement, StoredCentredAndKeptOnTheDesktop) {
  const PlacementRect centred{200, 150, 434, 221};
  const PlacementRect desktop{0, 0, 1920, 1080};
  // The stored text is x, y, width, height, pixels per inch and state; at the same pixels per inch
  // it is applied as stored.
  Placement p = RestorePlacement("100,100,500,300,96,Normal", centred, 96, desktop);
  EXPECT_EQ(p.rect, (PlacementRect{100, 100, 500, 300}));
  EXPECT_EQ(p.state, WindowState::Normal);
  // From a screen of other pixels per inch: centred, the design size scaled to this screen.
  p = RestorePlacement("100,100,500,300,96,Normal", centred, 120, desktop);
  // The centred position, with 434 by 221 scaled by 120/96: 542.5 rounds to 543 and 276.25 to 276.
  EXPECT_EQ(p.rect, (PlacementRect{200, 150, 543, 276}));
  // Lower-case "max" still reads as Max, and the rectangle is then the centred one.
  p = RestorePlacement("100,100,500,300,96,max", centred, 96, desktop);
  EXPECT_EQ(p.rect, centred);
  EXPECT_EQ(p.state, WindowState::Max);
  EXPECT_EQ(RestorePlacement("", centred, 96, desktop).rect, centred);
  // An unreadable position falls back to the centred one but keeps the stored size.
  EXPECT_EQ(RestorePlacement("x,y,500,300,96,Normal", centred, 96, desktop).rect, (PlacementRect{200, 150, 500, 300}));
  // Off the right edge: pulled back to end at it.
  EXPECT_EQ(RestorePlacement("3000,100,500,300,96,Normal", centred, 96, desktop).rect,
            (PlacementRect{1420, 100, 500, 300}));
  EXPECT_EQ(RestorePlacement("-50,-20,500,300,96,Normal", centred, 96, desktop).rect, (PlacementRect{0, 0, 500, 300}));
  EXPECT_EQ(FormatPlacement({1, 2, 3, 4}, 120, WindowState::Min), "1,2,3,4,120,Min");
  // The owner's centre less half the size: 100 + (400 - 200) / 2 = 200 across and 100 + (300 -
  // 100) / 2 = 200 down.
  EXPECT_EQ(CentreOn({100, 100, 400, 300}, 1024, 768, 200, 100), (PlacementRect{200, 200, 200, 100}));
  // Centred, the rectangle would start at 1000 by 800, past the 1024 by 768 screen, so it is
  // pulled back to 1024 - 200 = 824 and 768 - 100 = 668.
  EXPECT_EQ(CentreOn({900, 700, 400, 300}, 1024, 768, 200, 100), (PlacementRect{824, 668, 200, 100}));
}
