// How both evaluator objects treat out parameters: every published member clears its out value
// first, before its guarded body, so a failure (or a null pointer check) leaves it empty.
#pragma once

#include "pendrel/OruPendrel.h"

namespace pendrel::arith {

template <class T>
void clearOut(T* out) {
  if (out) *out = T{};
}
inline void clearOut(VARIANT* out) {
  if (out) VariantInit(out);
}

}  // namespace pendrel::arith
