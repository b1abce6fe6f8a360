/*
 * Carries out the module's exported calls against the running server, and answers as if nothing
 * were available when no server is set.
 */
#include "frame/module_exports.h"

#include "frame/factory.h"
#include "frame/registration.h"
#include "frame/server.h"

namespace pendrel::frame {

HRESULT getClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  auto* server = comServer();
  if (!server) return CLASS_E_CLASSNOTAVAILABLE;
  if (auto* factory = server->classes().find(rclsid)) return factory->QueryInterface(riid, ppv);
  try {
    auto& lib = server->typeLibrary();
    // Only an identifier that matches no class reaches here. A failure while building the type
    // library is reported as out of memory.
    if (rclsid == lib.data().guid) return lib.QueryInterface(riid, ppv);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT canUnloadNow() {
  auto* server = comServer();
  if (!server) return S_OK;
  bool idle = server->objectCount() == 0 && server->factoryCount() == 0 && !server->typeLibraryHeldOutside();
  return idle ? S_OK : S_FALSE;
}

HRESULT registerServer(bool doRegister) {
  auto* server = comServer();
  if (!server) return E_FAIL;
  try {
    updateRegistry(*server, doRegister);
    return S_OK;
  } catch (...) {
    // updateRegistry has already published the error record, so E_FAIL is all that is returned
    // here.
    return E_FAIL;
  }
}

}  // namespace pendrel::frame
