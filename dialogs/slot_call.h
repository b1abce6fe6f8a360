// Calls a member of a foreign component by its slot in the vtable, for components whose
// interface the library knows only by the slots it calls (slot 0 is QueryInterface; a dual
// interface's first own member is slot 7). The arguments must match the member's parameters.
#pragma once

#include "pendrel/com.h"

namespace pendrel::dialogs {

template <class... Args>
HRESULT callSlot(IUnknown* object, int slot, Args... args) {
  using Member = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, Args...);
  void* const* table = *reinterpret_cast<void* const* const*>(object);
  return reinterpret_cast<Member>(table[slot])(object, args...);
}

}  // namespace pendrel::dialogs
