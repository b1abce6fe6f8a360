// The extended evaluator's number form. Most equations are arithmetic on doubles with the host
// answering doubles, where the general value rules come down to the double operations: such
// code is translated once per compilation into steps on a stack of plain doubles, with no
// variant copied, cleared or converted. The run tests each operation's operands before it
// computes (arith/fault_free.h), so it raises no fault and reads no fault flag. Anything it
// cannot prove or represent (a host answer that is not a small double, a host that does not
// answer, a division by zero, a value out of range) hands the evaluation to the general machine,
// which starts again with the host's answers of the number run taken back, so the host is not
// asked twice and the outcome is exactly the general machine's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "arith/ex_compiler.h"

namespace pendrel::arith {

enum class NumberOp : uint8_t {
  Constant, E, Negate, Abs, Sqrt, Sin, Cos, Tan, Atan, Exp, Ln, Log, Add, Subtract, Multiply, Divide,
  PowerWhole,  // x^n for a constant whole n: |n| in exponent, reciprocal when n < 0
  HostCall,    // a host name without arguments; its check data is the code's cell `cell`
  End,
};

struct NumberStep {
  NumberOp op;
  bool reciprocal = false;
  int32_t exponent = 0;
  double value = 0;       // of a constant
  std::size_t cell = 0;   // of a host call
};

template <class Frame>
class GeneratedCode;    // arith/generated_code.h
struct ExNativeFrame;   // arith/ex_native.h
using ExNativeCode = GeneratedCode<ExNativeFrame>;

struct ExNumberCode {
  std::vector<NumberStep> steps;  // empty: the code is the general machine's
  std::size_t hostCalls = 0;
  // The native form, made on the code's kRunsBeforeNative-th run (arith/engine.h) unless not
  // allowed; null where it cannot be made (the interpreted number form runs then).
  bool nativeAllowed = true;
  mutable uint16_t runs = 0;
  mutable std::shared_ptr<const ExNativeCode> native;
};

// Translates code the compiler produced; code with anything but doubles, the operations above
// and host names without arguments, or with a stack depth the general machine would refuse, is
// left to the general machine.
ExNumberCode translateNumbers(const ExCode& code);

// Evaluates through the number form when there is one, else through the general machine. Same
// value, same message and the same host calls as evaluateExtended(code, callback, callbackData).
Variant evaluateExtended(const ExNumberCode& numbers, const ExCode& code, IArithmeticExCallback* callback,
                         const VARIANT& callbackData);

}  // namespace pendrel::arith
