// The Tovrin Manual options dialog driven as a user would, under Qt's offscreen platform: the
// test is a Qt host with its own QApplication, opens the dialog through the object's
// CustomiseDialog (which loads the dialog library) and works the controls with QTest while
// the dialog runs modally.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "harness/module_environment.h"
#include "harness/qt_host.h"
#include "pendrel/message_box.h"
#include "pendrel/registry.h"
#include "pendrel/text.h"

using namespace pendrel;
using registry::Key;
using registry::Root;
using registry::Value;

namespace {

using test::child;

const char* kUserKey = "Software\\Nelvoran\\Corvel Tovrin Manual\\Provider";
const char* kChoice = "Software\\Nelvoran\\Corvel Tovrin Manual";

const auto* const kHost = ::testing::AddGlobalTestEnvironment(new test::OffscreenQtHost([] {
  Key::create(Root::CurrentUser, kUserKey).setValue("Alpha", Value::string("Alpha title,http://alpha/{2}"));
  Key::create(Root::CurrentUser, kUserKey).setValue("Beta", Value::string("Beta title,http://beta/{2}"));
  Key::create(Root::CurrentUser, kChoice).setValue("Provider.Current", Value::string("Beta"));
}));

std::string stored(const char* path, const char* name) {
  auto key = Key::open(Root::CurrentUser, path);
  auto v = key ? key->value(name) : std::nullopt;
  return v ? v->text() : "<missing>";
}

QStringList entries(QComboBox* combo) {
  QStringList list;
  for (int i = 0; i < combo->count(); ++i) list << combo->itemText(i);
  return list;
}

// Keyboard input goes to the active window.
void whileModal(const std::function<void(QWidget*)>& user, const std::function<void()>& show) {
  test::whileModal(user, show, test::Activate::Yes);
}

ComPtr<ITovrinLink> newLink() { return test::create<ITovrinLink>(CLSID_TovrinLink); }

int32_t countOf(ITovrinLink& link) {
  int32_t n = -1;
  EXPECT_EQ(link.get_ProviderCount(&n), S_OK);
  return n;
}

std::u16string activeOf(ITovrinLink& link) {
  Bstr b;
  EXPECT_EQ(link.get_ProviderActive(b.put()), S_OK);
  return std::u16string(b.view());
}

}  // namespace

// The runtime's message boxes become Qt boxes once the dialog library is loaded, and the first box
// loads it; the host's own
// QApplication is used, not a second one.
TEST(OptionsDialog, MessageBoxesAreQtBoxesWithADisplay) {
  QApplication* host = qApp;
  ui::Answer answer = ui::Answer::Ok;
  whileModal(
      [](QWidget* box) {
        auto* message = qobject_cast<QMessageBox*>(box);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->windowTitle(), "DAX Error");
        EXPECT_EQ(message->text(), QString::fromUtf8("Something failed \u2013 badly."));
        EXPECT_EQ(message->icon(), QMessageBox::Critical);
        QTest::mouseClick(message->button(QMessageBox::No), Qt::LeftButton);
      },
      [&] {
        answer = ui::messageBox(0, "DAX Error", "Something failed \u2013 badly.", ui::Icon::Stop, ui::Buttons::YesNo,
                                true);
      });
  EXPECT_EQ(answer, ui::Answer::No);
  EXPECT_EQ(QCoreApplication::instance(), host);
  void* library = ::dlopen("libpendrel-dialogs.so", RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(library, nullptr);
  if (library) ::dlclose(library);
}

TEST(OptionsDialog, ShowsTheProvidersAndCancelChangesNothing) {
  auto link = newLink();
  ASSERT_TRUE(link);
  whileModal(
      [](QWidget* dialog) {
        EXPECT_EQ(dialog->objectName(), "ResourceOptionsForm");
        EXPECT_EQ(dialog->windowTitle(), "Tovrin Manual Options");
        auto* combo = child<QComboBox>(dialog, "cbTovrinBrowser");
        auto* edit = child<QLineEdit>(dialog, "eCustom");
        ASSERT_TRUE(combo && edit);
        EXPECT_EQ(entries(combo), QStringList({"Alpha title", "Beta title", "Custom"}));
        EXPECT_EQ(combo->currentIndex(), 1);
        EXPECT_EQ(edit->text(), "http://");
        EXPECT_FALSE(edit->isEnabled());
        EXPECT_TRUE(child<QPushButton>(dialog, "bOK")->isDefault());
        EXPECT_EQ(child<QPushButton>(dialog, "bOK")->text(), "&OK");
        EXPECT_EQ(child<QPushButton>(dialog, "bCancel")->text(), "&Cancel");
        // Assistive technology knows the list by what it chooses, and reads the choice as its
        // value (Qt's own combo box would give "Beta title" as its name on Linux).
        QAccessibleInterface* known = QAccessible::queryAccessibleInterface(combo);
        ASSERT_TRUE(known);
        EXPECT_EQ(known->role(), QAccessible::ComboBox);
        EXPECT_EQ(known->text(QAccessible::Name), "Tovrin Manual source:");
        EXPECT_EQ(known->text(QAccessible::Value), "Beta title");
        EXPECT_FALSE(known->text(QAccessible::Description).isEmpty());
        ASSERT_EQ(known->childCount(), 1);
        EXPECT_EQ(known->child(0)->object(), combo->view());
        EXPECT_EQ(dialog->focusWidget(), combo);  // the dialog opens on the list

        combo->setCurrentIndex(2);
        EXPECT_TRUE(edit->isEnabled());  // enabled only on the custom entry
        combo->setCurrentIndex(0);
        EXPECT_FALSE(edit->isEnabled());
        combo->setCurrentIndex(2);
        // The tab order runs through the list, the address and the two buttons.
        combo->setFocus();
        std::vector<QWidget*> order;
        for (int i = 0; i < 4 && dialog->focusWidget(); ++i) {
          order.push_back(dialog->focusWidget());
          QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
        }
        EXPECT_EQ(order, (std::vector<QWidget*>{combo, edit, child<QPushButton>(dialog, "bOK"),
                                                child<QPushButton>(dialog, "bCancel")}));
        QTest::keyClicks(edit, "example.test/tv");
        QTest::mouseClick(child<QPushButton>(dialog, "bCancel"), Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible());
      },
      [&] { EXPECT_EQ(link->CustomiseDialog(0), S_OK); });
  EXPECT_EQ(countOf(*link), 2);
  EXPECT_EQ(activeOf(*link), u"Beta");
  EXPECT_EQ(stored(kUserKey, "Custom"), "<missing>");
  EXPECT_EQ(stored(kChoice, "Provider.Current"), "Beta");
}

TEST(OptionsDialog, EscapeCancelsToo) {
  auto link = newLink();
  whileModal(
      [](QWidget* dialog) {
        child<QComboBox>(dialog, "cbTovrinBrowser")->setCurrentIndex(0);
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
      },
      [&] { EXPECT_EQ(link->CustomiseDialog(0), S_OK); });
  EXPECT_EQ(activeOf(*link), u"Beta");
}

TEST(OptionsDialog, CustomAddressAndOkAddsTheProviderMakesItActiveAndStoresBoth) {
  auto link = newLink();
  whileModal(
      [](QWidget* dialog) {
        auto* combo = child<QComboBox>(dialog, "cbTovrinBrowser");
        auto* edit = child<QLineEdit>(dialog, "eCustom");
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_End);  // the last entry: "Custom"
        ASSERT_EQ(combo->currentIndex(), 2);
        ASSERT_TRUE(edit->isEnabled());
        edit->selectAll();
        QTest::keyClicks(edit, "http://127.0.0.1:8/tv");
        QTest::mouseClick(child<QPushButton>(dialog, "bOK"), Qt::LeftButton);
        EXPECT_FALSE(dialog->isVisible());
      },
      [&] { EXPECT_EQ(link->CustomiseDialog(0), S_OK); });
  ASSERT_EQ(countOf(*link), 3);
  Bstr b;
  EXPECT_EQ(link->get_ProviderID(2, b.put()), S_OK);
  EXPECT_EQ(b.view(), u"Custom");
  EXPECT_EQ(link->get_ProviderTitle(2, b.put()), S_OK);
  EXPECT_EQ(b.view(), u"Custom provider");
  EXPECT_EQ(activeOf(*link), u"Custom");
  EXPECT_EQ(stored(kUserKey, "Custom"),
            "Custom provider,\"http://127.0.0.1:8/tv?CODE={1}&SOURCE={3}&VERSION={4}&COMMAND={2}&DATA={5}\"");
  EXPECT_EQ(stored(kChoice, "Provider.Current"), "Custom");

  // Shown again, the custom provider is one of the providers and its address is in the box.
  whileModal(
      [](QWidget* dialog) {
        auto* combo = child<QComboBox>(dialog, "cbTovrinBrowser");
        auto* edit = child<QLineEdit>(dialog, "eCustom");
        EXPECT_EQ(entries(combo), QStringList({"Alpha title", "Beta title", "Custom provider"}));
        EXPECT_EQ(combo->currentIndex(), 2);
        EXPECT_EQ(edit->text(), "http://127.0.0.1:8/tv");
        EXPECT_TRUE(edit->isEnabled());
        // Choosing another provider and OK changes only the active one.
        combo->setCurrentIndex(0);
        QTest::keyClick(dialog, Qt::Key_Return);  // the default button
        EXPECT_FALSE(dialog->isVisible());
      },
      [&] { EXPECT_EQ(link->CustomiseDialog(0), S_OK); });
  EXPECT_EQ(countOf(*link), 3);
  EXPECT_EQ(activeOf(*link), u"Alpha");
  EXPECT_EQ(stored(kChoice, "Provider.Current"), "Alpha");
}

TEST(OptionsDialog, TheDialogKeepsItsDesignedSizeAtLeast) {
  auto link = newLink();
  whileModal(
      [](QWidget* dialog) {
        EXPECT_GE(dialog->width(), 401);
        EXPECT_GE(dialog->height(), 287);
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());  // a dialog border: not resizable
        for (const char* name : {"Label1", "Label2", "Label3"}) EXPECT_TRUE(child<QLabel>(dialog, name)->wordWrap());
      },
      [&] { EXPECT_EQ(link->CustomiseDialog(0), S_OK); });
}
