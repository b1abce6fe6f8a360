// The companion module's composition root and exports: a server with its one class (ProgID
// "PendrelDesktop.Companion", from its type library's and class's names) built at load, the four
// entry points through the frame, and a picture of the splash for `pendrel show splash`.
#include <cstdio>
#include <cstring>
#include <exception>

#include "desktop/companion_object.h"
#include "frame/module_exports.h"
#include "frame/server.h"

namespace pendrel::desktop {
namespace {

struct ModuleLifetime {
  ModuleLifetime() {
    auto* server = new frame::TComServer();
    frame::setComServer(server);
    try {
      registerDesktopCompanion(*server);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "PendrelDesktop: %s\n", e.what());
    }
  }
  ~ModuleLifetime() {
    delete frame::comServer();
    frame::setComServer(nullptr);
  }
  ModuleLifetime(const ModuleLifetime&) = delete;
  ModuleLifetime& operator=(const ModuleLifetime&) = delete;
};

const ModuleLifetime gModule;

}  // namespace
}  // namespace pendrel::desktop

#define PENDREL_DESKTOP_EXPORT extern "C" __attribute__((visibility("default")))

PENDREL_DESKTOP_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return pendrel::frame::getClassObject(rclsid, riid, ppv);
}
PENDREL_DESKTOP_EXPORT HRESULT DllCanUnloadNow() { return pendrel::frame::canUnloadNow(); }
PENDREL_DESKTOP_EXPORT HRESULT DllRegisterServer() { return pendrel::frame::registerServer(true); }
PENDREL_DESKTOP_EXPORT HRESULT DllUnregisterServer() { return pendrel::frame::registerServer(false); }

// Draws the splash, not shown, into a PNG file. Texts UTF-8; 0 when done, else 1 with a message.
PENDREL_DESKTOP_EXPORT int PendrelDesktopRenderSplash(const char* title, const char* version, int firstYear,
                                                      int lastYear, const char* status, const char* pngPath,
                                                      char* error, size_t errorSize) {
  try {
    pendrel::desktop::renderSplash({title, version, pendrel::desktop::yearsText(firstYear, lastYear)}, status,
                                   pngPath);
    return 0;
  } catch (const std::exception& e) {
    if (error && errorSize) {
      std::strncpy(error, e.what(), errorSize - 1);
      error[errorSize - 1] = '\0';
    }
    return 1;
  }
}
