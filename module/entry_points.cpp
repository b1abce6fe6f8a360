// The module's four exports, and nothing else.
#include "base/errors.h"
#include "frame/factory.h"
#include "frame/registration.h"
#include "frame/server.h"

#define PENDREL_EXPORT extern "C" __attribute__((visibility("default")))

using pendrel::frame::comServer;

// Besides the classes, the module hands out its type library for the library's identifier with
// IID_ITypeLib: the type library stored in the module, read by LoadTypeLibFromModule.
PENDREL_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  auto* server = comServer();
  if (!server) return CLASS_E_CLASSNOTAVAILABLE;
  if (auto* factory = server->classes().find(rclsid)) return factory->QueryInterface(riid, ppv);
  try {
    auto& lib = server->typeLibrary();
    if (rclsid == lib.data().guid) return lib.QueryInterface(riid, ppv);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

PENDREL_EXPORT HRESULT DllCanUnloadNow() {
  auto* server = comServer();
  if (!server) return S_OK;
  bool idle = server->objectCount() == 0 && server->factoryCount() == 0 && !server->typeLibraryHeldOutside();
  return idle ? S_OK : S_FALSE;
}

namespace {
HRESULT updateRegistry(bool doRegister) {
  auto* server = comServer();
  if (!server) return E_FAIL;
  try {
    pendrel::frame::updateRegistry(*server, doRegister);
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}
}  // namespace

PENDREL_EXPORT HRESULT DllRegisterServer() { return updateRegistry(true); }
PENDREL_EXPORT HRESULT DllUnregisterServer() { return updateRegistry(false); }
