// Settings trees layered from XML files: the layering rules as tables of small files, files that
// must contribute nothing, deep and wide trees, the index beside the ordered lists, and the four
// standard folders of a program's settings in the test sandbox.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/errors.h"
#include "harness/sandbox.h"
#include "pendrel/text.h"
#include "support/multiple_settings.h"
#include "support/special_folders.h"

using namespace pendrel;
using namespace pendrel::support;

namespace {

// Creates any missing parent folders, then writes the bytes in binary mode, replacing earlier
// content. The encoding and broken-file tests depend on the bytes landing unchanged.
void writeFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Renders an item's values in stored order as (name=value,...); an item with no values gives ().
std::string values(const TMSItem& item) {
  std::string out = "(";
  for (std::size_t i = 0; i < item.ValueCount(); ++i)
    out += (i ? "," : "") + item.valueNameAt(i) + "=" + item.valueAt(i);
  return out + ")";
}

// A section's content in one line: its items in [ ], then its child sections in { }, each with
// its name and values; empty brackets are left out.
std::string contentOf(const TMSSection& s) {
  std::string out;
  if (s.ItemCount()) {
    out += "[";
    for (std::size_t i = 0; i < s.ItemCount(); ++i) out += (i ? " " : "") + s.Item(i)->Name() + values(*s.Item(i));
    out += "]";
  }
  if (s.SectionCount()) {
    out += "{";
    for (std::size_t i = 0; i < s.SectionCount(); ++i) {
      const TMSSection& c = *s.Section(i);
      // A child's values follow its name, then its own content recursively, so nesting reads as
      // A(id=A){B(id=B)}.
      out += (i ? " " : "") + c.Name() + values(c) + contentOf(c);
    }
    out += "}";
  }
  return out;
}

// Writes each document to its own file in a fresh folder and loads them as one list.
struct Layers {
  // Each instance gets a fresh folder, so the layer files of different cases never meet.
  std::string folder = test::freshFolder("layers");
  std::vector<std::string> files;
  TMultipleSettings settings;

  explicit Layers(const std::vector<std::string>& documents) {
    std::string list;
    for (std::size_t i = 0; i < documents.size(); ++i) {
      files.push_back(folder + "/layer" + std::to_string(i) + ".xml");
      writeFile(files.back(), documents[i]);
      // The paths are joined with "|" into one list, the form that LoadFromFileList splits into
      // files.
      list += (i ? "|" : "") + files.back();
    }
    settings.LoadFromFileList(list);
  }
  std::string tree() const { return contentOf(settings.Root()); }
};

// Wraps the body in an XML declaration and a links element. The loader ignores that element's own
// name and attributes, as one of the cases shows.
std::string doc(const std::string& body) { return "<?xml version=\"1.0\"?>\n<links>" + body + "</links>\n"; }

struct LayerCase {
  const char* what;
  std::vector<std::string> documents;
  const char* tree;
};

// Each case lists documents in load order and the tree expected after all of them. Ids match
// without regard to case, and an entry keeps the name it was created with while its id value takes
// the latest spelling: calc stays calc with id=CALC. A backslash id is followed as a path only
// when every section on it exists. Otherwise one direct child is created, merged or deleted under
// the whole name.
const std::vector<LayerCase> kLayerCases = {
    {"a later item of the same id overrides one value and keeps the others",
     {doc(R"(<item id="calc" title="Calculator" type="exe" data="calc"/>)"),
      doc(R"(<item id="CALC" title="Pocket calculator"/>)")},
     "[calc(id=CALC,title=Pocket calculator,type=exe,data=calc)]"},
    {"replace on an item drops every earlier value, id and load among them",
     {doc(R"(<item id="calc" load="merge" title="Calculator" type="exe"/>)"),
      doc(R"(<item title="Other" load="replace" id="calc"/>)")},
     "[calc(title=Other,load=replace,id=calc)]"},
    {"replace on a section empties it but keeps its own values unless overridden",
     {doc(R"(<section id="Tools" title="Tools" icon="7"><item id="a"/><section id="Sub"/></section>)"),
      doc(R"(<section id="tools" load="replace" title="Utilities"><item id="b"/></section>)")},
     "{Tools(id=tools,title=Utilities,icon=7,load=replace)[b(id=b)]}"},
    {"delete with a backslash id does not follow the path",
     {doc(R"(<section id="A"><section id="B"/></section>)"), doc(R"(<section id="A\B" load="delete"/>)")},
     "{A(id=A){B(id=B)}}"},
    {"delete with a backslash id removes a direct child of exactly that name",
     {doc(R"(<section id="A\B" x="1"/><section id="C"/>)"), doc(R"(<section id="a\b" load="delete"/>)")},
     "{C(id=C)}"},
    {"delete on a section takes its whole subtree and ignores its content",
     {doc(R"(<section id="A"><section id="B"><item id="i"/></section></section><section id="Z"/>)"),
      doc(R"(<section id="A" load="delete"><item id="new"/></section>)")},
     "{Z(id=Z)}"},
    {"delete on an item, and deleting what is not there",
     {doc(R"(<item id="a"/><item id="b"/><item id="c"/>)"),
      doc(R"(<item id="B" load="delete" title="ignored"/><item id="none" load="delete"/>)")},
     "[a(id=a) c(id=c)]"},
    {"a deleted item that comes back goes to the end",
     {doc(R"(<item id="a"/><item id="b"/>)"), doc(R"(<item id="a" load="delete"/><item id="a" v="2"/>)")},
     "[b(id=b) a(id=a,v=2)]"},
    {"A\\B merges into an existing B below A",
     {doc(R"(<section id="A"><section id="B" t="1"/></section>)"),
      doc(R"(<section id="a\b" t="2"><item id="i"/></section>)")},
     "{A(id=A){B(id=a\\b,t=2)[i(id=i)]}}"},
    {"A\\B with B missing creates one direct child named A\\B",
     {doc(R"(<section id="A"/>)"), doc(R"(<section id="A\B" t="2"/>)")}, "{A(id=A) A\\B(id=A\\B,t=2)}"},
    {"A\\B named again, in the same file or a later one, merges into that one child",
     {doc(R"(<section id="A\B" t="1"><item id="i"/></section><section id="a\b" u="2"><item id="j"/></section>)"),
      doc(R"(<section id="A\B" t="3"/>)")},
     "{A\\B(id=A\\B,t=3,u=2)[i(id=i) j(id=j)]}"},
    {"A\\B twice where A is missing, then A\\B again once A and its B exist",
     {doc(R"(<section id="A\B" t="1"/><section id="A\B" t="2"/><section id="A"><section id="B"/></section>)"
          R"(<section id="A\B" t="3"/>)")},
     "{A\\B(id=A\\B,t=2) A(id=A){B(id=A\\B,t=3)}}"},
    {"an empty value removes that value",
     {doc(R"(<item id="a" title="T" icon="7" data="d"/>)"), doc(R"(<item id="a" icon=""/>)")},
     "[a(id=a,title=T,data=d)]"},
    {"children of an item and unknown elements change nothing",
     {doc(R"(<item id="a"><item id="inner"/><section id="s"/></item><group><item id="x"/></group>)"
          R"(<section id="S"><other><item id="y"/></other></section>)")},
     "[a(id=a)]{S(id=S)}"},
    {"element names in other letter case are not recognised",
     {doc(R"(<Item id="a"/><SECTION id="s"/><item ID="b"/>)")}, "[(ID=b)]"},
    {"a load value in other letter case merges",
     {doc(R"(<item id="a" t="1"/>)"), doc(R"(<item id="a" load="Delete"/><section id="S" load="REPLACE"/>)")},
     "[a(id=a,t=1,load=Delete)]{S(id=S,load=REPLACE)}"},
    {"text, comments, CDATA and processing instructions are skipped",
     {"<?xml version=\"1.0\"?><!-- head --><links>text<!-- c --><?pi x?><![CDATA[<item id=\"q\"/>]]>"
      "<item id=\"a\"/></links>"},
     "[a(id=a)]"},
    {"the document element's own name and attributes do not count",
     {R"(<section id="root" x="1"><item id="a"/></section>)"}, "[a(id=a)]"},
    {"a missing id is an empty name",
     {doc(R"(<item title="one"/><item title="two"/><section t="s"/>)")}, "[(title=two)]{(t=s)}"},
    {"sections nest to any depth and merge level by level",
     {doc(R"(<section id="A"><section id="B"><section id="C"><item id="i" v="1"/></section></section></section>)"),
      doc(R"(<section id="a"><section id="b"><section id="c"><item id="I" w="2"/></section></section></section>)")},
     "{A(id=a){B(id=b){C(id=c)[i(id=I,v=1,w=2)]}}}"},
    {"values are stored in the order the file lists them",
     {doc(R"(<item z="1" id="a" b="2" a="3"/>)")}, "[a(z=1,id=a,b=2,a=3)]"},
    {"escapes are resolved and attribute white space normalised",
     {doc("<item id=\"a&amp;b\" t=\"x&lt;y&#x41;\" n=\"one\ttwo\"/>")}, "[a&b(id=a&b,t=x<yA,n=one two)]"},
};

// Besides the tree, each case checks that every layer file was applied and that none was skipped.
TEST(MultipleSettings, LayeringRules) {
  for (const LayerCase& c : kLayerCases) {
    Layers layers(c.documents);
    EXPECT_EQ(layers.tree(), c.tree) << c.what;
    EXPECT_EQ(layers.settings.Files(), layers.files) << c.what;
    EXPECT_TRUE(layers.settings.Skipped().empty()) << c.what;
  }
}

// Because A is missing, the child is named A\B as a whole. FindSection splits at the backslash,
// looks for a child A and finds none.
TEST(MultipleSettings, APathThatWasCreatedWholeIsNotFoundAsAPath) {
  Layers layers({doc(R"(<section id="A\B" v="1"/>)")});
  const TMSSection& root = layers.settings.Root();
  EXPECT_EQ(root.FindSection("A\\B"), nullptr);
  ASSERT_NE(root.Section(0), nullptr);
  EXPECT_EQ(root.Section(0)->Name(), "A\\B");
}

TEST(MultipleSettings, TheSameFileIsAppliedOnce) {
  // Applying this document a second time would move b behind a.
  Layers layers({doc(R"(<item id="b" load="delete"/><item id="b"/><item id="a"/>)")});
  // Within one application, b is deleted while absent, re-added, and then a follows: [b a]. A
  // second application would delete b and append it again after a, giving [a b].
  const std::string once = "[b(id=b) a(id=a)]", again = "[a(id=a) b(id=b)]";
  const std::string file = layers.files[0];
  const std::string upper = layers.folder + "/LAYER0.XML";
  TMultipleSettings& s = layers.settings;
  // The list names the file twice and it is then loaded once more. All three are ignored because
  // the name is already in Files.
  s.LoadFromFileList(file + "|" + file);
  s.LoadFromFile(file);
  EXPECT_EQ(contentOf(s.Root()), once);
  EXPECT_EQ(s.Files(), std::vector<std::string>{file});

  TMultipleSettings twice;
  // The empty piece between the bars is skipped, and the second name is a repeat.
  twice.LoadFromFileList(file + "||" + file);
  EXPECT_EQ(contentOf(twice.Root()), once) << "the same name twice in one list";
  // Another spelling of the same file is another name; so is the same name in other case when
  // that file exists (names are compared, not files).
  std::filesystem::copy_file(file, upper);
  // LAYER0.XML is a real copy of the file. It is still not applied, because its name equals the
  // first one except for letter case.
  twice.LoadFromFile(upper);
  EXPECT_EQ(contentOf(twice.Root()), once) << "a name differing only in letter case is the same name";
  // The /./ spelling differs as text, so the same file is applied a second time and b moves behind
  // a.
  twice.LoadFromFile(layers.folder + "/./" + std::filesystem::path(file).filename().string());
  EXPECT_EQ(contentOf(twice.Root()), again) << "no path normalisation";
}

TEST(MultipleSettings, BackslashesSeparateFoldersAndTextIsWindows1252) {
  const std::string folder = test::freshFolder("encodings");
  // On load, text is converted to single-byte Windows-1252, and a character with no byte there is
  // stored as ?, as the expectations below show.
  writeFile(folder + "/sub/utf8.xml", doc("<item id=\"a\" t=\"Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC \xE4\xB8\xAD\"/>"));
  writeFile(folder + "/latin.xml", "<?xml version='1.0' encoding='Windows-1252'?><r><item id='b' t='caf\xE9 \x80'/></r>");
  writeFile(folder + "/iso.xml", "<?xml version=\"1.0\" encoding = \"ISO-8859-1\" ?><r><item id='c' t='\xE9'/></r>");
  // UTF-16 with a byte order mark.
  std::string utf16 = "\xFF\xFE";
  // Writes each UTF-16 unit little-endian, low byte first, after the FF FE byte order mark.
  for (char16_t c : std::u16string(u"<r><item id=\"d\" t=\"\u00e9\u4e2d\"/></r>")) {
    utf16 += static_cast<char>(c & 0xFF);
    utf16 += static_cast<char>(c >> 8);
  }
  writeFile(folder + "/utf16.xml", utf16);
  TMultipleSettings s;
  // The first path separates folders with backslashes and must still open.
  s.LoadFromFileList(folder + "\\sub\\utf8.xml|" + folder + "/latin.xml|" + folder + "/iso.xml|" + folder + "/utf16.xml");
  EXPECT_EQ(s.Files().size(), 4u);
  EXPECT_EQ(s.Root().FindItem("a")->Value("t"), "Gr\xF6\xDF" "e \x80 ?") << "outside Windows-1252: ?";
  EXPECT_EQ(s.Root().FindItem("b")->Value("t"), "caf\xE9 \x80");
  EXPECT_EQ(s.Root().FindItem("c")->Value("t"), "\xE9");
  EXPECT_EQ(s.Root().FindItem("d")->Value("t"), "\xE9?");
  EXPECT_EQ(s.Files()[0], folder + "\\sub\\utf8.xml") << "names are kept as given";
}

TEST(MultipleSettings, FilesThatContributeNothing) {
  const std::string folder = test::freshFolder("broken");
  const std::string good1 = folder + "/good1.xml", good2 = folder + "/good2.xml";
  writeFile(good1, doc(R"(<item id="a" v="1"/>)"));
  writeFile(good2, doc(R"(<item id="a" w="2"/>)"));
  const std::string expected = "[a(id=a,v=1,w=2)]";
  struct Broken {
    const char* what;
    std::string bytes;
  };
  // Each of these must be rejected as a whole: nothing in it may reach the tree, so no v=X
  // survives.
  const std::vector<Broken> broken = {
      {"mismatched tags", doc(R"(<item id="a" v="X"><section></item>)")},
      {"cut off", "<links><item id=\"a\" v=\"X\"/>"},
      {"empty", ""},
      {"no element", "<?xml version=\"1.0\"?><!-- nothing -->"},
      {"two document elements", doc(R"(<item id="a" v="X"/>)") + "<links/>"},
      {"text after the element", doc(R"(<item id="a" v="X"/>)") + "trailing"},
      {"a repeated attribute", doc(R"(<item id="a" v="X" v="Y"/>)")},
      {"not XML at all", "id=a\nv=X\n"},
      {"binary", std::string("\0\x01\x02<links>", 10)},
  };
  for (const Broken& b : broken) {
    const std::string bad = test::freshFolder("bad") + "/bad.xml";
    writeFile(bad, b.bytes);
    TMultipleSettings s;
    // The broken file sits between two good ones, so the expected tree also shows that loading
    // carries on past it.
    s.LoadFromFileList(good1 + "|" + bad + "|" + good2);
    EXPECT_EQ(contentOf(s.Root()), expected) << b.what;
    EXPECT_EQ(s.Files(), (std::vector<std::string>{good1, good2})) << b.what;
    ASSERT_EQ(s.Skipped().size(), 1u) << b.what;
    EXPECT_EQ(s.Skipped()[0].fileName, bad);
    // rfind at position 0 checks that the reason starts with the prefix.
    EXPECT_EQ(s.Skipped()[0].reason.rfind("not well-formed XML: ", 0), 0u) << b.what << ": " << s.Skipped()[0].reason;

    // Corrected, the same name loads on the next attempt.
    writeFile(bad, doc(R"(<item id="a" v="fixed"/>)"));
    // A skipped name is not entered in Files, so loading it again is not treated as a repeat.
    s.LoadFromFile(bad);
    EXPECT_EQ(s.Files().back(), bad) << b.what;
    EXPECT_EQ(s.Root().FindItem("a")->Value("v"), "fixed") << b.what;
  }
}

TEST(MultipleSettings, MissingFilesFoldersAndEmptyPiecesAreSkippedQuietly) {
  const std::string folder = test::freshFolder("missing");
  writeFile(folder + "/a.xml", doc(R"(<item id="a"/>)"));
  std::filesystem::create_directories(folder + "/dir.xml");
  ASSERT_EQ(::mkfifo((folder + "/pipe.xml").c_str(), 0600), 0);  // reading it would block
  TMultipleSettings s;
  // Leading, doubled and trailing bars give empty pieces. Together with the missing file, the
  // folder and the pipe, they leave no trace in Files or Skipped.
  s.LoadFromFileList("|" + folder + "/none.xml||" + folder + "/dir.xml|" + folder + "/pipe.xml|" + folder + "/a.xml|");
  s.LoadFromFile("");
  EXPECT_EQ(s.Files(), std::vector<std::string>{folder + "/a.xml"});
  EXPECT_TRUE(s.Skipped().empty());
  EXPECT_EQ(contentOf(s.Root()), "[a(id=a)]");
}

// The bound keeps the memory of a load in proportion to a catalogue: a file of the limit's size
// loads, one byte more is refused before anything is read, and so is a file of 250 MiB.
TEST(MultipleSettings, AFileLargerThanAnyCatalogueIsNotRead) {
  const std::string folder = test::freshFolder("big");
  const std::string body = doc(R"(<item id="a"/>)");
  const std::string atLimit = folder + "/at-limit.xml";
  // The space padding brings the file to exactly kMaxFileSize bytes.
  writeFile(atLimit, body + std::string(TMultipleSettings::kMaxFileSize - body.size(), ' '));
  TMultipleSettings fits;
  fits.LoadFromFile(atLimit);
  EXPECT_EQ(fits.Files(), std::vector<std::string>{atLimit});
  EXPECT_EQ(contentOf(fits.Root()), "[a(id=a)]");

  for (const std::uintmax_t size : {std::uintmax_t{TMultipleSettings::kMaxFileSize} + 1, std::uintmax_t{250} << 20}) {
    const std::string big = folder + "/big" + std::to_string(size) + ".xml";
    writeFile(big, body);
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(size)), 0);  // sparse: nothing is written
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    TMultipleSettings s;
    s.LoadFromFile(big);
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_TRUE(s.Files().empty());
    ASSERT_EQ(s.Skipped().size(), 1u);
    // The size is checked before any reading, so the reason names the size and not the XML.
    EXPECT_EQ(s.Skipped()[0].reason, "larger than 16 MiB");
    EXPECT_EQ(s.Root().ItemCount(), 0u);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024) << "kilobytes more at the peak: the file was read";
  }
}

TEST(MultipleSettings, DeepNestingUsesNoCallStack) {
  // At 100,000 levels, recursion of one frame per level during parsing, path lookup, merging or
  // destruction would put the stack at risk. That depth is what the test is aimed at.
  constexpr int kDepth = 100000;
  std::string xml = "<r>";
  for (int i = 0; i < kDepth; ++i) xml += "<section id=\"s\">";
  xml += "<item id=\"leaf\" v=\"1\"/>";
  for (int i = 0; i < kDepth; ++i) xml += "</section>";
  xml += "</r>";
  auto root = std::make_unique<TMSSection>("");
  ApplySettingsXml(xml, *root);
  const TMSSection* s = root.get();
  // Follows the first child at each level to count the depth and reach the deepest section.
  int depth = 0;
  while (s->SectionCount()) s = s->Section(0), ++depth;
  EXPECT_EQ(depth, kDepth);
  EXPECT_EQ(s->FindItem("leaf")->Value("v"), "1");
  std::string path = "s";
  // Builds s\s\...\s with 100,000 pieces, one per level, ending at the section that holds leaf.
  for (int i = 1; i < kDepth; ++i) path += "\\s";
  EXPECT_EQ(root->FindSection(path), s);
  // Applied again, the whole chain merges.
  ApplySettingsXml(xml, *root);
  // Every id is s, so the second load merges level by level and the root still has a single child.
  EXPECT_EQ(root->SectionCount(), 1u);
  // Clear on the second level removes everything below it, so the third level is gone.
  root->FindSection("s\\s")->Clear();
  EXPECT_EQ(root->FindSection("s\\s\\s"), nullptr);
  ApplySettingsXml(xml, *root);
  // Deleting by S removes the chain of s sections, since names match without regard to case.
  root->DeleteSection("S");
  EXPECT_EQ(root->SectionCount(), 0u);
  ApplySettingsXml(xml, *root);
  root.reset();  // the destructor takes the chain down without recursion
}

TEST(MultipleSettings, LargeSectionsKeepFirstMatchThroughDeleteAndReplace) {
  // 1,000 items, every tenth id written twice in other case, then a layer that deletes and
  // replaces some: the results are those of a plain first-match scan.
  std::string base, layer;
  for (int i = 0; i < 1000; ++i) base += "<item id=\"item" + std::to_string(i) + "\" n=\"" + std::to_string(i) + "\"/>";
  for (int i = 0; i < 1000; i += 10) base += "<item id=\"ITEM" + std::to_string(i) + "\" again=\"1\"/>";
  for (int i = 0; i < 1000; i += 3) layer += "<item id=\"Item" + std::to_string(i) + "\" load=\"delete\"/>";
  for (int i = 1; i < 1000; i += 3) layer += "<item id=\"item" + std::to_string(i) + "\" load=\"replace\" r=\"1\"/>";
  for (int i = 0; i < 1000; i += 3) layer += "<item id=\"item" + std::to_string(i) + "\" back=\"1\"/>";
  Layers layers({doc(base), doc(layer)});
  const TMSSection& root = layers.settings.Root();
  // The 100 ITEMn entries match itemn without regard to case and merge into them, so the count
  // stays 1000. Of the layer: 334 ids are deleted and re-added, and 333 are replaced in place.
  EXPECT_EQ(root.ItemCount(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    const TMSItem* item = root.FindItem("ITEM" + std::to_string(i));
    ASSERT_NE(item, nullptr) << i;
    // Examples: 30 was deleted, then came back with back=1 only. 31 was replaced and lost n. 20
    // kept n=20 and gained again=1 from ITEM20.
    if (i % 3 == 0) {
      EXPECT_EQ(values(*item), "(id=item" + std::to_string(i) + ",back=1)") << i;
    } else if (i % 3 == 1) {
      EXPECT_EQ(values(*item), "(id=item" + std::to_string(i) + ",load=replace,r=1)") << i;
    } else {
      EXPECT_EQ(item->Value("n"), std::to_string(i)) << i;
      EXPECT_EQ(item->Value("again"), i % 10 == 0 ? "1" : "") << i;
    }
  }
  // The items re-added after their deletion are at the end, in the order they came back.
  EXPECT_EQ(root.Item(1000 - 334)->Name(), "item0");
  EXPECT_EQ(root.Item(999)->Name(), "item999");
}

// The index of a list against the plain definition: the first entry in order whose name matches.
TEST(NamedList, RandomOperationsAgreeWithAFirstMatchScan) {
  struct Named {
    std::string name;
    int serial = 0;
  };
  struct NameOf {
    std::string_view operator()(const Named& n) const { return n.name; }
  };
  const std::vector<std::string> names = {"a", "A", "b", "B", "\xC9t\xE9", "\xE9T\xC9", "c", "d", "e", "f", "g",
                                          "h", "i", "j", "k", "l", "m", "n", "o", "p"};
  // A fixed seed makes every run perform the same operations, so a failure can be reproduced.
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    NamedList<Named, NameOf> list;
    std::vector<Named> model;
    int serial = 0;
    const int steps = 50 + round * 20;
    for (int step = 0; step < steps; ++step) {
      const std::string& name = names[random() % names.size()];
      // Weights: half of the steps append, three in ten remove the first match, one in ten
      // considers clearing (done one time in twenty), and one in ten reads by position.
      switch (random() % 10) {
        case 0: case 1: case 2: case 3: case 4:
          list.append({name, ++serial});
          model.push_back({name, serial});
          break;
        case 5: case 6: case 7: {
          const bool removed = list.removeFirst(name);
          auto it = std::find_if(model.begin(), model.end(), [&](const Named& n) { return sameName(n.name, name); });
          EXPECT_EQ(removed, it != model.end());
          if (it != model.end()) model.erase(it);
          break;
        }
        case 8:
          if (random() % 20 == 0) list.clear(), model.clear();
          break;
        default: {
          // The index can reach two past the end, which checks that out-of-range positions give
          // null.
          const std::size_t i = random() % (model.size() + 2);
          const Named* at = list.at(i);
          ASSERT_EQ(at != nullptr, i < model.size());
          if (at) {
            EXPECT_EQ(at->serial, model[i].serial);
          }
        }
      }
      ASSERT_EQ(list.size(), model.size());
      // After every step, find must return for each name the same entry as a first-match scan of
      // the model, including names that differ only in case.
      for (const std::string& n : names) {
        auto it = std::find_if(model.begin(), model.end(), [&](const Named& m) { return sameName(m.name, n); });
        const Named* found = list.find(n);
        ASSERT_EQ(found != nullptr, it != model.end()) << n;
        if (found) {
          ASSERT_EQ(found->serial, it->serial) << n;
        }
      }
    }
    std::vector<int> order;
    // forEach must visit entries in insertion order, matching the model entry for entry.
    list.forEach([&](const Named& n) { order.push_back(n.serial); });
    ASSERT_EQ(order.size(), model.size());
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], model[i].serial);
  }
}

TEST(MultipleSettings, TreeOperations) {
  TMSSection root("");
  TMSSection& a = root.FindOrAddSection("A");
  a.SetValue("title", "Alpha");
  // TITLE matches title, so the value is replaced in place and the spelling title is kept.
  a.SetValue("TITLE", "Alpha 2");
  a.SetValue("icon", "7");
  EXPECT_EQ(values(a), "(title=Alpha 2,icon=7)") << "replaced in place, the first spelling kept";
  a.SetValue("none", "");
  // An empty value removes an existing value and adds nothing when the name is absent.
  a.SetValue("Title", "");
  EXPECT_EQ(values(a), "(icon=7)");
  // A position past the end gives an empty name instead of failing.
  EXPECT_EQ(a.valueNameAt(5), "");
  EXPECT_EQ(&root.FindOrAddSection("a"), &a);
  TMSSection& b = a.FindOrAddSection("B");
  EXPECT_EQ(root.FindSection("a\\b"), &b);
  EXPECT_EQ(root.FindSection("A\\C"), nullptr);
  EXPECT_EQ(root.FindSection("C\\B"), nullptr);
  EXPECT_EQ(root.FindSection("B"), nullptr) << "one level at a time";
  EXPECT_EQ(&root.FindOrAddSection("A\\B"), &b);
  // A\C does not resolve because A has no C yet, so one root child named A\C is created.
  TMSSection& whole = root.FindOrAddSection("A\\C");
  EXPECT_EQ(whole.Name(), "A\\C");
  EXPECT_EQ(root.SectionCount(), 2u);
  EXPECT_EQ(&root.FindOrAddSection("a\\c"), &whole) << "the whole-path child is found again by its whole name";
  EXPECT_EQ(root.FindSection("A\\C"), nullptr) << "but never as a path";
  EXPECT_EQ(root.SectionCount(), 2u);
  TMSSection& c = a.FindOrAddSection("C");
  // Now that A has a C, the path resolves there and the whole-name root child is passed over.
  EXPECT_EQ(&root.FindOrAddSection("A\\C"), &c) << "a path that resolves wins over the whole-path child";
  // Delete takes a\c as a whole name: it removes the root child A\C, so only A remains at the
  // root.
  root.DeleteSection("a\\c");
  EXPECT_EQ(root.Section(0), &a);
  EXPECT_EQ(root.Section(1), nullptr);
  EXPECT_EQ(root.Section(static_cast<std::size_t>(-1)), nullptr);
  a.FindOrAddItem("x").SetValue("v", "1");
  a.Clear();
  EXPECT_EQ(a.SectionCount() + a.ItemCount(), 0u);
  EXPECT_EQ(values(a), "(icon=7)") << "Clear keeps the section's own values";
  EXPECT_EQ(root.Item(0), nullptr);
}

// The four standard folders, most general first; the user's documents have the last word.
TEST(ProgramMultipleSettings, FourFoldersInTheirOrder) {
  const std::string exe = test::freshFolder("exe");
  // Points the program folder at a fresh folder, so the first layer is under the test's control.
  setenv("PENDREL_FOLDER_EXE", exe.c_str(), 1);
  const std::string shared = TSpecialFolder::CommonAppDataFolder() + "/Nelvoran/Suite 7.1";
  const std::string documents = TSpecialFolder::CommonDocumentsFolder() + "/Nelvoran/Suite 7.1";
  const std::string personal = TSpecialFolder::PersonalFolder() + "/Nelvoran/Suite 7.1";
  // Removing the three folders first shows that StandardFileLists creates them again.
  for (const std::string& f : {shared, documents, personal}) std::filesystem::remove_all(f);

  const std::vector<std::string> expected = {exe + "/Cat.xml", shared + "/Cat.xml", documents + "/Cat.xml",
                                             personal + "/Cat.xml"};
  EXPECT_EQ(TProgramMultipleSettings::StandardFileLists("Cat.xml"), expected);
  for (const std::string& f : {shared, documents, personal})
    EXPECT_TRUE(std::filesystem::is_directory(f)) << f << " is created";

  const char* layer[] = {"beside the program", "shared data", "shared documents", "personal"};
  for (std::size_t i = 0; i < 4; ++i) {
    // Every layer sets from, so the last present layer decides it. Each layer also adds its own l
    // value, so all four show in the merged item.
    std::string body = "<item id=\"tool\" from=\"" + std::string(layer[i]) + "\" l" + std::to_string(i) + "=\"1\"/>";
    if (i == 0) body += "<item id=\"base\" title=\"Shipped\"/>";
    // The third layer deletes base, which came from the first layer, and adds site.
    if (i == 2) body += "<item id=\"base\" load=\"delete\"/><item id=\"site\"/>";
    writeFile(expected[i], doc(body));
  }
  TProgramMultipleSettings s("Cat.xml");
  EXPECT_EQ(s.Files(), expected);
  EXPECT_EQ(contentOf(s.Root()), "[tool(id=tool,from=personal,l0=1,l1=1,l2=1,l3=1) site(id=site)]");

  // Without the personal layer, the shared documents have the last word.
  std::filesystem::remove(expected[3]);
  TProgramMultipleSettings without("Cat.xml");
  EXPECT_EQ(without.Root().FindItem("tool")->Value("from"), "shared documents");

  // A "|" in the relative name adds pieces without a folder; each file is still applied once.
  const std::string extra = test::freshFolder("extra") + "/Extra.xml";
  writeFile(extra, doc(R"(<section id="A\B"/>)"));
  // The extra file appears once, right after the program folder's Cat.xml, and not again for the
  // later folders. The personal Cat.xml is absent because it was removed above.
  TProgramMultipleSettings listed("Cat.xml|" + extra);
  EXPECT_EQ(listed.Files(), (std::vector<std::string>{expected[0], extra, expected[1], expected[2]}));
  EXPECT_EQ(listed.Root().SectionCount(), 1u);
  unsetenv("PENDREL_FOLDER_EXE");
}

TEST(ProgramMultipleSettings, AnUnknownFolderFailsTheConstruction) {
  // HOME is saved before the construction and restored afterwards, so later tests see it
  // unchanged.
  const char* home = std::getenv("HOME");
  const std::string saved = home ? home : "";
  unsetenv("HOME");
  std::string message = "no error";
  try {
    TProgramMultipleSettings s("Cat.xml");
  } catch (const Error& e) {
    message = e.what();
  }
  if (!saved.empty()) setenv("HOME", saved.c_str(), 1);
  EXPECT_EQ(message, "Special folder not available.");
}

}  // namespace
