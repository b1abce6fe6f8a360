// The module's four exports, and nothing else.
#include "frame/module_exports.h"

// Unmangled C names with default visibility, so the runtime can find the four entry points by
// their plain names.
#define PENDREL_EXPORT extern "C" __attribute__((visibility("default")))

PENDREL_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  return pendrel::frame::getClassObject(rclsid, riid, ppv);
}
PENDREL_EXPORT HRESULT DllCanUnloadNow() { return pendrel::frame::canUnloadNow(); }
// Registration and unregistration share one routine, and the flag picks the direction.
PENDREL_EXPORT HRESULT DllRegisterServer() { return pendrel::frame::registerServer(true); }
PENDREL_EXPORT HRESULT DllUnregisterServer() { return pendrel::frame::registerServer(false); }
