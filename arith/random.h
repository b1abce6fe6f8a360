// The process-wide random generator shared by both evaluators: a 32-bit linear congruential
// generator, seed × 134775813 + 1 modulo 2^32, seeded with 0 when the module loads.
#pragma once

#include <cstdint>

namespace pendrel::arith {

// A whole number from 0 to n - 1 (0 for n = 0): the upper 32 bits of the advanced seed × n.
uint32_t randomBelow(uint32_t n);
void resetRandomSeed();

// The count of faces or throws as the generator takes it: the low 32 bits of x rounded to the
// nearest whole number (halves to even). A value too large to round raises the invalid-operation
// flag, as rounding it would, and gives 0.
uint32_t drawRange(long double x);

}  // namespace pendrel::arith
