// Test processes that use the module register it into their sandbox registry at start, create
// objects through the runtime as hosts do, and check at the end that the module can be unloaded
// (nothing leaked) before unloading it.
#pragma once

#include "pendrel/OruPendrel.h"
#include "pendrel/com_util.h"

namespace pendrel::test {

// The module's own entry points, for tests that call them directly.
PFN_DllCanUnloadNow moduleCanUnloadNow();
HRESULT moduleRegister(bool doRegister);
inline HRESULT moduleUnregister() { return moduleRegister(false); }

template <class I>
ComPtr<I> create(const CLSID& clsid) {
  ComPtr<I> out;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof_v<I>, out.putVoid());
  if (FAILED(hr)) return {};
  return out;
}

// The thread's current error record's description and source, taken (and cleared).
struct ErrorRecord {
  std::u16string description, source;
  GUID iid{};
  bool present = false;
};
ErrorRecord takeErrorRecord();

}  // namespace pendrel::test
