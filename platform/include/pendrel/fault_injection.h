// A seam for tests: makes one of the runtime's allocations (BSTRs, safe arrays, error
// records) fail, so that every failure path can be walked and checked for clean statuses and
// no leaks. Off unless a test turns it on.
#pragma once

#include "pendrel/com.h"

namespace pendrel::faults {

// The n-th allocation from now (1 = the next) fails; 0 turns the seam off.
PENDREL_API void failNthAllocation(long n);
// True when the seam has made an allocation fail since it was last set.
PENDREL_API bool allocationFailed();

}  // namespace pendrel::faults

namespace pendrel::detail {
// Asked by each allocation of the runtime; false when the allocation is to fail.
PENDREL_API bool allocationAllowed();
}  // namespace pendrel::detail
