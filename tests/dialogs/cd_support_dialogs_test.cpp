// CDSupport's dialogs driven as a user would, under Qt's offscreen platform: the test is a Qt host
// with its own QApplication, calls the object's methods (which load the dialog library) and
// works the controls while each dialog runs modally. Pictures of the dialogs are written to
// PENDREL_DIALOG_PICTURES when it is set.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "harness/module_environment.h"
#include "harness/qt_host.h"
#include "harness/sandbox.h"
#include "pendrel/text.h"

using namespace pendrel;
namespace fs = std::filesystem;

namespace {

using test::child;

using test::whileModal;

// The offscreen Qt host is registered once for the whole program; gtest runs its SetUp before the
// first test.
const auto* const kHost = ::testing::AddGlobalTestEnvironment(new test::OffscreenQtHost);

void savePicture(QWidget* dialog, const char* name) {
  const char* folder = std::getenv("PENDREL_DIALOG_PICTURES");
  // Pictures are skipped when the variable is unset or empty.
  if (!folder || !*folder) return;
  // The dialog is grabbed as rendered and saved as name.png in that folder.
  EXPECT_TRUE(dialog->grab().save(QString::fromUtf8(folder) + "/" + name + ".png", "PNG"));
}

// Every test creates its own CDSupport object.
ComPtr<ICDSupport> support() { return test::create<ICDSupport>(CLSID_CDSupport); }

std::u16string wide(const std::string& s) { return text::fromUtf8(s); }

}  // namespace

TEST(AboutBox, ShowsTheHostProgramWithTheExtraLines) {
  auto s = support();
  ASSERT_TRUE(s);
  // The first function works the dialog while it is modal; the second makes the call that opens
  // it.
  whileModal(
      [](QWidget* dialog) {
        EXPECT_EQ(dialog->objectName(), "AboutForm");
        EXPECT_EQ(dialog->windowTitle(), "About Suite Solver");
        EXPECT_EQ(child<QLabel>(dialog, "lbName")->text(), "Suite Solver");
        EXPECT_EQ(child<QLabel>(dialog, "lbVersion")->text(), "Version 7.1 beta (7.1.0.3)");
        EXPECT_TRUE(child<QLabel>(dialog, "lbCopyright")->text().startsWith(QString::fromUtf8("\u00A9 1998-2001 ")));
        EXPECT_TRUE(child<QLabel>(dialog, "lbBuild")->text().startsWith("Built: "));
        const QString info = child<QPlainTextEdit>(dialog, "Info")->toPlainText();
        EXPECT_TRUE(info.startsWith("Solver under test\n\n")) << info.toStdString();
        // The \r-separated extra lines appear in Info on lines of their own. The TrainingURL line
        // is not shown as text; it makes bTrain visible, while tech support and the web-site link
        // stay hidden without their URLs.
        EXPECT_TRUE(info.contains("\nSite A\nSeat 3\n")) << info.toStdString();
        EXPECT_FALSE(info.contains("TrainingURL")) << info.toStdString();
        EXPECT_TRUE(child<QPlainTextEdit>(dialog, "Info")->isReadOnly());
        EXPECT_FALSE(child<QPushButton>(dialog, "bTechSupport")->isVisible());
        EXPECT_FALSE(child<QLabel>(dialog, "lbWebSite")->isVisible());
        EXPECT_TRUE(child<QPushButton>(dialog, "bTrain")->isVisible());
        EXPECT_EQ(child<QPushButton>(dialog, "bTrain")->text(), "T&raining...");
        EXPECT_EQ(child<QPushButton>(dialog, "bSystemInfo")->text(), "&System Info...");
        EXPECT_TRUE(child<QPushButton>(dialog, "bClose")->isDefault());
        // Lower bounds only, so the dialog may grow with its contents.
        EXPECT_GE(dialog->width(), 549);
        EXPECT_GE(dialog->height(), 402);
        savePicture(dialog, "about");
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
      },
      [&] {
        Bstr extra(u"Site A\rSeat 3\rTrainingURL=/nowhere/train.htm");
        EXPECT_EQ(s->About(0, 0, extra.get()), S_OK);
      });
}

TEST(AboutBox, WithTheThreeAddressesTheKeyboardGoesRoundOneControlAPress) {
  auto s = support();
  ASSERT_TRUE(s);
  whileModal(
      [](QWidget* dialog) {
        QWidget* const ok = child<QPushButton>(dialog, "bClose");
        // The expected Tab order, starting at bClose, with all three URLs given so that every
        // control in it is visible.
        const std::vector<QWidget*> round = {ok,
                                             child<QPlainTextEdit>(dialog, "Info"),
                                             child<QPushButton>(dialog, "bSystemInfo"),
                                             child<QPushButton>(dialog, "bTechSupport"),
                                             child<QPushButton>(dialog, "bTrain"),
                                             child<QLabel>(dialog, "lbWebSite")};
        EXPECT_EQ(dialog->focusWidget(), ok);  // not the web-site link
        for (bool forward : {true, false}) {
          std::vector<QWidget*> seen;
          // Takes round.size() + 1 samples and presses after all but the last: 6 controls give 7
          // samples and 6 presses, so a full circuit ends back on ok. It stops early if focus is
          // lost.
          for (std::size_t i = 0; i <= round.size() && dialog->focusWidget(); ++i) {
            seen.push_back(dialog->focusWidget());
            if (i < round.size()) QTest::keyClick(dialog->focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab);
          }
          std::vector<QWidget*> expected = round;
          // Backwards, ok stays first and the others reverse: ok, lbWebSite, bTrain, bTechSupport,
          // bSystemInfo, Info, then ok again.
          if (!forward) std::reverse(expected.begin() + 1, expected.end());
          expected.push_back(ok);
          EXPECT_EQ(seen, expected) << (forward ? "Tab" : "Shift+Tab");
        }
        for (QWidget* w : round) EXPECT_FALSE(w->accessibleDescription().isEmpty()) << w->objectName().toStdString();
        QTest::keyClick(dialog, Qt::Key_Escape);
      },
      [&] {
        // Giving support, web-site and training addresses makes all three controls in the round
        // visible.
        Bstr extra(u"SupportURL=http://example.org/support\rWebSiteURL=http://example.org\rTrainingURL=http://example.org/t");
        EXPECT_EQ(s->About(0, 0, extra.get()), S_OK);
      });
}

TEST(AboutBox, SystemInfoStartsTheFirstProgramFoundOrSaysSo) {
  auto s = support();
  ASSERT_TRUE(s);
  const std::string bin = test::freshFolder("sysinfo-bin");
  const std::string marker = bin + "/started";
  {
    // A script named like a system monitor, placed in a fresh folder, proves it was started by
    // writing the marker file.
    std::ofstream script(bin + "/gnome-system-monitor");
    script << "#!/bin/sh\necho started > '" << marker << "'\n";
  }
  // owner_all makes the script executable; PATH is then narrowed to that folder alone.
  fs::permissions(bin + "/gnome-system-monitor", fs::perms::owner_all);
  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", bin.c_str(), 1);
  whileModal([](QWidget* dialog) { QTest::mouseClick(child<QPushButton>(dialog, "bSystemInfo"), Qt::LeftButton); },
             [&] { EXPECT_EQ(s->About(0, 0, nullptr), S_OK); });
  // The program starts apart from the dialog, so the test polls up to 200 * 20 ms = 4 s for the
  // marker.
  for (int i = 0; i < 200 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(fs::exists(marker)) << "the system information program did not start";

  // None on PATH: the box says so.
  ::setenv("PATH", test::freshFolder("empty-bin").c_str(), 1);
  QString message;
  whileModal(
      [&](QWidget* dialog) {
        // The message box runs its own modal loop inside the click, so a timer armed before the
        // click fires within that loop, reads the text and accepts the box.
        QTimer::singleShot(50, [&] {
          if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            message = box->text();
            box->accept();
          }
        });
        QTest::mouseClick(child<QPushButton>(dialog, "bSystemInfo"), Qt::LeftButton);
      },
      [&] { EXPECT_EQ(s->About(0, 0, nullptr), S_OK); });
  ::setenv("PATH", savedPath.c_str(), 1);
  EXPECT_EQ(message, "Can't find system information program.");
}

TEST(FindFileTestDialog, ListsEveryTokenWithItsFolder) {
  auto s = support();
  ASSERT_TRUE(s);
  whileModal(
      [](QWidget* dialog) {
        EXPECT_EQ(dialog->objectName(), "FindFileTestForm");
        EXPECT_EQ(dialog->windowTitle(), "Test FindFile codes");
        auto* list = child<QTreeWidget>(dialog, "ListView1");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->headerItem()->text(0), "FindFile code");
        EXPECT_EQ(list->headerItem()->text(1), "Resultant path");
        // Each of the 23 rows pairs a {$ token with Test.dat.
        ASSERT_EQ(list->topLevelItemCount(), 23);
        for (int i = 0; i < 23; ++i) {
          const QTreeWidgetItem* row = list->topLevelItem(i);
          EXPECT_TRUE(row->text(0).startsWith("{$")) << row->text(0).toStdString();
          EXPECT_TRUE(row->text(0).endsWith("Test.dat"));
        }
        // The temporary folder's token resolves without the file existing.
        const QString temp = QString::fromUtf8(std::getenv("PENDREL_FOLDER_ROOT")) + "/tmp/Test.dat";
        // Column 1 holds the resolved path; the temporary folder is found under
        // PENDREL_FOLDER_ROOT.
        EXPECT_FALSE(list->findItems(temp, Qt::MatchExactly, 1).isEmpty());
        savePicture(dialog, "findfile-test");
        dialog->close();
      },
      [&] { EXPECT_EQ(s->TestDlg1(0, 1), S_OK); });
}

TEST(FileDialogs, OpenStartsInTheFolderWithTheNameFilledIn) {
  auto s = support();
  ASSERT_TRUE(s);
  const std::string folder = test::freshFolder("open");
  // The file exists so the dialog can start in its folder with its name filled in.
  std::ofstream(folder + "/plant.dat") << "x";
  Bstr chosen;
  whileModal(
      [&](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->windowTitle(), "Open the plant");
        EXPECT_EQ(files->directory().absolutePath().toStdString(), folder);
        EXPECT_EQ(child<QLineEdit>(dialog, "fileNameEdit")->text(), "plant.dat");
        // Each "label|pattern" pair becomes a Qt filter with the pattern appended, and an All
        // files filter is added after the given ones.
        EXPECT_EQ(files->nameFilters(), QStringList({"Data files (*.dat) (*.dat)", "All files (*.*) (*.*)"}));
        static_cast<QDialog*>(files)->accept();  // QFileDialog::accept, as the Open button does
      },
      [&] {
        // The starting name is given with a backslash, and the chosen path comes back with a
        // forward slash.
        EXPECT_EQ(s->Open(0, Bstr(u"Open the plant").get(), Bstr(wide(folder) + u"\\plant.dat").get(),
                          Bstr(u"Data files (*.dat)|*.dat").get(), chosen.put()),
                  S_OK);
      });
  EXPECT_EQ(chosen.view(), wide(folder + "/plant.dat"));
}

TEST(FileDialogs, SaveAddsTheSelectedFiltersExtension) {
  auto s = support();
  ASSERT_TRUE(s);
  const std::string folder = test::freshFolder("save");
  struct Case {
    int filter;
    const char* expected;
  };
  // Filter 0 adds .dat. Filter 1 adds .txt, the first pattern of "*.txt;*.log". Filter 2, All
  // files, adds nothing and leaves "/run1".
  for (const Case c : {Case{0, "/run1.dat"}, Case{1, "/run1.txt"}, Case{2, "/run1"}}) {
    Bstr chosen;
    whileModal(
        [&](QWidget* dialog) {
          auto* files = qobject_cast<QFileDialog*>(dialog);
          ASSERT_NE(files, nullptr);
          EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptSave);
          files->selectNameFilter(files->nameFilters().at(c.filter));
          child<QLineEdit>(dialog, "fileNameEdit")->setText("run1");
          static_cast<QDialog*>(files)->accept();  // QFileDialog::accept, as the Open button does
        },
        [&] {
          EXPECT_EQ(s->Save(0, Bstr(u"Save").get(), Bstr(wide(folder) + u"/old.dat").get(),
                            Bstr(u"Data files (*.dat)|*.dat|Text|*.txt;*.log").get(), chosen.put()),
                    S_OK);
        });
    EXPECT_EQ(text::toUtf8(chosen.view()), folder + c.expected) << c.filter;
  }
  // Cancelled: an empty result and no failure.
  Bstr chosen;
  // Rejecting the dialog is a cancel: Save still returns S_OK with an empty result.
  whileModal([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); },
             [&] {
               EXPECT_EQ(s->Save(0, Bstr(u"Save").get(), nullptr, nullptr, chosen.put()), S_OK);
             });
  EXPECT_EQ(chosen.view(), u"");
}

// Widgets belong to the thread that runs the application object: a dialog asked for on another
// thread is an error for the caller, not a window Qt cannot drive.
TEST(FileDialogs, AnotherThreadGetsAnErrorRatherThanADialog) {
  auto s = support();
  ASSERT_TRUE(s);
  HRESULT hr = S_OK;
  test::ErrorRecord record;
  Bstr chosen;
  // The call is made on a plain std::thread, and its error record is taken on that same thread
  // before it ends.
  std::thread([&] {
    hr = s->Open(0, Bstr(u"Open").get(), Bstr(u"plant.dat").get(), nullptr, chosen.put());
    record = test::takeErrorRecord();
  }).join();
  EXPECT_TRUE(FAILED(hr));
  EXPECT_EQ(record.description, u"Dialogs can only be shown on the thread that runs the application object.");
  // No dialog is left open after the refused call.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(CloseWindow, AWindowOfThisProcessGetsACloseRequest) {
  auto s = support();
  ASSERT_TRUE(s);
  QWidget window;
  window.setWindowTitle("host window");
  window.show();
  // The native window id is narrowed to the int32_t that Close takes.
  const auto id = static_cast<int32_t>(window.winId());
  ASSERT_NE(id, 0);
  ASSERT_EQ(s->Close(id), S_OK);
  // The close request is posted, so the window disappears only after the wait and the event
  // processing.
  EXPECT_TRUE(window.isVisible());  // posted, not done at once
  QTest::qWait(50);
  QCoreApplication::processEvents();
  EXPECT_FALSE(window.isVisible());
  // The same id again names no window any more: nothing happens.
  EXPECT_EQ(s->Close(id), S_OK);
}
