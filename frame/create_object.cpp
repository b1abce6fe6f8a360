/*
 * Finds the module's own factory for a class and creates an instance through it, turning a missing
 * class or a failing status into an exception.
 */
#include "frame/create_object.h"

#include "frame/factory.h"
#include "frame/server.h"

namespace pendrel::frame {

void createObject(const CLSID& clsid, const IID& iid, void** object) {
  auto* server = comServer();
  auto* factory = server ? server->classes().find(clsid) : nullptr;
  if (!factory) throw ComError(REGDB_E_CLASSNOTREG, statusText(REGDB_E_CLASSNOTREG));
  checkStatus(factory->CreateInstance(nullptr, iid, object));
}

}  // namespace pendrel::frame
