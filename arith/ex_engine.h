// The extended stack machine: runs variant code on a 20-variant stack and calls the host for
// its names through IArithmeticExCallback::Value.
#pragma once

#include "arith/ex_compiler.h"

namespace pendrel::arith {

// Evaluates code that compiled successfully. Raises the evaluation errors with the stack
// decoration; conversion, floating-point and host failures pass through with their messages.
Variant evaluateExtended(const ExCode& code, IArithmeticExCallback* callback, const VARIANT& callbackData);

// The checked run alone, for the differential fuzz target: the reference the fast run must match.
Variant evaluateExtendedChecked(const ExCode& code, IArithmeticExCallback* callback, const VARIANT& callbackData);

// Whether the code has one value: no host call, no random draw or dice, no date and time (and
// it is well formed). Such code is evaluated once per compilation.
bool isPureExtended(const ExCode& code);

}  // namespace pendrel::arith
