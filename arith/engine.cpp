#include "arith/engine.h"

#include <array>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <type_traits>

#include "arith/fault_free.h"
#include "arith/messages.h"
#include "arith/native_code.h"
#include "arith/opcodes.h"
#include "arith/outside_entries.h"
#include "arith/random.h"
#include "base/errors.h"
#include "pendrel/fp_status.h"
#include "pendrel/number_text.h"

namespace pendrel::arith {
namespace {

constexpr Real kPi = 3.14159265358979323846264338327950288L;

// The operations both machines share, so their values are the same by construction.
template <class Step = Unchecked>
Real unary(Op op, Real x, Step step = {}) {
  switch (op) {
    case Op::Negate: return -x;
    case Op::Abs: return std::fabs(x);
    case Op::Sin: return step(sinOf(x));
    case Op::Cos: return step(cosOf(x));
    case Op::Tan: return step(std::tan(x));
    case Op::Ln: return step(std::log(x));
    case Op::Sqrt: return step(std::sqrt(x));
    case Op::Log: return step(std::log10(x));
    case Op::Sinh: return sinhOf(x, step);
    case Op::Cosh: return coshOf(x, step);
    case Op::Tanh: return tanhOf(x, step);
    case Op::Asin: return asinOf(x, step);
    case Op::Acos: return acosOf(x, step);
    case Op::Atan: return step(std::atan(x));
    case Op::Exp: return step(expOf(x));
    case Op::Acosh: return acoshOf(x, step);
    case Op::Asinh: return asinhOf(x, step);
    case Op::Atanh: return atanhOf(x, step);
    default: return x;
  }
}

// Binary operations other than divide, modulus and dice; a is the left operand.
template <class Step = Unchecked>
Real binary(Op op, Real a, Real b, Step step = {}) {
  switch (op) {
    case Op::Atan2: return step(std::atan2(a, b));
    case Op::Power: return power(a, b, step);
    case Op::Multiply: return step(a * b);
    case Op::Add: return step(a + b);
    case Op::Subtract: return step(a - b);
    case Op::Less: return a < b;
    case Op::Greater: return a > b;
    case Op::LessEqual: return a <= b;
    case Op::GreaterEqual: return a >= b;
    case Op::Equal: return a == b;
    case Op::NotEqual: return a != b;
    case Op::And: return a != 0 && b != 0;
    case Op::Or: return a != 0 || b != 0;
    default: return 0;
  }
}

bool isUnary(Op op) { return op >= Op::Negate && op <= Op::Atanh && op != Op::Random && op != Op::Atan2; }
bool isBinary(Op op) {
  return op == Op::Atan2 || op == Op::Power || op == Op::Multiply || (op >= Op::Add && op <= Op::Or);
}

// ---- The reference interpreter -----------------------------------------------------------
class Machine {
 public:
  Machine(const std::string& code, const Callbacks& callbacks, FloatingPointWatch& watch,
          const std::vector<Recorded>* replay)
      : code_(code.data()), size_(code.size()), callbacks_(callbacks), watch_(watch), replay_(replay) {}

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
        case Op::Random: random(); break;
        case Op::Atan2: case Op::Power: case Op::Multiply: case Op::Add: case Op::Subtract: case Op::Less:
        case Op::Greater: case Op::LessEqual: case Op::GreaterEqual: case Op::Equal: case Op::NotEqual:
        case Op::And: case Op::Or: {
          Real b = pop();
          Real a = pop();
          push(binary(op, a, b, step()));
          break;
        }
        case Op::Dice: dice(); break;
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
          const Real quotient = checked(a / b);
          push(a - checked(std::trunc(quotient) * b));
          break;
        }
        case Op::Where:
          if (pop() == 0) fail(text(Msg::WhereNotTrue));
          if (count_ == 0) fail(text(Msg::StackEmpty));
          break;
        case Op::UserCall: userCall(); break;
        default:
          if (isUnary(op)) {
            push(unary(op, pop(), step()));
            break;
          }
          throw Error(format(Msg::InvalidCode, static_cast<int>(static_cast<uint8_t>(op)), static_cast<int>(pos_)));
      }
      checkFaults();  // every step: the first one that faults is the one reported
    }
  }

 private:
  // ---- Errors ------------------------------------------------------------------------------
  void checkFaults() const {
    __asm__ volatile("" : : : "memory");  // the step's value is on the stack before the flags are read
    if (const char* fault = watch_.fault()) throw Error(fault);
  }
  Real checked(Real v) const {
    settle(v);
    checkFaults();
    return v;
  }
  struct Step {
    const Machine* machine;
    Real operator()(Real v) const { return machine->checked(v); }
  };
  Step step() const { return Step{this}; }

  [[noreturn]] void fail(const char* message) const {
    checkFaults();
    std::string decorated = message;
    if (count_ > 0) {
      std::string list;
      for (int i = count_ - 1; i >= 0 && i >= count_ - 4; --i)
        list += ", " + formatGeneral(static_cast<double>(stack_[static_cast<std::size_t>(i)]), 4);
      decorated += text(Common::StackPrefix);
      decorated += list.substr(1);  // the very first comma goes
      watch_.clear();  // a value beyond the double range overflows as it is shown: no fault of a step
    }
    throw Error(decorated);
  }

  // ---- Stack -------------------------------------------------------------------------------
  void push(Real v) {
    if (count_ >= kStackSize) fail(text(Msg::StackOverflow));
    stack_[static_cast<std::size_t>(count_++)] = v;
  }
  Real pop() {
    if (count_ <= 0) fail(text(Msg::StackEmpty));
    return stack_[static_cast<std::size_t>(--count_)];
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

  // ---- What comes from outside: live, or replayed from the fast run ----------------------
  const Recorded* nextRecorded() {
    if (replay_ && replayed_ < replay_->size()) return &(*replay_)[replayed_++];
    return nullptr;
  }

  void random() {
    Real x = pop();
    if (!(x > 0)) return push(0);
    const uint32_t range = drawRange(x);  // may raise invalid operation, also when replayed
    checkFaults();
    if (const Recorded* r = nextRecorded()) return push(r->draw);
    push(static_cast<Real>(randomBelow(range)) + 1);
  }

  void dice() {
    Real b = pop();
    Real a = pop();
    if (!(a > 0 && b > 0)) return push(0);
    const uint32_t faces = drawRange(a);
    checkFaults();
    const Real throws = roundEven(b);
    if (throws > kMaxThrows) fail(text(Msg::TooManyThrows));  // a hang otherwise
    if (const Recorded* r = nextRecorded()) return push(r->draw);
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
    if (const Recorded* r = nextRecorded()) {
      if (callbacks_.array || callbacks_.variant || (callbacks_.value && n == 0)) count_ -= n;
      watch_.clear();  // as after a live call
      result_ = r->answer;
      if (!r->answered) fail(text(Msg::NoUserFunctions));
      return push(result_);
    }
    bool answered = false;
    if (callbacks_.value && n == 0) {
      answered = callbacks_.value->Value(callbacks_.callbackData, checkData, &result_) != 0;
    } else if (callbacks_.array) {
      double params[kMaxUserArguments + 1] = {};
      for (int i = n - 1; i >= 0; --i) params[i] = static_cast<double>(pop());
      argumentsConverted(params);
      answered = callbacks_.array->Value(callbacks_.callbackData, checkData, n, reinterpret_cast<intptr_t>(params),
                                         &result_) != 0;
    } else if (callbacks_.variant) {
      SAFEARRAY* sa = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(n));
      if (!sa) throw std::bad_alloc();
      auto* data = static_cast<double*>(sa->pvData);
      for (int i = n - 1; i >= 0; --i) data[i] = static_cast<double>(pop());
      try {
        argumentsConverted(data);
      } catch (...) {
        SafeArrayDestroy(sa);
        throw;
      }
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

  // An argument beyond the double range overflows as it is narrowed for the host: a trapping
  // processor stops there, before the call.
  void argumentsConverted(const double* params) const {
    __asm__ volatile("" : : "r"(params) : "memory");  // stored before the flags are read
    checkFaults();
  }

  double finish() {
    if (count_ == 0) fail(text(Msg::StackEmpty));
    if (count_ > 1) fail(text(Msg::StackNotEmpty));
    const double result = static_cast<double>(pop());
    settle(result);
    checkFaults();
    return result;
  }

  const char* const code_;
  const std::size_t size_;
  const Callbacks& callbacks_;
  FloatingPointWatch& watch_;
  const std::vector<Recorded>* replay_;
  std::size_t replayed_ = 0;
  std::size_t pos_ = 0;
  std::array<Real, kStackSize> stack_;
  int count_ = 0;
  double result_ = 0;  // kept between user calls of one evaluation
};

// Proved free of faults: finite and below 2^16383. An overflow gives an infinite value, or, when
// the host rounds toward zero (or away from the result's sign), the largest finite value of the
// x87's precision setting: 24, 53 or 64 bits, each at least 2^16383. The comparison is a quiet one.
inline bool proved(Real v) { return __builtin_isless(__builtin_fabsl(v), 0x1p16383L); }

// The fast run never raises a fault: every value it holds is small (arith/fault_free.h), and it
// tests its operands before an operation that could overflow, divide by zero or be invalid,
// instead of testing the result after. So when it hands over to the reference, no flag of its
// own is raised, and the host's flags need no looking at: they are the reference's to set aside.


// ---- Translation -------------------------------------------------------------------------
FastOp fastOf(Op op) {
  switch (op) {
    case Op::Negate: return FastOp::Negate;
    case Op::Abs: return FastOp::Abs;
    case Op::Sin: return FastOp::Sin;
    case Op::Cos: return FastOp::Cos;
    case Op::Tan: return FastOp::Tan;
    case Op::Ln: return FastOp::Ln;
    case Op::Sqrt: return FastOp::Sqrt;
    case Op::Log: return FastOp::Log;
    case Op::Sinh: return FastOp::Sinh;
    case Op::Cosh: return FastOp::Cosh;
    case Op::Tanh: return FastOp::Tanh;
    case Op::Asin: return FastOp::Asin;
    case Op::Acos: return FastOp::Acos;
    case Op::Atan: return FastOp::Atan;
    case Op::Exp: return FastOp::Exp;
    case Op::Random: return FastOp::Random;
    case Op::Acosh: return FastOp::Acosh;
    case Op::Asinh: return FastOp::Asinh;
    case Op::Atanh: return FastOp::Atanh;
    case Op::Atan2: return FastOp::Atan2;
    case Op::Power: return FastOp::Power;
    case Op::Dice: return FastOp::Dice;
    case Op::Multiply: return FastOp::Multiply;
    case Op::Divide: return FastOp::Divide;
    case Op::Modulus: return FastOp::Modulus;
    case Op::Add: return FastOp::Add;
    case Op::Subtract: return FastOp::Subtract;
    case Op::Less: return FastOp::Less;
    case Op::Greater: return FastOp::Greater;
    case Op::LessEqual: return FastOp::LessEqual;
    case Op::GreaterEqual: return FastOp::GreaterEqual;
    case Op::Equal: return FastOp::Equal;
    case Op::NotEqual: return FastOp::NotEqual;
    case Op::And: return FastOp::And;
    case Op::Or: return FastOp::Or;
    case Op::Where: return FastOp::Where;
    default: return FastOp::End;
  }
}

// The contract opcode of a fast operation (for the shared unary and binary functions).
Op contractOf(FastOp op) {
  static constexpr Op kOps[] = {
      Op::PushDouble, Op::Negate, Op::Abs, Op::Sin, Op::Cos, Op::Tan, Op::Ln, Op::Sqrt, Op::Log, Op::Sinh,
      Op::Cosh, Op::Tanh, Op::Asin, Op::Acos, Op::Atan, Op::Exp, Op::Random, Op::Acosh, Op::Asinh, Op::Atanh,
      Op::Atan2, Op::Power, Op::Dice, Op::Multiply, Op::Divide, Op::Modulus, Op::Add, Op::Subtract, Op::Less,
      Op::Greater, Op::LessEqual, Op::GreaterEqual, Op::Equal, Op::NotEqual, Op::And, Op::Or, Op::Where,
      Op::UserCall, Op::End, Op::Power, Op::Power, Op::Add, Op::Subtract, Op::Multiply, Op::Divide,
      Op::Subtract, Op::Divide, Op::Add, Op::Subtract, Op::Multiply, Op::Divide};  // ORDER FastOp
  return kOps[static_cast<int>(op)];
}

// How the fast run knows a step raised no fault.
//  - Finiteness: given finite operands, + - * /, mod and whole powers raise invalid operation or
//    division by zero only with an infinite operand or a zero divisor, which is tested first, and
//    overflow only with an infinite value, or the largest finite one in a directed rounding mode,
//    which the test counts as not proved. Square roots of negative numbers and draws out of range
//    are tested before they compute; comparisons of finite values raise nothing.
//  - Library: sin, cos, atan, tan, exp, ln and log of a finite argument raise no fault but
//    overflow (C's Annex F, which the library follows), which gives a value that is not proved;
//    ln and log are kept from arguments that are not positive. The exponential is expOf, whose
//    overflow is raised in the x87; the run looks at no flag (see Mode::Proved).
//  - Flags: the other functions (formulas of several library calls) and general powers: the run
//    looks at the flags.
enum class Proof { Finiteness, Library, Flags };
Proof proofOf(FastOp op) {
  switch (op) {
    case FastOp::Sin: case FastOp::Cos: case FastOp::Atan: case FastOp::Tan: case FastOp::Exp: case FastOp::Ln:
    case FastOp::Log:
      return Proof::Library;
    case FastOp::Sinh: case FastOp::Cosh: case FastOp::Tanh: case FastOp::Asin: case FastOp::Acos: case FastOp::Acosh:
    case FastOp::Asinh: case FastOp::Atanh: case FastOp::Atan2: case FastOp::Power:
      return Proof::Flags;
    default:
      return Proof::Finiteness;
  }
}

class Translator {
 public:
  explicit Translator(const std::string& code) : code_(code) {}

  FastCode run() {
    FastCode out;
    FloatingPointWatch watch;  // folding must leave no fault behind
    std::size_t pos = 0;
    for (;;) {
      if (pos >= code_.size()) return {};
      const auto op = static_cast<Op>(code_[pos++]);
      switch (op) {
        case Op::End:
          if (depth_ != 1) return {};
          emit({FastOp::End, 0, false, 0, 0});
          out.steps = std::move(steps_);
          out.outsideAnswers = outside_;
          out.pure = outside_ == 0;
          out.watched = watched_;
          out.library = library_;
          return out;
        case Op::PushInteger: {
          int32_t v;
          if (code_.size() - pos < 4) return {};
          std::memcpy(&v, code_.data() + pos, 4);
          pos += 4;
          if (!constant(v)) return {};
          break;
        }
        case Op::PushDouble: {
          double v;
          if (code_.size() - pos < 8) return {};
          std::memcpy(&v, code_.data() + pos, 8);
          pos += 8;
          if (!constant(v)) return {};
          break;
        }
        case Op::Pi:
          if (!constant(kPi)) return {};
          break;
        case Op::E:
          if (!constant(std::exp(1.0L))) return {};
          break;
        // A draw, like a user call, looks at the flags first when a library function came
        // before it (no draw after a fault).
        case Op::Random:
        case Op::Dice:
          if (!operation(op, op == Op::Random ? 1 : 2, 1)) return {};
          steps_.back().faultsPossible = faultsPossible_;
          ++outside_;
          break;
        case Op::Where:
          // The condition's value decides at run time; a constant true one could go, but the
          // value below it must exist.
          if (depth_ < 2) return {};
          if (!operation(op, 1, 0)) return {};
          break;
        case Op::UserCall: {
          if (code_.size() - pos < 6) return {};
          const int n = static_cast<uint8_t>(code_[pos]);
          int32_t checkData;
          std::memcpy(&checkData, code_.data() + pos + 2, 4);
          pos += 6;
          if (depth_ < n || n > kMaxUserArguments) return {};
          depth_ -= n;
          if (depth_ + 1 > kStackSize) return {};
          ++depth_;
          emit({FastOp::UserCall, static_cast<uint8_t>(n), faultsPossible_, checkData, 0});
          faultsPossible_ = false;  // the call looks at the flags
          ++outside_;
          break;
        }
        default:
          // A folded operation leaves a constant, which raises nothing at run time.
          const bool faultsBefore = faultsPossible_, watchedBefore = watched_, libraryBefore = library_;
          // What the replaced step set, undone; a folded constant that is not small still counts.
          auto replaced = [&] {
            faultsPossible_ = faultsBefore;
            library_ = libraryBefore;
            watched_ = watchedBefore || (steps_.back().op == FastOp::Constant && !small(steps_.back().value));
          };
          if (isUnary(op)) {
            if (!operation(op, 1, 1)) return {};
            if (followsConstants(1) && fold(watch, [&](Real x) { return unary(op, x); })) replaced();
          } else if (isBinary(op) || op == Op::Divide || op == Op::Modulus) {
            if (!operation(op, 2, 1)) return {};
            if (followsConstants(2)) {
              const Real b = steps_[steps_.size() - 2].value;
              if ((op == Op::Divide || op == Op::Modulus) && b == 0) break;  // an error: run it
              if (fold2(watch, op)) replaced();
            } else if (op == Op::Power && followsConstants(1)) {
              if (wholePower()) replaced();
            } else if (op == Op::Add || op == Op::Subtract || op == Op::Multiply || op == Op::Divide) {
              if (!takeInConstant(op)) takeInAnswer(op);
            }
          } else {
            return {};  // an opcode the reference reports
          }
      }
    }
  }

 private:
  bool constant(Real v) {
    if (depth_ + 1 > kStackSize) return false;
    ++depth_;
    emit({FastOp::Constant, 0, false, 0, v});
    return true;
  }
  bool operation(Op op, int pops, int pushes) {
    if (depth_ < pops) return false;
    depth_ += pushes - pops;
    if (depth_ > kStackSize) return false;
    emit({fastOf(op), 0, false, 0, 0});
    return true;
  }
  void emit(FastStep s) {
    steps_.push_back(s);
    if (s.op == FastOp::Constant && !small(s.value)) watched_ = true;  // see small()
    switch (proofOf(s.op)) {
      case Proof::Flags:
        faultsPossible_ = true;
        watched_ = true;
        break;
      case Proof::Library: library_ = true; break;
      case Proof::Finiteness: break;
    }
  }
  // Whether the operation just emitted follows `n` constants of its own.
  bool followsConstants(int n) const {
    if (steps_.size() < static_cast<std::size_t>(n) + 1) return false;
    for (int i = 1; i <= n; ++i)
      if (steps_[steps_.size() - 1 - static_cast<std::size_t>(i)].op != FastOp::Constant) return false;
    return true;
  }
  // Replaces the operation and its constants by their value, unless computing it faults.
  template <class F>
  bool fold(FloatingPointWatch& watch, F f) {
    const Real x = steps_[steps_.size() - 2].value;
    const Real v = f(x);
    settle(v);
    if (watch.fault()) {
      watch.clear();
      return false;
    }
    steps_.resize(steps_.size() - 2);
    emit({FastOp::Constant, 0, false, 0, v});
    return true;
  }
  bool fold2(FloatingPointWatch& watch, Op op) {
    const Real a = steps_[steps_.size() - 3].value;
    const Real b = steps_[steps_.size() - 2].value;
    Real v;
    if (op == Op::Divide) {
      v = a / b;
    } else if (op == Op::Modulus) {
      const Real quotient = a / b;
      v = a - std::trunc(quotient) * b;
    } else {
      v = binary(op, a, b);
    }
    settle(v);
    // Arithmetic of finite values proves itself as the fast run's does (a whole power only
    // with an exponent that is not negative: 1/inf hides an overflow); the rest is watched.
    const bool arithmetic = op == Op::Add || op == Op::Subtract || op == Op::Multiply || op == Op::Divide ||
                            op == Op::Modulus ||
                            (op == Op::Power && __builtin_isgreaterequal(b, 0.0L) && wholeExponent(b));
    if (!(arithmetic && proved(a) && proved(b) && proved(v)) && watch.fault()) {
      watch.clear();
      return false;
    }
    steps_.resize(steps_.size() - 3);
    emit({FastOp::Constant, 0, false, 0, v});
    return true;
  }

  // How a step changes the stack depth.
  static int effect(const FastStep& s) {
    switch (s.op) {
      case FastOp::Constant: return 1;
      case FastOp::UserCall: return 1 - s.arguments;
      case FastOp::Atan2: case FastOp::Power: case FastOp::Dice: case FastOp::Multiply: case FastOp::Divide:
      case FastOp::Modulus: case FastOp::Add: case FastOp::Subtract: case FastOp::Less: case FastOp::Greater:
      case FastOp::LessEqual: case FastOp::GreaterEqual: case FastOp::Equal: case FastOp::NotEqual:
      case FastOp::And: case FastOp::Or: case FastOp::Where:
        return -1;
      default:
        return 0;
    }
  }
  // The first step of the value whose last step is `end`, or -1.
  std::ptrdiff_t startOfValue(std::ptrdiff_t end) const {
    int sum = 0;
    for (std::ptrdiff_t i = end; i >= 0; --i)
      if ((sum += effect(steps_[static_cast<std::size_t>(i)])) == 1) return i;
    return -1;
  }
  // The + - * / just emitted, right after a user call without arguments: one step.
  void takeInAnswer(Op op) {
    const std::size_t k = steps_.size() - 1;
    if (k < 1 || steps_[k - 1].op != FastOp::UserCall || steps_[k - 1].arguments != 0) return;
    FastStep call = steps_[k - 1];
    call.op = op == Op::Add        ? FastOp::AddAnswer
              : op == Op::Subtract ? FastOp::SubtractAnswer
              : op == Op::Multiply ? FastOp::MultiplyAnswer
                                   : FastOp::DivideAnswer;
    steps_.resize(k - 1);
    steps_.push_back(call);
  }
  // The + - * / just emitted, with a constant operand: the constant goes into the operation.
  bool takeInConstant(Op op) {
    const std::size_t k = steps_.size() - 1;
    if (k >= 1 && steps_[k - 1].op == FastOp::Constant) {  // x op c
      const Real c = steps_[k - 1].value;
      if (op == Op::Divide && c == 0) return false;  // an error: the plain step finds it
      const FastOp fused = op == Op::Add        ? FastOp::AddConstant
                           : op == Op::Subtract ? FastOp::SubtractConstant
                           : op == Op::Multiply ? FastOp::MultiplyConstant
                                                : FastOp::DivideConstant;
      steps_.resize(k - 1);
      steps_.push_back({fused, 0, false, 0, c, boundFor(fused, c)});
      return true;
    }
    const std::ptrdiff_t right = startOfValue(static_cast<std::ptrdiff_t>(k) - 1);
    if (right < 1 || steps_[static_cast<std::size_t>(right - 1)].op != FastOp::Constant) return false;
    // c op x: the constant lies below the whole of x, which never reaches it.
    const Real c = steps_[static_cast<std::size_t>(right - 1)].value;
    const FastOp fused = op == Op::Add        ? FastOp::AddConstant
                         : op == Op::Subtract ? FastOp::SubtractFromConstant
                         : op == Op::Multiply ? FastOp::MultiplyConstant
                                              : FastOp::DivideConstantBy;
    steps_.erase(steps_.begin() + (right - 1));
    steps_.back() = {fused, 0, false, 0, c, boundFor(fused, c)};
    return true;
  }

  // The bound of FastStep for an operation with the constant c (which is small, and not 0 for a
  // division): x * c and x / c stay below 2^16380 for |x| below it, c / x for |x| above it.
  static Real boundFor(FastOp op, Real c) {
    const Real m = std::fabs(c);  // quiet comparisons below: a watched code's constant may be NaN
    switch (op) {
      case FastOp::MultiplyConstant: return __builtin_islessequal(m, 1.0L) ? 0x1p16382L : 0x1p16380L / m;
      case FastOp::DivideConstant: return __builtin_isgreaterequal(m, 1.0L) ? 0x1p16382L : 0x1p16380L * m;
      case FastOp::DivideConstantBy: return m * 0x1p-16380L;  // 0 when that underflows: any x but 0
      default: return 0;
    }
  }

  // x^n with n a constant whole number in the range where power() multiplies: the exponent is
  // decoded here instead of examined on every evaluation.
  bool wholePower() {
    const Real b = steps_[steps_.size() - 2].value;
    if (!wholeExponent(b)) return false;
    steps_.resize(steps_.size() - 2);
    if (b == 2) {  // power() multiplies once: x*x
      emit({FastOp::Square, 0, false, 0, 0});
      return true;
    }
    emit({FastOp::PowerWhole, static_cast<uint8_t>(b < 0), false, static_cast<int32_t>(std::fabs(b)), b});
    return true;
  }

  const std::string& code_;
  std::vector<FastStep> steps_;
  int depth_ = 0;
  std::size_t outside_ = 0;
  bool faultsPossible_ = false;
  bool watched_ = false;
  bool library_ = false;
};

// ---- The fast machine --------------------------------------------------------------------
// Whether invalid operation, division by zero or overflow is raised. Both units are read:
// the arithmetic is the x87's, but the library's long double functions report domain errors
// through their error wrappers, which raise the flag in SSE (sqrtl of -1 raises nothing in
// the x87 status word when it is not inlined).
inline bool faulted() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned short x87;
  unsigned int sse;
  __asm__ volatile("fnstsw %0" : "=am"(x87) : : "memory");
  __asm__ volatile("stmxcsr %0" : "=m"(sse) : : "memory");
  return ((x87 | sse) & 0x0D) != 0;
#else
  return std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW) != 0;
#endif
}

// What the fast run took from outside, in order. The code runs straight through, so there are
// at most as many entries as outside steps; the usual few stay on the stack. Every entry but
// the last is a draw or an answer the host gave: a failing one ends the fast run.
class Recording {
 public:
  explicit Recording(std::size_t expected) : entries_(expected) {}
  // A draw is a whole number below 2^63 (at most 10^7 throws of at most 2^32 faces).
  void draw(Real value) {
    entries_.add({0, static_cast<uint64_t>(value), true});
    lastAnswered_ = true;
  }
  void answer(double value, bool answered) {
    entries_.add({value, 0, false});
    lastAnswered_ = answered;
  }
  std::vector<Recorded> all() const {
    std::vector<Recorded> out;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const Entry& e = entries_[i];
      out.push_back({e.isDraw ? static_cast<Real>(e.draw) : 0, e.answer, i + 1 < entries_.size() || lastAnswered_});
    }
    return out;
  }

 private:
  struct Entry {
    double answer;  // copied as the host left it, never loaded onto the x87
    uint64_t draw;
    bool isDraw;
  };
  OutsideEntries<Entry> entries_;
  bool lastAnswered_ = true;
};



// The "watch" of a run that reads no flags: it raises none, so there is nothing to clear, and
// not even the status word is read (reading it waits for every x87 instruction in flight).
struct NoWatch {
  static const char* fault() { return nullptr; }
  static void clear() {}
};

// The reference takes over from the start with what came from outside so far.
template <class Watch>
[[gnu::noinline, gnu::cold]] double again(Watch& watch, const Recording& recording, const std::string& code,
                                          const Callbacks& cb) {
  watch.clear();
  const std::vector<Recorded> replay = recording.all();
  return evaluate(code, cb, &replay);
}

// Bare: every step proved before it computes. Proved: library functions too, proved as proofOf
// describes. Neither raises a fault or reads a flag. Watched: the run looks at the flags, under
// the watch that sets aside and puts back the host's.
enum class Mode { Bare, Proved, Watched };

template <Mode M>
double runFast(const FastCode& fast, const std::string& code, const Callbacks& cb) {
  constexpr bool Watched = M == Mode::Watched;
  constexpr bool Library = M != Mode::Bare;
  std::conditional_t<Watched, FloatingPointWatch, NoWatch> watch;
  Recording recording(fast.outsideAnswers);
#define PENDREL_AGAIN() return again(watch, recording, code, cb)
  // The top value is held apart from the rest, which lie below sp; the translation proved
  // every access in range. The first push stores the empty top, and a user call stores the top
  // too, so twenty values may take twenty-one places.
  Real stack[kStackSize + 1];
  Real* sp = stack;
  Real top = 0;
  double result = 0;  // the host's result variable, kept between its calls
  // Calls the host for a user call whose n arguments lie below sp; false when the reference
  // is to take over.
  auto callHost = [&](const FastStep* s) -> bool {
    // A trapping processor would have stopped before calling the host.
    if (Watched && s->faultsPossible && faulted()) return false;
    const int n = s->arguments;
    bool answered = false;
    if (cb.value && n == 0) {
      answered = cb.value->Value(cb.callbackData, s->checkData, &result) != 0;
    } else if (cb.array) {
      double params[kMaxUserArguments + 1] = {};
      for (int i = n - 1; i >= 0; --i)
        if (!fitsDouble(*--sp)) return false;
        else params[i] = static_cast<double>(*sp);
      answered = cb.array->Value(cb.callbackData, s->checkData, n, reinterpret_cast<intptr_t>(params), &result) != 0;
    } else if (cb.variant) {
      double data[kMaxUserArguments + 1];
      for (int i = n - 1; i >= 0; --i)
        if (!fitsDouble(*--sp)) return false;
        else data[i] = static_cast<double>(*sp);
      SAFEARRAY* sa = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(n));
      if (!sa) throw std::bad_alloc();
      std::memcpy(sa->pvData, data, sizeof(double) * static_cast<std::size_t>(n));
      VARIANT params;
      VariantInit(&params);
      params.vt = VT_ARRAY | VT_R8;
      params.parray = sa;
      answered = cb.variant->Value(cb.callbackData, s->checkData, n, params, &result) != 0;
      SafeArrayDestroy(sa);
    }
    recording.answer(result, answered);
    return answered && finiteBits(result);
  };
  for (const FastStep* s = fast.steps.data();; ++s) {
    switch (s->op) {
      case FastOp::Constant:
        *sp++ = top;
        top = s->value;
        break;
      case FastOp::Negate: top = -top; break;
      case FastOp::Abs: top = std::fabs(top); break;
      case FastOp::Sqrt:
        if (!__builtin_isgreaterequal(top, 0.0L)) PENDREL_AGAIN();
        top = std::sqrt(top);
        break;
      // Library functions, proved as proofOf describes; their arguments are tested first (a
      // watched run may meet values that are not finite here, which go to the reference too).
      case FastOp::Sin:
        if (!Library) __builtin_unreachable();
        if (!small(top)) PENDREL_AGAIN();
        top = sinOf(top);
        break;
      case FastOp::Cos:
        if (!Library) __builtin_unreachable();
        if (!small(top)) PENDREL_AGAIN();
        top = cosOf(top);
        break;
      case FastOp::Atan: case FastOp::Tan:
        if (!Library) __builtin_unreachable();
        if (!small(top)) PENDREL_AGAIN();
        top = unary(contractOf(s->op), top);
        if (!small(top)) PENDREL_AGAIN();
        break;
      case FastOp::Exp:
        if (!Library) __builtin_unreachable();
        if (!(small(top) && __builtin_isless(top, kExpLimit))) PENDREL_AGAIN();
        top = expOf(top);
        break;
      case FastOp::Ln: case FastOp::Log:
        if (!Library) __builtin_unreachable();
        if (!(__builtin_isgreater(top, 0.0L) && small(top))) PENDREL_AGAIN();
        top = unary(contractOf(s->op), top);
        break;
      case FastOp::Sinh: case FastOp::Cosh: case FastOp::Tanh: case FastOp::Asin: case FastOp::Acos:
      case FastOp::Acosh: case FastOp::Asinh: case FastOp::Atanh:
        if (!Watched) __builtin_unreachable();
        top = unary(contractOf(s->op), top);
        break;
      case FastOp::Power:
        if (!Watched) __builtin_unreachable();
        top = power(*--sp, top);
        break;
      case FastOp::Atan2:
        if (!Watched) __builtin_unreachable();
        top = binary(Op::Atan2, *--sp, top);
        break;
      // Arithmetic, its operands tested first (see small()).
      case FastOp::Multiply:
        if (!productSafe(sp[-1], top)) PENDREL_AGAIN();
        top = *--sp * top;
        break;
      case FastOp::Add:
        top = *--sp + top;  // below 2^16383: no overflow
        if (!small(top)) PENDREL_AGAIN();
        break;
      case FastOp::Subtract:
        top = *--sp - top;
        if (!small(top)) PENDREL_AGAIN();
        break;
      case FastOp::AddConstant:
        top = top + s->value;
        if (!small(top)) PENDREL_AGAIN();
        break;
      case FastOp::SubtractConstant:
        top = top - s->value;
        if (!small(top)) PENDREL_AGAIN();
        break;
      case FastOp::SubtractFromConstant:
        top = s->value - top;
        if (!small(top)) PENDREL_AGAIN();
        break;
      // One comparison with the step's bound (see Translator::boundFor); an infinity or NaN of
      // a watched run fails it.
      case FastOp::MultiplyConstant:
        if (!__builtin_isless(std::fabs(top), s->bound)) PENDREL_AGAIN();
        top = top * s->value;
        break;
      case FastOp::DivideConstant:  // by a constant that is not zero
        if (!__builtin_isless(std::fabs(top), s->bound)) PENDREL_AGAIN();
        top = top / s->value;
        break;
      case FastOp::DivideConstantBy:
        if (!(__builtin_isgreater(std::fabs(top), s->bound) && small(top))) PENDREL_AGAIN();
        top = s->value / top;
        break;
      case FastOp::Square:  // power(): 0^2 is 1
        if (!__builtin_isless(std::fabs(top), 0x1p8190L)) PENDREL_AGAIN();
        top = top == 0 ? 1 : top * top;
        break;
      case FastOp::PowerWhole: {  // power() for a whole exponent, step for step
        if (top == 0 || s->checkData == 0) {
          top = 1;
          break;
        }
        const std::optional<Real> power = provedWholePower(top, s->checkData, s->arguments != 0);
        if (!power) PENDREL_AGAIN();
        top = *power;
        break;
      }
      case FastOp::Less: top = *--sp < top; break;
      case FastOp::Greater: top = *--sp > top; break;
      case FastOp::LessEqual: top = *--sp <= top; break;
      case FastOp::GreaterEqual: top = *--sp >= top; break;
      case FastOp::Equal: top = *--sp == top; break;
      case FastOp::NotEqual: top = *--sp != top; break;
      case FastOp::And: {
        const Real a = *--sp;
        top = a != 0 && top != 0;
        break;
      }
      case FastOp::Or: {
        const Real a = *--sp;
        top = a != 0 || top != 0;
        break;
      }
      case FastOp::Divide:
        if (!quotientSafe(sp[-1], top)) PENDREL_AGAIN();  // also a zero divisor
        top = *--sp / top;
        break;
      case FastOp::Modulus: {
        if (!(quotientSafe(sp[-1], top) && small(top))) PENDREL_AGAIN();
        // |trunc(a / b) * b| is at most about |a|, and the difference below 2^16383.
        const Real a = *--sp;
        const Real quotient = a / top;
        top = a - std::trunc(quotient) * top;
        if (!small(top)) PENDREL_AGAIN();
        break;
      }
      case FastOp::Where: {
        const Real condition = top;
        top = *--sp;
        if (condition == 0) PENDREL_AGAIN();
        break;
      }
      case FastOp::Random: {
        if (!(top > 0)) {
          top = 0;
          break;
        }
        if (Watched && s->faultsPossible && faulted()) PENDREL_AGAIN();
        if (!__builtin_isless(top, 0x1p63L)) PENDREL_AGAIN();  // the range may not round
        const uint32_t range = drawRange(top);
        top = static_cast<Real>(randomBelow(range)) + 1;
        recording.draw(top);
        break;
      }
      case FastOp::Dice: {
        const Real a = *--sp, b = top;
        if (!(a > 0 && b > 0)) {
          top = 0;
          break;
        }
        if (Watched && s->faultsPossible && faulted()) PENDREL_AGAIN();
        if (!__builtin_isless(a, 0x1p63L)) PENDREL_AGAIN();
        const uint32_t faces = drawRange(a);
        const Real throws = roundEven(b);
        if (throws > kMaxThrows) PENDREL_AGAIN();
        Real sum = 0;
        for (auto n = static_cast<int64_t>(throws); n > 0; --n) sum += static_cast<Real>(randomBelow(faces)) + 1;
        top = sum;
        recording.draw(sum);
        break;
      }
      case FastOp::UserCall:
        *sp++ = top;  // all values below sp: the arguments are the top n
        if (!callHost(s)) PENDREL_AGAIN();
        top = result;
        break;
      // A host's answer is a finite double, so small.
      case FastOp::AddAnswer:
        if (!callHost(s)) PENDREL_AGAIN();
        top = top + result;
        if (!small(top)) PENDREL_AGAIN();
        break;
      case FastOp::SubtractAnswer:
        if (!callHost(s)) PENDREL_AGAIN();
        top = top - result;
        if (!small(top)) PENDREL_AGAIN();
        break;
      // The answer lies between 2^-1074 and 2^1024 in magnitude (or is 0).
      case FastOp::MultiplyAnswer:
        if (!callHost(s) || !__builtin_isless(std::fabs(top), 0x1p15356L)) PENDREL_AGAIN();
        top = top * result;
        break;
      case FastOp::DivideAnswer:
        if (!callHost(s) || result == 0 || !__builtin_isless(std::fabs(top), 0x1p15306L)) PENDREL_AGAIN();
        top = top / result;
        break;
      case FastOp::End: {
        if (!fitsDouble(top)) PENDREL_AGAIN();
        const double value = static_cast<double>(top);
        if constexpr (Watched) {
          settle(value);
          if (watch.fault()) PENDREL_AGAIN();
        }
        return value;
      }
    }
  }
#undef PENDREL_AGAIN
}

double runFast(const FastCode& fast, const std::string& code, const Callbacks& cb) {
  if (fast.native) return evaluateNative(fast, code, cb);
  if (fast.nativeAllowed && fast.runs < kRunsBeforeNative && ++fast.runs == kRunsBeforeNative) {
    fast.native = makeNative(fast);
    if (fast.native) return evaluateNative(fast, code, cb);
  }
  if (fast.watched) return runFast<Mode::Watched>(fast, code, cb);
  return fast.library ? runFast<Mode::Proved>(fast, code, cb) : runFast<Mode::Bare>(fast, code, cb);
}

}  // namespace

double evaluate(const std::string& code, const Callbacks& callbacks, const std::vector<Recorded>* replay) {
  FloatingPointWatch watch;
  Machine machine(code, callbacks, watch, replay);
  return machine.run();
}

FastCode translate(const std::string& code) { return Translator(code).run(); }

double evaluate(const FastCode& fast, const std::string& code, const Callbacks& callbacks) {
  if (!fast.pure) return fast.steps.empty() ? evaluate(code, callbacks) : runFast(fast, code, callbacks);
  if (fast.steps.empty()) return evaluate(code, callbacks);
  if (fast.pureValue) return *fast.pureValue;
  if (fast.pureError) throw Error(*fast.pureError);
  try {
    fast.pureValue = runFast(fast, code, callbacks);
    return *fast.pureValue;
  } catch (const Error& e) {
    fast.pureError = e.what();
    throw;
  }
}

}  // namespace pendrel::arith
