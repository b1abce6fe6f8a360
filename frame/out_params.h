// Out parameters of published methods. Before the body runs, each is cleared: the caller may
// hand in uninitialised memory, and a body that fails early must not leave it there. When the
// method fails, whatever the body already stored is freed and cleared again, so a failing call
// hands the caller nothing to free (the rule every caller relies on). A null pointer is left
// for the body to report.
#pragma once

#include <cstring>
#include <type_traits>

#include "pendrel/com.h"

namespace pendrel::frame {

// Before the body: null texts and interfaces, VT_EMPTY variants (without reading what was
// there: an out parameter owns nothing on entry), zero numbers, booleans and enumerations.
template <class T>
void clearOut(T** out) {
  if (out) *out = nullptr;
}
inline void clearOut(VARIANT* out) {  // as VariantInit, without the call into the runtime
  if (!out) return;
  std::memset(static_cast<void*>(out), 0, sizeof *out);
  out->vt = VT_EMPTY;
}
template <class T>
  requires std::is_arithmetic_v<T> || std::is_enum_v<T>
void clearOut(T* out) {
  if (out) *out = T{};
}

// After a failing body: frees what it stored, then clears.
inline void releaseOut(BSTR* out) {
  if (!out) return;
  SysFreeString(*out);
  *out = nullptr;
}
template <class T>
  requires std::is_base_of_v<IUnknown, T>
void releaseOut(T** out) {
  if (!out) return;
  if (*out) (*out)->Release();
  *out = nullptr;
}
inline void releaseOut(VARIANT* out) {
  if (!out) return;
  VariantClear(out);
  VariantInit(out);
}
template <class T>
  requires std::is_arithmetic_v<T> || std::is_enum_v<T>
void releaseOut(T* out) {
  clearOut(out);
}

}  // namespace pendrel::frame
