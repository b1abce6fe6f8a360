#include "arith/engine.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "arith/messages.h"
#include "arith/opcodes.h"
#include "arith/random.h"
#include "arith/real_functions.h"
#include "base/errors.h"
#include "pendrel/fp_status.h"
#include "pendrel/number_text.h"

namespace pendrel::arith {
namespace {

constexpr Real kPi = 3.14159265358979323846264338327950288L;
constexpr int kMaxThrows = 10'000'000;

class Machine {
 public:
  Machine(const std::string& code, const Callbacks& callbacks, FloatingPointWatch& watch)
      : code_(code.data()), size_(code.size()), callbacks_(callbacks), watch_(watch) {}

  double run() {
    for (;;) {
      if (pos_ >= size_) fail(text(Msg::CompileError));
      const auto op = static_cast<Op>(code_[pos_++]);
      switch (op) {  // ORDER OP
        case Op::End: return finish();
        case Op::PushInteger: push(readInt32()); break;
        case Op::PushDouble: push(readDouble()); break;
        case Op::Pi: push(kPi); break;
        case Op::E: push(std::exp(1.0L)); break;
        case Op::Negate: push(-pop()); break;
        case Op::Abs: push(std::fabs(pop())); break;
        case Op::Sin: push(std::sin(pop())); break;
        case Op::Cos: push(std::cos(pop())); break;
        case Op::Tan: push(std::tan(pop())); break;
        case Op::Ln: push(std::log(pop())); break;
        case Op::Sqrt: push(std::sqrt(pop())); break;
        case Op::Log: push(std::log10(pop())); break;
        case Op::Sinh: push(sinhOf(pop())); break;
        case Op::Cosh: push(coshOf(pop())); break;
        case Op::Tanh: push(tanhOf(pop())); break;
        case Op::Asin: push(asinOf(pop())); break;
        case Op::Acos: push(acosOf(pop())); break;
        case Op::Atan: push(std::atan(pop())); break;
        case Op::Exp: push(std::exp(pop())); break;
        case Op::Random: {
          Real x = pop();
          push(x > 0 ? static_cast<Real>(randomBelow(drawRange(x))) + 1 : 0);
          break;
        }
        case Op::Acosh: push(acoshOf(pop())); break;
        case Op::Asinh: push(asinhOf(pop())); break;
        case Op::Atanh: push(atanhOf(pop())); break;
        case Op::Atan2: binary([](Real a, Real b) { return std::atan2(a, b); }); break;
        case Op::Power: binary(power); break;
        case Op::Dice: dice(); break;
        case Op::Multiply: binary([](Real a, Real b) { return a * b; }); break;
        case Op::Divide: {
          Real b = pop();
          if (b == 0) fail(text(Msg::DivideByZero));
          Real a = pop();
          push(a / b);
          break;
        }
        case Op::Modulus: {
          Real b = pop();
          if (b == 0) fail(text(Msg::ModulusZero));
          Real a = pop();
          push(a - std::trunc(a / b) * b);
          break;
        }
        case Op::Add: binary([](Real a, Real b) { return a + b; }); break;
        case Op::Subtract: binary([](Real a, Real b) { return a - b; }); break;
        case Op::Less: binary([](Real a, Real b) -> Real { return a < b; }); break;
        case Op::Greater: binary([](Real a, Real b) -> Real { return a > b; }); break;
        case Op::LessEqual: binary([](Real a, Real b) -> Real { return a <= b; }); break;
        case Op::GreaterEqual: binary([](Real a, Real b) -> Real { return a >= b; }); break;
        case Op::Equal: binary([](Real a, Real b) -> Real { return a == b; }); break;
        case Op::NotEqual: binary([](Real a, Real b) -> Real { return a != b; }); break;
        case Op::And: binary([](Real a, Real b) -> Real { return a != 0 && b != 0; }); break;
        case Op::Or: binary([](Real a, Real b) -> Real { return a != 0 || b != 0; }); break;
        case Op::Where:
          if (pop() == 0) fail(text(Msg::WhereNotTrue));
          if (count_ == 0) fail(text(Msg::StackEmpty));
          break;
        case Op::UserCall: userCall(); break;
        default: {
          throw Error(format(Msg::InvalidCode, static_cast<int>(static_cast<uint8_t>(op)), static_cast<int>(pos_)));
        }
      }
    }
  }

 private:
  // ---- Errors ------------------------------------------------------------------------------
  // A floating-point fault that happened before this error is the one the host sees: where
  // faults trap, evaluation would have stopped there.
  void checkFaults() const {
    if (const char* fault = watch_.fault()) throw Error(fault);
  }

  [[noreturn]] void fail(const char* message) const {
    checkFaults();
    std::string decorated = message;
    if (count_ > 0) {
      std::string list;
      for (int i = count_ - 1; i >= 0 && i >= count_ - 4; --i) list += ", " + formatGeneral(stack_[i], 4);
      decorated += text(Common::StackPrefix);
      decorated += list.substr(1);  // the very first comma goes
    }
    throw Error(decorated);
  }

  // ---- Stack -------------------------------------------------------------------------------
  void push(Real v) {
    if (count_ >= kStackSize) fail(text(Msg::StackOverflow));
    stack_[count_++] = v;
  }
  Real pop() {
    if (count_ <= 0) fail(text(Msg::StackEmpty));
    return stack_[--count_];
  }
  template <class F>
  void binary(F f) {
    Real b = pop();
    Real a = pop();
    push(f(a, b));
  }

  // ---- Operands ----------------------------------------------------------------------------
  void need(std::size_t bytes) const {
    if (size_ - pos_ < bytes) fail(text(Msg::CompileError));
  }
  int32_t readInt32() {
    need(4);
    int32_t v;
    std::memcpy(&v, code_ + pos_, 4);
    pos_ += 4;
    return v;
  }
  double readDouble() {
    need(8);
    double v;
    std::memcpy(&v, code_ + pos_, 8);
    pos_ += 8;
    return v;
  }

  // ---- Instructions ------------------------------------------------------------------------
  void dice() {
    Real b = pop();
    Real a = pop();
    if (!(a > 0 && b > 0)) return push(0);
    const uint32_t faces = drawRange(a);
    const Real throws = roundEven(b);
    if (throws > kMaxThrows) fail(text(Msg::TooManyThrows));  // a hang otherwise
    Real sum = 0;
    for (auto n = static_cast<int64_t>(throws); n > 0; --n) sum += static_cast<Real>(randomBelow(faces)) + 1;
    push(sum);
  }

  void userCall() {
    need(6);
    const int n = static_cast<uint8_t>(code_[pos_]);
    pos_ += 2;  // the count and the byte that stands before the check data
    const int32_t checkData = readInt32();
    if (count_ < n) fail(text(Msg::StackEmpty));
    checkFaults();
    bool answered = false;
    if (callbacks_.value && n == 0) {
      answered = callbacks_.value->Value(callbacks_.callbackData, checkData, &result_) != 0;
    } else if (callbacks_.array) {
      double params[kMaxUserArguments + 1] = {};
      for (int i = n - 1; i >= 0; --i) params[i] = static_cast<double>(pop());
      answered = callbacks_.array->Value(callbacks_.callbackData, checkData, n, reinterpret_cast<intptr_t>(params),
                                         &result_) != 0;
    } else if (callbacks_.variant) {
      SAFEARRAY* sa = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(n));
      if (!sa) throw std::bad_alloc();
      auto* data = static_cast<double*>(sa->pvData);
      for (int i = n - 1; i >= 0; --i) data[i] = static_cast<double>(pop());
      VARIANT params;
      VariantInit(&params);
      params.vt = VT_ARRAY | VT_R8;
      params.parray = sa;
      answered = callbacks_.variant->Value(callbacks_.callbackData, checkData, n, params, &result_) != 0;
      SafeArrayDestroy(sa);
    }
    // The host's own computations are its business: only faults of ours are reported.
    watch_.clear();
    if (!answered) fail(text(Msg::NoUserFunctions));
    push(result_);
  }

  double finish() {
    if (count_ == 0) fail(text(Msg::StackEmpty));
    if (count_ > 1) fail(text(Msg::StackNotEmpty));
    const double result = static_cast<double>(pop());
    checkFaults();
    return result;
  }

  const char* const code_;
  const std::size_t size_;
  const Callbacks& callbacks_;
  FloatingPointWatch& watch_;
  std::size_t pos_ = 0;
  std::array<Real, kStackSize> stack_;
  int count_ = 0;
  double result_ = 0;  // kept between user calls of one evaluation
};

}  // namespace

double evaluate(const std::string& code, const Callbacks& callbacks) {
  FloatingPointWatch watch;
  Machine machine(code, callbacks, watch);
  return machine.run();
}

}  // namespace pendrel::arith
