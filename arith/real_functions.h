// The real functions both evaluators compute step by step in extended precision, as written
// (a library function may differ in the last places).
#pragma once

#include <cmath>
#include <cstdint>

namespace pendrel::arith {

using Real = long double;

inline constexpr Real kTiny = 1E-16L;

// a^b: 1 for a = 0 or b = 0; repeated multiplication for a whole b of magnitude up to
// 2147483647 (a reciprocal for a negative b); otherwise exp(b ln a).
inline Real power(Real a, Real b) {
  if (a == 0 || b == 0) return 1;
  if (b == std::trunc(b) && std::fabs(b) <= 2147483647.0L) {
    auto n = static_cast<int64_t>(std::fabs(b));
    Real result = 1, base = a;
    while (n) {
      if (n & 1) result *= base;
      n >>= 1;
      if (n) base *= base;
    }
    return b < 0 ? 1 / result : result;
  }
  return std::exp(b * std::log(a));
}

inline Real sinhOf(Real x) { return std::fabs(x) <= kTiny ? 0 : (std::exp(x) - std::exp(-x)) / 2; }
inline Real coshOf(Real x) { return std::fabs(x) <= kTiny ? 1 : (std::exp(x) + std::exp(-x)) / 2; }
inline Real tanhOf(Real x) { return std::fabs(x) <= kTiny ? 0 : sinhOf(x) / coshOf(x); }
inline Real asinOf(Real x) { return std::atan2(x, std::sqrt(1 - x * x)); }
inline Real acosOf(Real x) { return std::atan2(std::sqrt(1 - x * x), x); }
inline Real acoshOf(Real x) { return std::log(x + (x + 1) * std::sqrt((x - 1) / (x + 1))); }
inline Real asinhOf(Real x) { return std::log(x + std::sqrt(x * x + 1)); }

// +infinity and -infinity at 1 and -1 (within 1E-16, relative for large magnitudes).
inline Real atanhOf(Real x) {
  auto near = [](Real a, Real b) {
    return std::fabs(a - b) <= std::fmax(kTiny, kTiny * std::fmin(std::fabs(a), std::fabs(b)));
  };
  if (near(x, 1)) return HUGE_VALL;
  if (near(x, -1)) return -HUGE_VALL;
  return std::log((1 + x) / (1 - x)) / 2;
}

// Round to the nearest whole number, halves to even (the default rounding mode).
inline Real roundEven(Real x) { return std::nearbyint(x); }

}  // namespace pendrel::arith
