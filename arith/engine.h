// The numeric stack machine: runs compiled code on a 20-value stack of 80-bit extended
// precision floats and returns a double.
#pragma once

#include <cstdint>
#include <string>

#include "pendrel/OruPendrel.h"

namespace pendrel::arith {

// The host's callbacks; at most one of the three value interfaces is set.
struct Callbacks {
  IArithmeticValueCallBack* value = nullptr;
  IArithmeticArrayCallback* array = nullptr;
  IArithmeticVariantCallBack* variant = nullptr;
  int32_t callbackData = 0;
};

// Evaluates code that compiled successfully; raises the evaluation errors with the stack
// decoration, and the run-time library's floating-point messages for invalid operations,
// division by zero and overflow.
double evaluate(const std::string& code, const Callbacks& callbacks);

}  // namespace pendrel::arith
