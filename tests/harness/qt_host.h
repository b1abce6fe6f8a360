// Dialog tests act as a Qt host: one QApplication on the offscreen platform for the whole test
// program, found children by name, and a way to work a modal dialog while it blocks.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <memory>

namespace pendrel::test {

// The test program's QApplication, made by OffscreenQtHost before the first test and destroyed
// after the last. `prepare` runs once the application exists (registrations, stored settings).
class OffscreenQtHost : public ::testing::Environment {
 public:
  explicit OffscreenQtHost(std::function<void()> prepare = {}) : prepare_(std::move(prepare)) {}
  void SetUp() override {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "pendrel_dialog_test";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    // Qt's own settings (the file dialog's history) stay in the sandbox, not the user's home.
    settings_ = std::make_unique<QTemporaryDir>();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_->path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_->path());
    if (prepare_) prepare_();
  }
  void TearDown() override {
    app_.reset();
    settings_.reset();
  }

 private:
  std::function<void()> prepare_;
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<QTemporaryDir> settings_;
};

// The dialog's child of that name and type; fails the test when there is none.
template <class W>
W* child(QWidget* dialog, const char* name) {
  W* w = dialog->findChild<W*>(name);
  EXPECT_NE(w, nullptr) << name;
  return w;
}

enum class Activate { No, Yes };

// Runs `user` on the dialog once it is up, while `show` blocks in its modal loop; fails the test
// when no dialog came up, and closes a dialog that `user` left open. With Activate::Yes the
// dialog is made the active window first, so keyboard input reaches it.
inline void whileModal(const std::function<void(QWidget*)>& user, const std::function<void()>& show,
                       Activate activate = Activate::No) {
  bool seen = false;
  int triesLeft = 250;
  QTimer poll;
  poll.setInterval(20);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog && dialog->isVisible()) {
      poll.stop();
      seen = true;
      if (activate == Activate::Yes) {
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
      }
      user(dialog);
      if (dialog->isVisible()) dialog->close();  // never leave a dialog blocking the test
    } else if (--triesLeft <= 0) {
      poll.stop();
    }
  });
  poll.start();
  show();
  EXPECT_TRUE(seen) << "no modal dialog came up";
}

}  // namespace pendrel::test
