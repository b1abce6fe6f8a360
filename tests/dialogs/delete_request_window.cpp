// A window of another X11 client for the Close test: it takes part in the window manager's
// delete protocol, prints "window 0x..." once mapped, and exits 0 after printing "delete request"
// when a WM_DELETE_WINDOW message arrives (status 1 if none comes within 20 seconds).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <cstdio>

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fprintf(stderr, "cannot open the display\n");
    return 2;
  }
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 200, 100, 0, 0, 0xFFFFFF);
  Atom deleteWindow = XInternAtom(d, "WM_DELETE_WINDOW", False);
  const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
  XSetWMProtocols(d, w, &deleteWindow, 1);
  XSelectInput(d, w, StructureNotifyMask);
  XMapWindow(d, w);
  for (XEvent e;;) {
    XNextEvent(d, &e);
    if (e.type == MapNotify) break;
  }
  std::printf("window 0x%lx\n", static_cast<unsigned long>(w));
  std::fflush(stdout);
  pollfd fd{ConnectionNumber(d), POLLIN, 0};
  for (int waited = 0; waited < 20000;) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == ClientMessage && e.xclient.message_type == protocols &&
          static_cast<Atom>(e.xclient.data.l[0]) == deleteWindow) {
        std::printf("delete request\n");
        XDestroyWindow(d, w);
        XCloseDisplay(d);
        return 0;
      }
    }
    ::poll(&fd, 1, 100);
    waited += 100;
  }
  XCloseDisplay(d);
  return 1;
}
