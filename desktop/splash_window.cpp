/*
 * Builds the splash window from Qt widgets, either shown on screen and repainted by hand while a
 * host starts, or drawn straight into a PNG file. ensureSplashApplication must succeed before
 * either path, since Qt widgets need a QApplication; when the host has none, one is made here and
 * kept in a function-local static for the rest of the process. buildWindow serves both paths and
 * hands back the status label through its reference argument, so SplashWindow can change that line
 * later.
 */
#include "desktop/splash_window.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <cstdlib>
#include <stdexcept>

#include "gui/ui/logo.h"
#include "gui/ui/render.h"

namespace pendrel::desktop {
namespace {

// Passes the byte count explicitly, so the whole string is converted rather than stopping at an
// embedded zero byte.
QString qt(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

std::unique_ptr<QApplication>& ownApplication() {
  // Holds only an application made by ensureSplashApplication; a host's own application is never
  // stored here.
  static std::unique_ptr<QApplication> app;
  return app;
}

bool displayAvailable() {
  // Any of these variables set to a non-empty value counts as a platform Qt can draw on; an empty
  // value counts as unset.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

// Paints what is pending now, for a host that runs no event loop yet.
void paintNow(QWidget* w) {
  w->repaint();
  // repaint paints at once; processEvents then runs other pending events, leaving out user input
  // so clicks and keys wait for the host's own loop.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

std::unique_ptr<QWidget> buildWindow(const SplashText& text, QLabel*& status) {
  // Every child widget and layout is parented to this frame, so destroying the returned pointer
  // frees them all; `status` is left pointing at a child and is valid only while the window lives.
  auto window = std::make_unique<QFrame>(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  window->setObjectName("PendrelSplash");
  window->setFrameShape(QFrame::Box);
  window->setStyleSheet("#PendrelSplash { background: #f4f7fb; border: 1px solid #183d66; }");
  auto* image = new QLabel(window.get());
  image->setPixmap(gui::ui::logo(96, window.get()));
  auto* title = new QLabel(qt(text.title), window.get());
  title->setObjectName("title");
  QFont big = title->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.6);
  title->setFont(big);
  auto* version = new QLabel(qt(text.version), window.get());
  version->setObjectName("version");
  auto* years = new QLabel(qt(text.years), window.get());
  years->setObjectName("years");
  status = new QLabel(window.get());
  status->setObjectName("status");
  status->setMinimumWidth(320);
  auto* texts = new QVBoxLayout;
  texts->addWidget(title);
  texts->addWidget(version);
  texts->addWidget(years);
  texts->addStretch(1);
  auto* top = new QHBoxLayout;
  top->setSpacing(18);
  top->addWidget(image, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  auto* form = new QVBoxLayout(window.get());
  form->setContentsMargins(20, 20, 20, 14);
  form->setSpacing(16);
  form->addLayout(top);
  form->addWidget(status);
  // Sizes the frame to its layout before returning, so the constructor can centre it by that size.
  window->adjustSize();
  return window;
}

}  // namespace

bool ensureSplashApplication() {
  // An existing QCoreApplication or QGuiApplication cannot host widgets, so only a real
  // QApplication gives true, and no second application is made beside it.
  if (QCoreApplication::instance()) return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
  if (!displayAvailable()) return false;
  // QApplication keeps references to argc and argv for its whole life, so they must outlive it;
  // statics do.
  static int argc = 1;
  static char name[] = "PendrelDesktop";
  static char* argv[] = {name, nullptr};
  ownApplication() = std::make_unique<QApplication>(argc, argv);
  return true;
}

SplashWindow::SplashWindow(const SplashText& text) {
  window_ = buildWindow(text, status_);
  // Without a primary screen the window keeps Qt's default position.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(0, 0), window_->size());
    frame.moveCenter(screen->availableGeometry().center());
    window_->move(frame.topLeft());
  }
  window_->show();
  paintNow(window_.get());
}

SplashWindow::~SplashWindow() = default;

void SplashWindow::setStatus(const std::string& status) {
  status_->setText(qt(status));
  paintNow(window_.get());
}

QWidget* SplashWindow::widget() const { return window_.get(); }

void renderSplash(const SplashText& text, const std::string& status, const std::string& pngPath) {
  // The window here is never shown; it is rendered off screen and freed when the call returns.
  if (!ensureSplashApplication()) throw std::runtime_error("Cannot draw the splash: Qt has no platform to draw on.");
  QLabel* line = nullptr;
  std::unique_ptr<QWidget> window = buildWindow(text, line);
  line->setText(qt(status));
  gui::ui::renderToPng(*window, pngPath.c_str());
}

}  // namespace pendrel::desktop
