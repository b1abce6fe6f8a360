/*
 * Closes a window by its X11 id without waiting. closeWindow first looks for a top-level widget of
 * this process with that native id and queues a close for it. Otherwise askX11WindowToClose opens
 * its own xcb connection on DISPLAY and checks that the window exists and lists WM_DELETE_WINDOW.
 * Only then does it send that client message. Each xcb reply is freed through Reply, and the
 * connection closes on every return.
 */
#include "gui/ui/close_window.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QMetaObject>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace pendrel::gui::ui {
namespace {

// xcb replies are allocated with malloc, so each is owned here and released with free.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  Reply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
      &std::free);
  // A failed lookup gives XCB_ATOM_NONE, which the caller takes as a reason to send nothing.
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// True when the window lists WM_DELETE_WINDOW among its WM_PROTOCOLS.
bool takesDeleteRequests(xcb_connection_t* c, xcb_window_t window, xcb_atom_t protocols, xcb_atom_t deleteWindow) {
  Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, protocols, XCB_ATOM_ATOM, 0, 64), nullptr), &std::free);
  // Reads up to 64 32-bit units. Only format 32 lets the value be read as atoms.
  if (!reply || reply->format != 32) return false;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes, so 8 bytes give 2 atoms.
  const int count = xcb_get_property_value_length(reply.get()) / 4;
  for (int i = 0; i < count; ++i)
    if (atoms[i] == deleteWindow) return true;
  return false;
}

void askX11WindowToClose(uint32_t window) {
  const char* display = std::getenv("DISPLAY");
  // Without DISPLAY there is no server to ask, and nothing is sent.
  if (!display || !*display) return;
  xcb_connection_t* c = xcb_connect(display, nullptr);
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(c, &xcb_disconnect);
  if (xcb_connection_has_error(c)) return;
  // An id that names no window (any more) is left alone.
  Reply<xcb_get_window_attributes_reply_t> exists(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
  if (!exists) return;
  const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
  const xcb_atom_t deleteWindow = atom(c, "WM_DELETE_WINDOW");
  // Both atoms are needed to build the message.
  if (protocols == XCB_ATOM_NONE || deleteWindow == XCB_ATOM_NONE) return;
  // A window outside the protocol is left open; nothing stronger is tried.
  if (!takesDeleteRequests(c, window, protocols, deleteWindow)) return;
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  // The message type is WM_PROTOCOLS. The first word names the protocol, and the second is the
  // timestamp.
  event.type = protocols;
  event.data.data32[0] = deleteWindow;
  event.data.data32[1] = XCB_CURRENT_TIME;
  // Checked, so the server has handled the request before this connection closes: an
  // unchecked send followed at once by the disconnect was sometimes never delivered.
  std::free(xcb_request_check(
      c, xcb_send_event_checked(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event))));
}

}  // namespace

void closeWindow(uint32_t window) {
  if (window == 0) return;
  // The widget list can only be consulted when the application object is a QApplication.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->internalWinId() == window) {
        // Queued, so the close runs later from the event loop rather than inside this call.
        QMetaObject::invokeMethod(widget, &QWidget::close, Qt::QueuedConnection);
        return;
      }
    }
  }
  // Ids that match none of this process's widgets take the X11 path.
  askX11WindowToClose(window);
}

}  // namespace pendrel::gui::ui
