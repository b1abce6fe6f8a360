// Bounds under which arithmetic raises no floating-point fault, for the runs that test their
// operands before an operation instead of reading the fault flags after it. A value is small
// when it lies below a quarter of the type's range; a sum or difference of two small values
// then cannot overflow, whatever the rounding mode or the x87's precision (which narrows the
// digits, not the exponent). The comparisons are quiet ones: a NaN is not small and raises
// nothing here.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "arith/real_functions.h"

namespace pendrel::arith {

inline bool small(Real v) { return __builtin_isless(__builtin_fabsl(v), 0x1p16382L); }
inline bool small(double v) { return __builtin_isless(__builtin_fabs(v), 0x1p1022); }

// a * b stays small: both small, and both below the square root of a sixteenth of the range or
// one at most 1 in magnitude. (A run that reads the flags may hold values that are not small,
// such as an infinity a function gave without a fault: inf * 0 must not pass.)
template <class T>
inline bool productSafe(T a, T b, T root) {
  const T x = std::fabs(a), y = std::fabs(b);
  return small(a) && small(b) &&
         ((__builtin_isless(x, root) && __builtin_isless(y, root)) || __builtin_islessequal(x, T(1)) ||
          __builtin_islessequal(y, T(1)));
}
inline bool productSafe(Real a, Real b) { return productSafe<Real>(a, b, 0x1p8190L); }
inline bool productSafe(double a, double b) { return productSafe<double>(a, b, 0x1p510); }

// a / b stays small and divides by no zero: both small, and b at least 1 in magnitude, or a
// below that root and b above its reciprocal.
template <class T>
inline bool quotientSafe(T a, T b, T root) {
  const T x = std::fabs(a), y = std::fabs(b);
  return small(a) && small(b) &&
         (__builtin_isgreaterequal(y, T(1)) || (__builtin_isless(x, root) && __builtin_isgreater(y, 1 / root)));
}
inline bool quotientSafe(Real a, Real b) { return quotientSafe<Real>(a, b, 0x1p8190L); }
inline bool quotientSafe(double a, double b) { return quotientSafe<double>(a, b, 0x1p510); }

// x^n for a whole n (|n| in `magnitude`, the reciprocal taken when n is negative) for a small x
// that is not 0, multiplication for multiplication as power() computes it; nothing when one of
// its steps is not proved (and then nothing was raised).
inline std::optional<Real> provedWholePower(Real x, int64_t magnitude, bool reciprocal) {
  Real product = 1, base = x;
  while (magnitude) {
    if (magnitude & 1) {
      if (!productSafe(product, base)) return std::nullopt;
      product = product * base;
    }
    magnitude >>= 1;
    if (magnitude) {
      if (!productSafe(base, base)) return std::nullopt;
      base = base * base;
    }
  }
  if (reciprocal) {
    if (!quotientSafe(Real(1), product)) return std::nullopt;  // also a product that underflowed to 0
    product = 1 / product;
  }
  return product;
}

// Converts to a double without overflow (a value that rounds to the largest double is one).
inline bool fitsDouble(Real v) { return __builtin_isless(__builtin_fabsl(v), static_cast<Real>(DBL_MAX)); }
// exp of anything below this is small (e^11350 is about 2^16375).
constexpr Real kExpLimit = 11350;

// The extended evaluator's number form holds doubles below 2^1022 (see small(double)); a value
// computed in extended precision is kept to that before it is rounded to a double.
inline bool smallAsDouble(Real v) { return __builtin_isless(__builtin_fabsl(v), 0x1p1022L); }
constexpr double kDoubleExpLimit = 700;  // e^700 is about 2^1010

// A host's answer is looked at as bits: loading a signalling NaN onto the x87 raises invalid
// operation, which is the reference's to report.
inline bool finiteBits(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  return (b & 0x7FF0000000000000u) != 0x7FF0000000000000u;
}

}  // namespace pendrel::arith
