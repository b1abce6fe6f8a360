/*
 * A countdown set by failNthAllocation makes exactly the nth later allocationAllowed call fail and
 * records that for allocationFailed; once it has fired, or when it is set to zero or less, every
 * call succeeds.
 */
#include "pendrel/fault_injection.h"

#include <atomic>

namespace {
std::atomic<long> gCountdown{0};
std::atomic<bool> gFailed{false};
}  // namespace

namespace pendrel::faults {

void failNthAllocation(long n) {
  gFailed = false;
  gCountdown = n;
}

bool allocationFailed() { return gFailed; }

}  // namespace pendrel::faults

namespace pendrel::detail {

bool allocationAllowed() {
  if (gCountdown.load(std::memory_order_relaxed) <= 0) return true;
  if (--gCountdown == 0) {
    gFailed = true;
    return false;
  }
  return true;
}

}  // namespace pendrel::detail
