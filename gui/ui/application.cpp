#include "gui/ui/application.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace pendrel::gui::ui {
namespace {

// The application object this library made because the host had none. It is held per thread,
// so it goes when the thread that made it ends, and for the main thread that is when exit()
// begins, before any object of static storage is destroyed. Qt's process-wide objects are such
// objects, made on first use (many of them while a dialog is up, after the application), and
// the application's destructor runs clean-up routines that still use them: held in a static of
// its own it would be destroyed after them. The library is never unloaded, so the object
// outlives any unload of the module that loaded it.
thread_local std::unique_ptr<QApplication> tOwnApplication;

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// Qt ends the process when its platform does not start; an X display that does not open is
// found out here first, so the caller gets an error instead.
void checkDisplayOpens() {
  const std::string platform = env("QT_QPA_PLATFORM");
  const bool x11 = platform.empty() ? env("WAYLAND_DISPLAY").empty() : platform.rfind("xcb", 0) == 0;
  if (!x11) return;
  const std::string display = env("DISPLAY");
  xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
  const bool failed = xcb_connection_has_error(c) != 0;
  xcb_disconnect(c);
  if (failed) throw std::runtime_error("Cannot open the display \"" + display + "\" to show a dialog.");
}

// The owner's frame in device-independent pixels, or an empty rectangle when it cannot be had
// (no X11 connection, no such window).
QRect ownerGeometry(uint32_t owner) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !owner) return {};
  xcb_connection_t* c = x11->connection();
  auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, owner), nullptr);
  if (!geometry) return {};
  const xcb_window_t root = geometry->root;
  const int width = geometry->width, height = geometry->height;
  std::free(geometry);
  auto* moved = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, owner, root, 0, 0), nullptr);
  if (!moved) return {};
  QRect r(moved->dst_x, moved->dst_y, width, height);
  std::free(moved);
  const qreal ratio = qApp->devicePixelRatio();
  return QRect(QPoint(qRound(r.x() / ratio), qRound(r.y() / ratio)), QSize(qRound(width / ratio), qRound(height / ratio)));
}

}  // namespace

void ensureApplication() {
  QCoreApplication* existing = QCoreApplication::instance();
  if (existing) {
    if (!qobject_cast<QApplication*>(existing))
      throw std::runtime_error("The host's application object cannot show dialogs (it is not a QApplication).");
    // Widgets made on any other thread would crash Qt.
    if (existing->thread() != QThread::currentThread())
      throw std::runtime_error("Dialogs can only be shown on the thread that runs the application object.");
    return;
  }
  checkDisplayOpens();
  static int argc = 1;
  static char name[] = "Pendrel02";
  static char* argv[] = {name, nullptr};
  tOwnApplication = std::make_unique<QApplication>(argc, argv);
}

int designPixels(int pixels, const QWidget* widget) {
  const int dpi = widget ? widget->logicalDpiX() : 96;
  return qRound(pixels * (dpi > 0 ? dpi : 96) / 96.0);
}

void attachToOwner(QWidget* dialog, uint32_t owner) {
  dialog->ensurePolished();
  dialog->adjustSize();
  QRect around = ownerGeometry(owner);
  if (owner) {
    dialog->winId();  // makes the native window, so it can be given a transient parent
    if (QWindow* foreign = QWindow::fromWinId(owner)) {
      // Kept with the dialog and dropped with it; a foreign window is never destroyed on the
      // X server by Qt.
      static_cast<QObject*>(foreign)->setParent(dialog);
      dialog->windowHandle()->setTransientParent(foreign);
    }
  }
  QScreen* screen = dialog->screen() ? dialog->screen() : QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect();
  if (around.isEmpty()) around = available;
  if (around.isEmpty()) return;
  QRect frame(QPoint(0, 0), dialog->size());
  frame.moveCenter(around.center());
  if (!available.isEmpty()) {
    // Kept on the screen, as far as it fits.
    frame.moveRight(std::min(frame.right(), available.right()));
    frame.moveBottom(std::min(frame.bottom(), available.bottom()));
    frame.moveLeft(std::max(frame.left(), available.left()));
    frame.moveTop(std::max(frame.top(), available.top()));
  }
  dialog->move(frame.topLeft());
}

}  // namespace pendrel::gui::ui
