#pragma once
// Fault flags a host may have left raised before it calls an evaluator: overflow raised by x87
// arithmetic (bit 1), invalid operation by SSE arithmetic (bit 2), the two units the evaluators
// watch. Shared by the evaluator tests and the differential fuzz target.

#include <cfenv>
#include <limits>

namespace pendrel::test {

// Clears every flag, raises those `which` selects, and returns the faults now raised.
inline int raiseHostFlags(int which) {
  std::feclearexcept(FE_ALL_EXCEPT);
  if (which & 1) {
    volatile long double big = std::numeric_limits<long double>::max();
    volatile long double product = big * big;
    (void)product;
  }
  if (which & 2) {
    volatile double zero = 0;
    volatile double quotient = zero / zero;
    (void)quotient;
  }
  return std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
}

}  // namespace pendrel::test
