// ArithmeticEx's number form as straight native code: + - * / on plain doubles in SSE registers
// with their operand tests inline (magnitudes compared as bits), the functions, whole powers, e
// and host calls through small helpers. The top value stays in xmm0, the values below it in the
// run's frame at places fixed by the proved stack depths. Whatever the run cannot prove or take
// hands over to the general machine, as the interpreted number form does.
#pragma once

#include <cstdint>
#include <memory>

#include "arith/ex_numbers.h"
#include "arith/generated_code.h"

namespace pendrel::arith {

// One run's memory, on the caller's stack. Standard layout: the code reaches it by offsets.
struct ExNativeFrame {
  double stack[21];  // the value at depth d lives at stack[d - 1] when it is not the top
  IArithmeticExCallback* callback = nullptr;
  const VARIANT* callbackData = nullptr;
  const ExCode* code = nullptr;
  double* answers = nullptr;  // the host's answers taken, in order
  uint32_t taken = 0;
  // The host call the run could not take: its result (handed to the general machine), whether
  // the host answered, and its status.
  bool stopped = false;
  bool lastAnswered = false;
  HRESULT status = S_OK;
  VARIANT last;
  double value = 0;  // the outcome
};

// The native form of a number form, or null where none can be made.
std::shared_ptr<const ExNativeCode> makeExNative(const ExNumberCode& numbers);

// The general machine, after a native run handed over, with what the run took from the host.
[[gnu::cold]] Variant evaluateAfterExNative(ExNativeFrame& frame, const ExCode& code, IArithmeticExCallback* callback,
                                            const VARIANT& callbackData);

}  // namespace pendrel::arith
