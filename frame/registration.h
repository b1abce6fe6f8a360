// Self-registration under the classes root: the type library, and for each class its CLSID,
// InprocServer32, threading model, ProgID, version and type-library keys.
#pragma once

#include "frame/server.h"

namespace pendrel::frame {

// Raises "Error creating system registry entry" when a key or value cannot be written.
void updateRegistry(TComServer& server, bool doRegister);

}  // namespace pendrel::frame
