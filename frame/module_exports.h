// What a module's four exports do, for every module built on the frame: each module's own
// entry_points.cpp defines the extern "C" functions and hands them to these.
#pragma once

#include "pendrel/com.h"

namespace pendrel::frame {

// The factory of a class of the module's server; for the type library's identifier with
// IID_ITypeLib, the type library stored in the module (read by LoadTypeLibFromModule).
HRESULT getClassObject(REFCLSID rclsid, REFIID riid, void** ppv);
// S_OK when no object, factory reference, lock or outside type-library reference is alive.
HRESULT canUnloadNow();
// Writes or removes the module's registry entries: S_OK, else E_FAIL with the error record.
HRESULT registerServer(bool doRegister);

}  // namespace pendrel::frame
