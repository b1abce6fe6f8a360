// A host on a real X server: it makes a window of its own with Xlib, hands its X11 id to
// TovrinLink's CustomiseDialog and, from a second connection, finds the dialog, reads the
// window manager hints naming its owner and closes it as a window manager would.
// Exit status 0 when the dialog was transient for the host window and centred on it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

// Before Xlib, whose macros (Status, Bool, None) would clash with the host header.
#include "pendrel/OruPendrel.h"
#include "pendrel/com_util.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr int kHostX = 100, kHostY = 80, kHostWidth = 640, kHostHeight = 480;

std::string windowName(Display* d, Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
  if (XGetWindowProperty(d, w, netName, 0, 256, False, AnyPropertyType, &type, &format, &count, &after, &data) !=
          Success ||
      !data)
    return {};
  std::string name(reinterpret_cast<char*>(data), count);
  XFree(data);
  return name;
}

Window findMappedWindow(Display* d, const std::string& title) {
  Window rootReturn, parent, *children = nullptr;
  unsigned int n = 0;
  Window found = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &rootReturn, &parent, &children, &n)) return 0;
  for (unsigned int i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && windowName(d, children[i]) == title)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

struct Seen {
  Window dialog = 0, transientFor = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

// Watches from its own connection while the dialog runs modally on the main thread.
Seen watchAndClose(const char* screenshot) {
  Seen seen;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return seen;
  for (int i = 0; i < 500 && !seen.dialog; ++i) {
    seen.dialog = findMappedWindow(d, "Tovrin Manual Options");
    if (!seen.dialog) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (seen.dialog) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // painted
    XGetTransientForHint(d, seen.dialog, &seen.transientFor);
    XWindowAttributes a;
    XGetWindowAttributes(d, seen.dialog, &a);
    Window child;
    XTranslateCoordinates(d, seen.dialog, DefaultRootWindow(d), 0, 0, &seen.x, &seen.y, &child);
    seen.width = a.width;
    seen.height = a.height;
    std::fflush(stdout);
    const std::string xprop = "xprop -id " + std::to_string(seen.dialog) + " WM_TRANSIENT_FOR WM_NAME";
    if (std::system(xprop.c_str()) != 0) std::puts("xprop failed");
    if (screenshot) {
      // The screen as a binary PPM, for people to look at.
      const int w = DisplayWidth(d, 0), h = DisplayHeight(d, 0);
      if (XImage* img = XGetImage(d, DefaultRootWindow(d), 0, 0, w, h, AllPlanes, ZPixmap)) {
        if (FILE* f = std::fopen(screenshot, "wb")) {
          std::fprintf(f, "P6\n%d %d\n255\n", w, h);
          for (int yy = 0; yy < h; ++yy)
            for (int xx = 0; xx < w; ++xx) {
              const unsigned long p = XGetPixel(img, xx, yy);
              const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                            static_cast<unsigned char>(p)};
              std::fwrite(rgb, 1, 3, f);
            }
          std::fclose(f);
        }
        XDestroyImage(img);
      }
    }
    // Closing through the window manager's protocol, as the title bar's close button would.
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = seen.dialog;
    ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, seen.dialog, False, NoEventMask, &ev);
    XFlush(d);
  }
  XCloseDisplay(d);
  return seen;
}

}  // namespace

int main() {
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fputs("cannot open the display\n", stderr);
    return 2;
  }
  const Window host = XCreateSimpleWindow(d, DefaultRootWindow(d), kHostX, kHostY, kHostWidth, kHostHeight, 0, 0,
                                          0x4A6FA5);
  XStoreName(d, host, "Host program");
  XMapWindow(d, host);
  XSync(d, False);
  std::printf("host window 0x%lx\n", host);

  pendrel::ComPtr<ITovrinLink> link;
  HRESULT hr = CoCreateInstance(CLSID_TovrinLink, nullptr, CLSCTX_INPROC_SERVER, IID_ITovrinLink, link.putVoid());
  if (FAILED(hr)) {
    std::fprintf(stderr, "cannot create the link: 0x%08x\n", static_cast<unsigned>(hr));
    return 2;
  }
  Seen seen;
  std::thread watcher([&] { seen = watchAndClose(std::getenv("OWNER_HOST_SCREENSHOT")); });
  hr = link->CustomiseDialog(static_cast<int32_t>(host));
  watcher.join();
  link.reset();
  XDestroyWindow(d, host);
  XCloseDisplay(d);

  std::printf("dialog window 0x%lx at %d,%d size %dx%d, transient for 0x%lx, CustomiseDialog 0x%08x\n", seen.dialog,
              seen.x, seen.y, seen.width, seen.height, seen.transientFor, static_cast<unsigned>(hr));
  const int dx = seen.x + seen.width / 2 - (kHostX + kHostWidth / 2);
  const int dy = seen.y + seen.height / 2 - (kHostY + kHostHeight / 2);
  bool ok = true;
  if (!seen.dialog) std::puts("FAIL: the dialog did not appear"), ok = false;
  if (seen.transientFor != host) std::puts("FAIL: the dialog is not transient for the host window"), ok = false;
  if (dx < -2 || dx > 2 || dy < -2 || dy > 2) std::printf("FAIL: not centred on the host (%d, %d)\n", dx, dy), ok = false;
  if (hr != S_OK) std::puts("FAIL: CustomiseDialog failed"), ok = false;
  if (ok) std::puts("PASS: the dialog was owned by the host window and centred on it");
  std::fflush(stdout);
  return ok ? 0 : 1;
}
