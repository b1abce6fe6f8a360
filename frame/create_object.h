// Objects of this module made from inside it: through the module's own factory, so they can be
// made whether or not their class is registered.
#pragma once

#include "base/errors.h"
#include "pendrel/com_util.h"

namespace pendrel::frame {

// Creates an object of the module's class `clsid` and asks it for `iid`. Raises the factory's
// failure, or REGDB_E_CLASSNOTREG when the module has no such class.
void createObject(const CLSID& clsid, const IID& iid, void** object);

template <class I>
ComPtr<I> createObject(const CLSID& clsid) {
  ComPtr<I> object;
  createObject(clsid, uuidof_v<I>, object.putVoid());
  return object;
}

}  // namespace pendrel::frame
