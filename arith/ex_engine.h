// The extended stack machine: runs variant code on a 20-variant stack and calls the host for
// its names through IArithmeticExCallback::Value.
#pragma once

#include <memory_resource>
#include <vector>

#include "arith/ex_compiler.h"

namespace pendrel::arith {

// What a run took from outside, in order: the host's answers (and whether it answered), random
// draws, dice and the clock's texts. A later run of the same code takes them back in that order.
struct ExRecorded {
  Variant value;
  bool answered;
};
// Kept on the caller's stack for the usual few entries: recording is paid on every evaluation.
using ExTape = std::pmr::vector<ExRecorded>;

// Evaluates code that compiled successfully. Raises the evaluation errors with the stack
// decoration; conversion, floating-point and host failures pass through with their messages.
Variant evaluateExtended(const ExCode& code, IArithmeticExCallback* callback, const VARIANT& callbackData);
// The same, taking back what `tape` holds first (an earlier run's outside answers) and adding
// what it asks the outside for.
Variant evaluateExtended(const ExCode& code, IArithmeticExCallback* callback, const VARIANT& callbackData, ExTape& tape);

// The checked run alone, for the differential fuzz target: the reference the fast run must match.
Variant evaluateExtendedChecked(const ExCode& code, IArithmeticExCallback* callback, const VARIANT& callbackData);

// Whether the code has one value: no host call, no random draw or dice, no date and time (and
// it is well formed). Such code is evaluated once per compilation.
bool isPureExtended(const ExCode& code);

}  // namespace pendrel::arith
