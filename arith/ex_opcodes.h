// The extended evaluator's code: variant cells, an opcode cell (an 8-bit unsigned integer)
// followed by its operands. ORDER EXOP: ex_engine.cpp dispatches on this enumeration.
#pragma once

#include <cstdint>

namespace pendrel::arith {

enum class ExOp : uint8_t {
  End = 0,
  Push = 1,  // + the constant
  Pi = 2, E = 3, Negate = 4, Abs = 5, Sin = 6, Cos = 7, Tan = 8, Ln = 9, Sqrt = 10, Log = 11,
  Sinh = 12, Cosh = 13, Tanh = 14, Asin = 15, Acos = 16, Atan = 17, Exp = 18, Random = 19,
  Acosh = 20, Asinh = 21, Atanh = 22, Atan2 = 23, Left = 24, Right = 25, Mid = 26, Trim = 27,
  DateTime = 28, Format = 29, Power = 30, Dice = 31, Multiply = 32, Divide = 33, Modulus = 34,
  Add = 35, Subtract = 36, Less = 37, Greater = 38, LessEqual = 39, GreaterEqual = 40,
  Equal = 41, NotEqual = 42, And = 43, Or = 44,
  // 45 to 47 are not assigned.
  Where = 48,
  HostCall = 49,  // + the argument count (16-bit), the check data
};

}  // namespace pendrel::arith
