// The numeric evaluator's byte code. Hosts may hold compiled code only through the object, but
// the numbers are part of the contract: the compiler emits exactly these. ORDER OP: the engine's
// dispatch (engine.cpp) follows this enumeration.
#pragma once

#include <cstdint>

namespace pendrel::arith {

enum class Op : uint8_t {
  End = 0,
  PushInteger = 1,  // + signed 32-bit
  PushDouble = 2,   // + 64-bit double
  Pi = 3,
  E = 4,
  Negate = 5,
  Abs = 6,
  Sin = 7,
  Cos = 8,
  Tan = 9,
  Ln = 10,
  Sqrt = 11,
  Log = 12,
  Sinh = 13,
  Cosh = 14,
  Tanh = 15,
  Asin = 16,
  Acos = 17,
  Atan = 18,
  Exp = 19,
  Random = 20,
  Acosh = 21,
  Asinh = 22,
  Atanh = 23,
  Atan2 = 24,
  Power = 25,
  Dice = 26,
  Multiply = 27,
  Divide = 28,
  Modulus = 29,
  Add = 30,
  Subtract = 31,
  Less = 32,
  Greater = 33,
  LessEqual = 34,
  GreaterEqual = 35,
  Equal = 36,
  NotEqual = 37,
  And = 38,
  Or = 39,
  // 40 to 42 are never emitted.
  Where = 43,
  UserCall = 44,  // + argument count (1 byte), the byte 1, check data (signed 32-bit)
};

constexpr int kMaxUserArguments = 10;
constexpr int kStackSize = 20;
constexpr int kMaxThrows = 10'000'000;  // dice thrown at once

}  // namespace pendrel::arith
