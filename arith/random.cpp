#include "arith/random.h"

#include <atomic>
#include <cmath>

namespace pendrel::arith {
namespace {
// Updated without a lock by design; atomic only so that concurrent use is not undefined.
std::atomic<uint32_t> gSeed{0};
}  // namespace

uint32_t randomBelow(uint32_t n) {
  uint32_t seed = gSeed.load(std::memory_order_relaxed) * 134775813u + 1u;
  gSeed.store(seed, std::memory_order_relaxed);
  return static_cast<uint32_t>((uint64_t(seed) * n) >> 32);
}

void resetRandomSeed() { gSeed.store(0, std::memory_order_relaxed); }

uint32_t drawRange(long double x) {
  long double r = std::nearbyint(x);
  if (!(r < 18446744073709551616.0L) || !(r > -1.0L)) {
    // Raised by an x87 operation, where the evaluators' own arithmetic raises its faults.
    volatile long double zero = 0;
    volatile long double invalid = zero / zero;
    (void)invalid;
    return 0;
  }
  return static_cast<uint32_t>(static_cast<uint64_t>(r));
}

}  // namespace pendrel::arith
