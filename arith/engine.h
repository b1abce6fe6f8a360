// The numeric stack machine: runs compiled code on a 20-value stack of 80-bit extended
// precision floats and returns a double.
//
// Two machines run the same byte code. The reference interpreter reads the byte code as it is,
// checks every step and looks at the floating-point fault flags after each one, so a fault is
// reported by the step that raised it, as a trapping processor would stop there. The fast form
// is translated once per compilation: operands decoded, the stack depth proved for every step
// (so no step checks it), constant sub-expressions folded. It tests the operands of every step
// that could fault before the step computes (arith/fault_free.h), so it raises no fault and
// reads no flag; only functions made of several library calls and general powers make a code
// watched, with the flags read. Whenever the fast run meets an operand it cannot prove, a fault
// or an error, the reference runs the code again with the host's answers and the random draws of
// the fast run replayed, so the host is not called twice, and it raises the exact first failure
// with its decoration.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arith/real_functions.h"
#include "pendrel/OruPendrel.h"

namespace pendrel::arith {

// The host's callbacks; at most one of the three value interfaces is set.
struct Callbacks {
  IArithmeticValueCallBack* value = nullptr;
  IArithmeticArrayCallback* array = nullptr;
  IArithmeticVariantCallBack* variant = nullptr;
  int32_t callbackData = 0;
};

// What the fast run took from outside in order: host answers (answered, and the result
// variable after the call, as the host left its bits) and random draws (the value pushed).
struct Recorded {
  Real draw;
  double answer;
  bool answered;
};

// The reference interpreter: evaluates code that compiled successfully; raises the evaluation
// errors with the stack decoration and the run-time library's floating-point messages for the
// first step that raised invalid operation, division by zero or overflow. `replay` (optional)
// supplies the outside answers of an earlier run, in order; when they run out the host is
// called again.
double evaluate(const std::string& code, const Callbacks& callbacks, const std::vector<Recorded>* replay = nullptr);

// ---- The fast form -------------------------------------------------------------------------
enum class FastOp : uint8_t {
  Constant, Negate, Abs, Sin, Cos, Tan, Ln, Sqrt, Log, Sinh, Cosh, Tanh, Asin, Acos, Atan, Exp, Random,
  Acosh, Asinh, Atanh, Atan2, Power, Dice, Multiply, Divide, Modulus, Add, Subtract, Less, Greater,
  LessEqual, GreaterEqual, Equal, NotEqual, And, Or, Where, UserCall, End,
  PowerWhole,  // x^n for a constant whole n: |n| in checkData, arguments 1 when n < 0
  Square,      // x^2
  // A constant operand (in value) taken into the operation: x + c, x - c, x * c, x / c (c not
  // zero), c - x, c / x. Addition and multiplication of two values give the same bits in
  // either order, so a constant left operand of theirs is taken in too.
  AddConstant, SubtractConstant, MultiplyConstant, DivideConstant, SubtractFromConstant, DivideConstantBy,
  // A user call without arguments (checkData, faultsPossible as its own) and the + - * / that
  // takes its answer as the right operand.
  AddAnswer, SubtractAnswer, MultiplyAnswer, DivideAnswer,
};

struct FastStep {
  FastOp op;
  uint8_t arguments;         // of a user call
  bool faultsPossible;       // of a user call or draw: a library function since the last look at the flags
  int32_t checkData;         // of a user call
  Real value;                // of a constant
  // Of an operation with a constant: the magnitude the other operand must stay below (above,
  // for c / x) for the result to stay small, worked out once.
  Real bound = 0;
};

template <class Frame>
class GeneratedCode;  // arith/generated_code.h
struct NativeFrame;   // arith/native_code.h
using NativeCode = GeneratedCode<NativeFrame>;

// Making a code's native form costs about as much as a thousand evaluations save (some ten
// microseconds), so a code gets one when it has been run this often: a code read a few times
// (a formula, a host that sets a new equation for each read) never pays for it.
constexpr uint16_t kRunsBeforeNative = 128;

struct FastCode {
  std::vector<FastStep> steps;  // empty when the code is left to the reference
  std::size_t outsideAnswers = 0;  // user calls, random draws and dice in the code
  bool pure = false;               // no user call, no draw: one value per compilation
  // A function of several library calls, a general power or a constant that is not small: the
  // run reads the fault flags (before host calls that follow such a step, and at the end).
  // Otherwise it reads none.
  bool watched = true;
  bool library = false;  // sin, cos, atan, tan, exp, ln or log: proved by their arguments
  // A pure code's outcome, once known: its value or its error message.
  mutable std::optional<double> pureValue;
  mutable std::optional<std::string> pureError;
  // The native form of a code that is not watched, made on its kRunsBeforeNative-th run unless
  // not allowed; null where it cannot be made.
  bool nativeAllowed = true;
  mutable uint16_t runs = 0;
  mutable std::shared_ptr<const NativeCode> native;
};

// Translates code the compiler produced; anything the proof of stack depths does not cover
// (hand-made or damaged code) is left to the reference interpreter.
FastCode translate(const std::string& code);

// Evaluates through the fast form, falling back to the reference as described above. Same
// value, same message and the same calls to the host as evaluate(code, callbacks).
double evaluate(const FastCode& fast, const std::string& code, const Callbacks& callbacks);

}  // namespace pendrel::arith
