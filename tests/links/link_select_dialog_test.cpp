// The link selection dialog under Qt's offscreen platform, opened through the ToolLink object's
// Select with the test as a Qt host: the tree, the ranked list and the selection kept between
// them, starting a link (a recorder program) with either flag, and the stored placement. The
// icon pictures, which the dialog library draws, are checked here as well.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "harness/test_helpers.h"
#include "harness/module_environment.h"
#include "harness/qt_host.h"
#include "harness/sandbox.h"
#include "pendrel/picture.h"
#include "pendrel/registry.h"
#include "pendrel/text.h"

using namespace pendrel;
using registry::Key;
using registry::Root;
using registry::Value;

namespace {

using test::waitForLines;

using test::child;

const auto* const kHost = ::testing::AddGlobalTestEnvironment(new test::OffscreenQtHost);

// A few folders and links; "Recorder" starts the recorder program with one argument.
std::string catalogue() {
  static const std::string path = [] {
    const std::string file = test::freshFolder("catalogue") + "/Links.ResourceLink";
    std::ofstream(file) << R"(<ResourceLinks><section id="*">)"
                        << R"(<section id="Tools" title="Tools">)"
                        << R"(<item id="calc" title="Calculator" type="exec" data="calculator"/>)"
                        << R"(<item id="rec" title="Recorder" type="exec" data="')" << ARGUMENT_RECORDER
                        << R"(' started"/>)"
                        << R"(<item id="mail" title="Mail the team" type="mailto" data="team@example.org"/>)"
                        << R"(</section><section id="Docs" title="Documents" icon="book">)"
                        << R"(<item id="manual" title="User manual" type="tv" data="topic,manual"/>)"
                        << R"(<item id="web" title="Web site" type="exec:url" data="http://example.org"/>)"
                        << R"(</section></section></ResourceLinks>)";
    return file;
  }();
  return path;
}

ComPtr<IToolLink> newLink(int32_t flags) {
  auto link = test::create<IToolLink>(CLSID_ToolLink);
  EXPECT_TRUE(link);
  EXPECT_EQ(link->put_FileName(Bstr(text::fromUtf8(catalogue())).get()), S_OK);
  EXPECT_EQ(link->put_Flags(static_cast<EToolLinkFlags>(flags)), S_OK);
  return link;
}

// Runs `user` on the dialog once it is up, while Select blocks in its modal loop; tells whether
// the dialog was still open after `user`.
bool whileModal(IToolLink& link, const std::function<void(QWidget*)>& user) {
  bool openAfter = false;
  test::whileModal(
      [&](QWidget* dialog) {
        user(dialog);
        QApplication::processEvents();
        openAfter = dialog->isVisible();
      },
      [&] { EXPECT_EQ(link.Select(0), S_OK); });
  return openAfter;
}

QString currentTitle(QTreeWidget* tree) { return tree->currentItem() ? tree->currentItem()->text(0) : QString(); }
QString currentTitle(QListWidget* list) { return list->currentItem() ? list->currentItem()->text() : QString(); }

QTreeWidgetItem* nodeTitled(QTreeWidget* tree, const QString& title) {
  auto found = tree->findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.first();
}

}  // namespace

TEST(LinkSelectDialog, TreeFilterAndBack) {
  auto link = newLink(1);
  whileModal(*link, [](QWidget* dialog) {
    auto* tree = child<QTreeWidget>(dialog, "tLinks");
    auto* list = child<QListWidget>(dialog, "lvLinks");
    auto* filter = child<QLineEdit>(dialog, "eFilter");
    auto* start = child<QPushButton>(dialog, "bStart");
    ASSERT_TRUE(tree && list && filter && start);
    EXPECT_EQ(dialog->windowTitle(), "Resources");
    // Sorted by text at every level, all expanded, the first node selected: a folder, so Start
    // is off.
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Documents");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "Tools");
    EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), "Calculator");
    EXPECT_EQ(tree->topLevelItem(1)->child(1)->text(0), "Mail the team");
    EXPECT_TRUE(tree->topLevelItem(1)->isExpanded());
    EXPECT_EQ(currentTitle(tree), "Documents");
    EXPECT_FALSE(start->isEnabled());
    // A link of a kind the dialog cannot start is shown but Start stays off; exec:url can start.
    tree->setCurrentItem(nodeTitled(tree, "Mail the team"));
    EXPECT_FALSE(start->isEnabled());
    tree->setCurrentItem(nodeTitled(tree, "Web site"));
    EXPECT_TRUE(start->isEnabled());

    tree->setCurrentItem(nodeTitled(tree, "Recorder"));
    EXPECT_TRUE(start->isEnabled());
    QTest::keyClicks(filter, "calc");
    EXPECT_TRUE(tree->isHidden());
    EXPECT_FALSE(list->isHidden());
    // Folders never appear in the list; the best match first; the link selected before stays.
    EXPECT_EQ(list->count(), 5);
    EXPECT_EQ(list->item(0)->text(), "Calculator");
    EXPECT_EQ(currentTitle(list), "Recorder");
    EXPECT_TRUE(start->isEnabled());
    // Another choice in the list is the one the tree shows once the filter is cleared.
    list->setCurrentItem(list->item(0));
    filter->clear();
    EXPECT_FALSE(tree->isHidden());
    EXPECT_TRUE(list->isHidden());
    EXPECT_EQ(currentTitle(tree), "Calculator");

    // Text that matches no title ranks all alike: the catalogue's order, not the order the
    // previous text left.
    QTest::keyClicks(filter, "calc");
    filter->setText("qqq");
    QStringList order;
    for (int i = 0; i < list->count(); ++i) order << list->item(i)->text();
    EXPECT_EQ(order.join(", ").toStdString(), "Calculator, Recorder, Mail the team, User manual, Web site");
  });
}

TEST(LinkSelectDialog, StartRunsTheLinkAndTheFlagsDecideWhetherToClose) {
  const std::string folder = test::freshFolder("start");
  for (int flags : {0, 1}) {
    const std::string record = folder + "/args" + std::to_string(flags) + ".txt";
    ::setenv("PENDREL_RECORD", record.c_str(), 1);
    auto link = newLink(flags);
    const bool openAfter = whileModal(*link, [](QWidget* dialog) {
      auto* tree = child<QTreeWidget>(dialog, "tLinks");
      ASSERT_TRUE(tree);
      tree->setCurrentItem(nodeTitled(tree, "Recorder"));
      QTest::mouseClick(child<QPushButton>(dialog, "bStart"), Qt::LeftButton);
    });
    EXPECT_EQ(openAfter, flags == 0) << flags;
    EXPECT_EQ(waitForLines(record), std::vector<std::string>{"started"}) << flags;
  }
  ::unsetenv("PENDREL_RECORD");
}

TEST(LinkSelectDialog, PlacementStoredForThisScreen) {
  // The user's key of this stamped host program.
  const std::string key = "Software\\Nelvoran\\Suite.Pro\\7.1\\Host";
  Key::create(Root::CurrentUser, key).setValue("Window.TLinkSelectForm", Value::string("100,100,500,300,96,Normal"));
  auto link = newLink(1);
  QRect seen;
  whileModal(*link, [&](QWidget* dialog) { seen = dialog->geometry(); });
  EXPECT_EQ(seen, QRect(100, 100, 500, 300));
  // Closing writes it back, with the screen's pixels per inch and the state.
  auto v = Key::open(Root::CurrentUser, key)->value("Window.TLinkSelectForm");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->text(), "100,100,500,300,96,Normal");

  // From a screen of 120 pixels per inch: not applied, the dialog is centred at its own size.
  Key::create(Root::CurrentUser, key).setValue("Window.TLinkSelectForm", Value::string("100,100,500,300,120,Normal"));
  whileModal(*link, [&](QWidget* dialog) { seen = dialog->geometry(); });
  EXPECT_NE(seen, QRect(100, 100, 500, 300));
  EXPECT_EQ(seen.size(), QSize(434, 221));
}

TEST(LinkSelectDialog, IconsArePictures) {
  auto link = newLink(1);
  ComPtr<IToolLinkItem> root, folder;
  ASSERT_EQ(link->RootItem(root.put()), S_OK);
  ASSERT_EQ(root->get_SubItem(0, folder.put()), S_OK);
  ComPtr<IPictureDisp> none;
  EXPECT_EQ(root->get_Icon(none.put()), S_OK);  // icon -1: no picture
  EXPECT_FALSE(none);
  ComPtr<IPictureDisp> picture;
  ASSERT_EQ(folder->get_Icon(picture.put()), S_OK);
  ASSERT_TRUE(picture);
  auto bitmap = picture.as<IPicture>();
  ASSERT_TRUE(bitmap);
  SHORT type = 0;
  OLE_XSIZE_HIMETRIC w = 0;
  OLE_YSIZE_HIMETRIC h = 0;
  EXPECT_EQ(bitmap->get_Type(&type), S_OK);
  EXPECT_EQ(type, PICTYPE_BITMAP);
  EXPECT_EQ(bitmap->get_Width(&w), S_OK);
  EXPECT_EQ(bitmap->get_Height(&h), S_OK);
  EXPECT_EQ(w, 423);  // 16 pixels at 96 per inch, in hundredths of a millimetre
  EXPECT_EQ(h, 423);
  const std::string png = test::freshFolder("picture") + "/folder.png";
  LONG size = 0;
  EXPECT_EQ(bitmap->SaveAsFile(text::fromUtf8(png).c_str(), TRUE, &size), S_OK);
  std::ifstream in(png, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_GT(size, 0);
  EXPECT_EQ(static_cast<LONG>(bytes.size()), size);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
}
