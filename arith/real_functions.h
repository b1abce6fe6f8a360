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

// Makes sure `v` has been computed before what follows: reading the fault flags is an asm
// statement, which the compiler may otherwise move above arithmetic it does not depend on.
template <class T>
inline void settle(const T& v) {
  __asm__ volatile("" : : "m"(v) : "memory");
}

// The step of the fast path: the value as it is.
struct Unchecked {
  Real operator()(Real v) const { return v; }
};

// A whole number below 2^63 as an integer. A C++ conversion truncates, which on the x87 costs two
// changes of the control word; k is whole already, so storing it in the current rounding gives
// the same integer.
inline int64_t wholeToInt(Real k) {
#if defined(__x86_64__) || defined(__i386__)
  int64_t n;
  __asm__("fistpll %0" : "=m"(n) : "t"(k) : "st");
  return n;
#else
  return static_cast<int64_t>(k);
#endif
}
// Whether power() multiplies: a whole b of magnitude up to 2147483647. Decided by quiet
// comparisons and frndint (the library's truncl saves and restores the whole floating-point
// environment, and a conversion to an integer changes the control word twice).
inline bool wholeExponent(Real b) {
  return __builtin_islessequal(std::fabs(b), 2147483647.0L) && b == std::rint(b);
}

// e^x the x87's way: x = n ln 2 + r with ln 2 in two parts (n times the first, of 48 bits, is
// exact), then 2^(r log2 e) by f2xm1 and the scale by 2^n by fscale. Within one unit in the last
// place of the library's expl, in about half its time (expl sets and restores the control word).
// A finite argument raises no fault but overflow, as the library's; beyond 2^14 the result
// overflows or underflows whatever the digits, and infinities and NaN are answered directly.
inline Real expOf(Real x) {
#if defined(__x86_64__) || defined(__i386__)
  if (!__builtin_isless(std::fabs(x), 0x1p14L)) {
    if (std::isnan(x)) return x + x;  // a signalling NaN raises invalid operation, as in expl
    if (std::isinf(x)) return x > 0 ? x : 0;
    volatile Real extreme = x > 0 ? 0x1p16383L : 0x1p-16382L;
    return extreme * extreme;  // raises overflow, or underflow
  }
  constexpr Real kLog2e = 1.44269504088896340735992468100189214L;
  constexpr Real kLn2High = 0xb17217f7d1cfp-48L, kLn2Low = 0x79abc9e3b39803f2p-112L;
  const Real n = std::rint(x * kLog2e);  // frndint
  const Real fraction = ((x - n * kLn2High) - n * kLn2Low) * kLog2e;  // within 1 in any rounding
  Real powerMinusOne, result;
  __asm__("f2xm1" : "=t"(powerMinusOne) : "0"(fraction));
  __asm__("fscale" : "=t"(result) : "0"(powerMinusOne + 1), "u"(n));
  return result;
#else
  return std::exp(x);
#endif
}

// a^b for a != 0: 1 for b = 0; repeated multiplication for a whole b of magnitude up to
// 2147483647 (a reciprocal for a negative b); otherwise exp(b ln a).
template <class Step = Unchecked>
Real power(Real a, Real b, Step step = {}) {
  if (a == 0 || b == 0) return 1;
  if (wholeExponent(b)) {
    int64_t n = wholeToInt(std::fabs(b));
    Real result = 1, base = a;
    while (n) {
      if (n & 1) result = step(result * base);
      n >>= 1;
      if (n) base = step(base * base);
    }
    return b < 0 ? step(1 / result) : result;
  }
  const Real ln = step(std::log(a));
  return step(expOf(step(b * ln)));
}

template <class Step = Unchecked>
Real sinhOf(Real x, Step step = {}) {
  if (std::fabs(x) <= kTiny) return 0;
  const Real up = step(expOf(x));
  const Real down = step(expOf(-x));
  return step(step(up - down) / 2);
}
template <class Step = Unchecked>
Real coshOf(Real x, Step step = {}) {
  if (std::fabs(x) <= kTiny) return 1;
  const Real up = step(expOf(x));
  const Real down = step(expOf(-x));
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

// sin and cos. The library's extended-precision sin and cos reduce every argument beyond pi/4
// with the general (slow) method; below 2^30 the argument is reduced here with pi/2 in three
// parts (the first two of 32 bits, so their products with the quotient are exact), which keeps
// the reduced argument accurate also next to multiples of pi ("sin pi" is 1.2246E-16), and the
// library computes the small argument directly. NaN, infinities and huge arguments go to the
// library as they are (the comparison is a quiet one: a NaN raises nothing here).
inline bool reducedHere(Real x) { return __builtin_isless(std::fabs(x), 0x1p30L); }
inline Real reduceHalfPi(Real x, unsigned& quadrant) {
  constexpr Real kTwoOverPi = 0xa2f9836e4e44152ap-64L;
  constexpr Real kHalfPi1 = 0xc90fdaa2p-31L, kHalfPi2 = 0x85a308d3p-65L, kHalfPi3 = 0x98cc51701b839a25p-132L;
  const Real k = std::rint(x * kTwoOverPi);  // frndint; nearbyint saves and restores the environment
  quadrant = static_cast<unsigned>(wholeToInt(k)) & 3u;
  return ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
}
inline Real sinOf(Real x) {
  if (!reducedHere(x)) return std::sin(x);
  unsigned quadrant;
  const Real y = reduceHalfPi(x, quadrant);
  switch (quadrant) {
    case 0: return std::sin(y);
    case 1: return std::cos(y);
    case 2: return -std::sin(y);
    default: return -std::cos(y);
  }
}
inline Real cosOf(Real x) {
  if (!reducedHere(x)) return std::cos(x);
  unsigned quadrant;
  const Real y = reduceHalfPi(x, quadrant);
  switch (quadrant) {
    case 0: return std::cos(y);
    case 1: return -std::sin(y);
    case 2: return -std::cos(y);
    default: return std::sin(y);
  }
}
// The extended evaluator's sine and cosine: 0 from 2^63 on.
inline Real extendedSinOf(Real x) { return std::fabs(x) >= 9223372036854775808.0L ? 0 : sinOf(x); }
inline Real extendedCosOf(Real x) { return std::fabs(x) >= 9223372036854775808.0L ? 0 : cosOf(x); }

// Round to the nearest whole number, halves to even (the default rounding mode).
inline Real roundEven(Real x) { return std::nearbyint(x); }

}  // namespace pendrel::arith
