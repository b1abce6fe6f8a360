// The real functions both evaluators compute step by step in extended precision, as written
// (a library function may differ in the last places).
//
// Each formula passes every intermediate result through `step`, in the order a trapping
// processor computes them. The fast path's step does nothing (its faults are read once at the
// end); the checked path's step looks at the fault flags, so the first step that faults is the
// one reported ("tanh 20000" overflows in exp before inf/inf is formed). The values are the same
// either way.
#pragma once

#include <cmath>
#include <cstdint>

namespace pendrel::arith {

using Real = long double;

inline constexpr Real kTiny = 1E-16L;

// The step of the fast path: the value as it is.
struct Unchecked {
  Real operator()(Real v) const { return v; }
};

// a^b for a != 0: 1 for b = 0; repeated multiplication for a whole b of magnitude up to
// 2147483647 (a reciprocal for a negative b); otherwise exp(b ln a).
template <class Step = Unchecked>
Real power(Real a, Real b, Step step = {}) {
  if (a == 0 || b == 0) return 1;
  if (b == std::trunc(b) && std::fabs(b) <= 2147483647.0L) {
    auto n = static_cast<int64_t>(std::fabs(b));
    Real result = 1, base = a;
    while (n) {
      if (n & 1) result = step(result * base);
      n >>= 1;
      if (n) base = step(base * base);
    }
    return b < 0 ? step(1 / result) : result;
  }
  const Real ln = step(std::log(a));
  return step(std::exp(step(b * ln)));
}

template <class Step = Unchecked>
Real sinhOf(Real x, Step step = {}) {
  if (std::fabs(x) <= kTiny) return 0;
  const Real up = step(std::exp(x));
  const Real down = step(std::exp(-x));
  return step(step(up - down) / 2);
}
template <class Step = Unchecked>
Real coshOf(Real x, Step step = {}) {
  if (std::fabs(x) <= kTiny) return 1;
  const Real up = step(std::exp(x));
  const Real down = step(std::exp(-x));
  return step(step(up + down) / 2);
}
template <class Step = Unchecked>
Real tanhOf(Real x, Step step = {}) {
  if (std::fabs(x) <= kTiny) return 0;
  const Real s = sinhOf(x, step);
  const Real c = coshOf(x, step);
  return step(s / c);
}
template <class Step = Unchecked>
Real asinOf(Real x, Step step = {}) {
  const Real root = step(std::sqrt(step(1 - step(x * x))));
  return step(std::atan2(x, root));
}
template <class Step = Unchecked>
Real acosOf(Real x, Step step = {}) {
  const Real root = step(std::sqrt(step(1 - step(x * x))));
  return step(std::atan2(root, x));
}
template <class Step = Unchecked>
Real acoshOf(Real x, Step step = {}) {
  const Real below = step(x - 1);
  const Real above = step(x + 1);
  const Real root = step(std::sqrt(step(below / above)));
  return step(std::log(step(x + step(above * root))));
}
template <class Step = Unchecked>
Real asinhOf(Real x, Step step = {}) {
  const Real root = step(std::sqrt(step(step(x * x) + 1)));
  return step(std::log(step(x + root)));
}

// +infinity and -infinity at 1 and -1 (within 1E-16, relative for large magnitudes).
template <class Step = Unchecked>
Real atanhOf(Real x, Step step = {}) {
  auto near = [](Real a, Real b) {
    return std::fabs(a - b) <= std::fmax(kTiny, kTiny * std::fmin(std::fabs(a), std::fabs(b)));
  };
  if (near(x, 1)) return HUGE_VALL;
  if (near(x, -1)) return -HUGE_VALL;
  const Real ratio = step(step(1 + x) / step(1 - x));
  return step(step(std::log(ratio)) / 2);
}

// Round to the nearest whole number, halves to even (the default rounding mode).
inline Real roundEven(Real x) { return std::nearbyint(x); }

}  // namespace pendrel::arith
