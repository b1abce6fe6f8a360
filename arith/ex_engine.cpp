#include "arith/ex_engine.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory_resource>
#include <vector>

#include "arith/ex_opcodes.h"
#include "arith/messages.h"
#include "arith/random.h"
#include "arith/real_functions.h"
#include "base/errors.h"
#include "pendrel/fp_status.h"
#include "pendrel/text_format.h"
#include "pendrel/variant_math.h"

namespace pendrel::arith {
namespace {

namespace v = variants;

constexpr int kStackSize = 20;
constexpr int kMaxThrows = 10'000'000;

// Characters of `text` from the 1-based `start`, `count` of them: a start below 1 counts as 1,
// a start past the end or a negative count gives nothing, a count past the end stops there.
std::string characters(const std::string& text, int64_t start, int64_t count) {
  if (count < 0) return {};
  if (start < 1) start = 1;
  if (start > static_cast<int64_t>(text.size())) return {};
  return text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count));
}

// A value that owns nothing (no text, interface or array of its own) is cleared and copied by
// plain assignment, as the runtime's VariantClear and VariantCopy treat it; they are called
// for the others only. Numbers make up most of what the machine moves.
// A reference or a plain number, date, Boolean or empty value: copied and cleared by assignment.
// Anything else (texts, arrays, interfaces, records, kinds added later) goes through the runtime.
bool ownsNothing(const VARIANT& v) {
  if (v.vt & VT_BYREF) return true;
  switch (v.vt) {
    case VT_EMPTY: case VT_NULL: case VT_I1: case VT_I2: case VT_I4: case VT_I8: case VT_INT:
    case VT_UI1: case VT_UI2: case VT_UI4: case VT_UI8: case VT_UINT: case VT_R4: case VT_R8:
    case VT_CY: case VT_DATE: case VT_ERROR: case VT_BOOL: case VT_DECIMAL:
      return true;
    default:
      return false;
  }
}
void initPlace(VARIANT& v) {  // as VariantInit
  std::memset(static_cast<void*>(&v), 0, sizeof v);
  v.vt = VT_EMPTY;
}
// `dest` holds nothing.
HRESULT copyInto(VARIANT& dest, const VARIANT& src) {
  if (!ownsNothing(src)) return VariantCopy(&dest, &src);
  dest = src;
  return S_OK;
}
void clearPlace(VARIANT& v) {
  if (ownsNothing(v)) {
    initPlace(v);
  } else {
    VariantClear(&v);
  }
}

// Thrown by the fast run when it finds a fault raised: the checked run takes over.
struct Restart {};

class ExMachine {
 public:
  // Both runs take back what `tape` holds, in order, before they ask the outside; the fast run
  // (`checked` false) adds what it asks for to the tape.
  ExMachine(const ExCode& code, IArithmeticExCallback* callback, const VARIANT& callbackData,
            FloatingPointWatch& watch, bool checked, ExTape* tape)
      : code_(code), callback_(callback), callbackData_(callbackData), watch_(watch), checked_(checked),
        tape_(tape) {}
  ~ExMachine() {
    for (int i = 0; i < count_; ++i) clearPlace(stack_[i]);
  }
  ExMachine(const ExMachine&) = delete;
  ExMachine& operator=(const ExMachine&) = delete;

  Variant run() {
    for (;;) {
      if (pc_ >= code_.size()) fail(text(ExMsg::CompileError));
      const VARIANT& cell = code_[pc_++];
      const auto op = static_cast<ExOp>(cell.vt == VT_UI1 ? cell.bVal : v::toInt(cell));
      switch (op) {  // ORDER EXOP
        case ExOp::End: {
          if (count_ == 0) fail(text(ExMsg::StackEmpty));
          if (count_ > 1) fail(text(ExMsg::StackNotEmpty));
          Variant result = pop();
          mustBeClean();
          return result;
        }
        case ExOp::Push:
          if (pc_ >= code_.size()) fail(text(ExMsg::CompileError));
          if (code_[pc_].vt == VT_R8 && count_ < kStackSize) {  // a number: no copy to make
            stack_[count_++] = code_[pc_++];
            break;
          }
          push(code_[pc_++]);
          break;
        case ExOp::Pi: push(v::fromReal(3.141592653589793)); break;
        case ExOp::E: push(v::fromReal(static_cast<double>(std::exp(1.0L)))); break;
        case ExOp::Negate: push(v::negate(pop())); break;
        case ExOp::Abs: {
          Variant a = pop();
          push(v::compare(a, v::fromInt(0)) < 0 ? v::negate(a) : a);
          break;
        }
        case ExOp::Sin: real([](Real x, Step) { return extendedSinOf(x); }); break;
        case ExOp::Cos: real([](Real x, Step) { return extendedCosOf(x); }); break;
        case ExOp::Tan: real([](Real x, Step) { return std::tan(x); }); break;
        case ExOp::Ln: real([](Real x, Step) { return std::log(x); }); break;
        case ExOp::Sqrt: real([](Real x, Step) { return std::sqrt(x); }); break;
        case ExOp::Log: real([](Real x, Step) { return std::log10(x); }); break;
        case ExOp::Sinh: real([](Real x, Step s) { return sinhOf(x, s); }); break;
        case ExOp::Cosh: real([](Real x, Step s) { return coshOf(x, s); }); break;
        case ExOp::Tanh: real([](Real x, Step s) { return tanhOf(x, s); }); break;
        case ExOp::Asin: real([](Real x, Step s) { return asinOf(x, s); }); break;
        case ExOp::Acos: real([](Real x, Step s) { return acosOf(x, s); }); break;
        case ExOp::Atan: real([](Real x, Step) { return std::atan(x); }); break;
        case ExOp::Exp: real([](Real x, Step) { return expOf(x); }); break;
        case ExOp::Random: random(); break;
        case ExOp::Acosh: real([](Real x, Step s) { return acoshOf(x, s); }); break;
        case ExOp::Asinh: real([](Real x, Step s) { return asinhOf(x, s); }); break;
        case ExOp::Atanh: real([](Real x, Step s) { return atanhOf(x, s); }); break;
        case ExOp::Atan2: {
          Variant b = pop(), a = pop();
          push(v::fromReal(static_cast<double>(std::atan2(Real(v::toReal(a)), Real(v::toReal(b))))));
          checkFaults();
          break;
        }
        case ExOp::Left: {
          Variant b = pop(), a = pop();
          push(v::fromText(characters(v::toText(b), 1, v::toInt(a))));
          break;
        }
        case ExOp::Right: {
          Variant b = pop(), a = pop();
          std::string text = v::toText(b);
          const int64_t n = v::toInt(a);
          push(v::fromText(characters(text, static_cast<int64_t>(text.size()) - n + 1, n)));
          break;
        }
        case ExOp::Mid: {
          Variant c = pop(), b = pop(), a = pop();
          push(v::fromText(characters(v::toText(c), v::toInt(b), v::toInt(a))));
          break;
        }
        case ExOp::Trim: {
          std::string t = v::toText(pop());
          std::size_t s = 0, e = t.size();
          while (s < e && static_cast<unsigned char>(t[s]) <= ' ') ++s;
          while (e > s && static_cast<unsigned char>(t[e - 1]) <= ' ') --e;
          push(v::fromText(t.substr(s, e - s)));
          break;
        }
        case ExOp::DateTime: dateTime(); break;
        case ExOp::Format: format(); break;
        case ExOp::Power: {
          if (topTwoReal() && stack_[count_ - 2].dblVal != 0) {
            const double a = stack_[count_ - 2].dblVal, b = stack_[count_ - 1].dblVal;
            stack_[count_ - 2].dblVal = static_cast<double>(arith::power(a, b, Step{this}));
            --count_;
            break;
          }
          Variant b = pop(), a = pop();
          if (v::equalsZero(a)) {
            push(v::fromByte(1));
          } else {
            push(v::fromReal(static_cast<double>(arith::power(v::toReal(a), v::toReal(b), Step{this}))));
            checkFaults();
          }
          break;
        }
        case ExOp::Dice: dice(); break;
        case ExOp::Multiply: {
          if (topTwoReal()) {
            stack_[count_ - 2].dblVal = stack_[count_ - 1].dblVal * stack_[count_ - 2].dblVal;
            --count_;
            break;
          }
          Variant b = pop(), a = pop();
          push(v::multiply(b, a));
          checkFaults();
          break;
        }
        case ExOp::Divide: {
          if (topTwoReal() && stack_[count_ - 1].dblVal != 0) {
            stack_[count_ - 2].dblVal = stack_[count_ - 2].dblVal / stack_[count_ - 1].dblVal;
            --count_;
            break;
          }
          Variant b = pop();
          if (v::equalsZero(b)) fail(text(ExMsg::DivideByZero));
          Variant a = pop();
          push(v::divide(a, b));
          checkFaults();
          break;
        }
        case ExOp::Modulus: {
          Variant b = pop(), a = pop();
          if (v::equalsZero(b)) fail(text(ExMsg::ModulusZero));
          const double quotient = std::trunc(v::toReal(v::divide(a, b)));
          checkFaults();  // inf/inf stops here, before its NaN fails to convert
          const int32_t whole = v::toInt(v::fromReal(quotient));
          push(v::subtract(a, v::multiply(v::fromInt(whole), b)));
          checkFaults();
          break;
        }
        case ExOp::Add: {
          if (topTwoReal()) {
            stack_[count_ - 2].dblVal = stack_[count_ - 1].dblVal + stack_[count_ - 2].dblVal;
            --count_;
            break;
          }
          Variant b = pop(), a = pop();
          push(v::add(b, a));  // b is the left-hand operand: texts join as b then a
          checkFaults();
          break;
        }
        case ExOp::Subtract: {
          if (topTwoReal()) {
            stack_[count_ - 2].dblVal = stack_[count_ - 2].dblVal - stack_[count_ - 1].dblVal;
            --count_;
            break;
          }
          Variant b = pop(), a = pop();
          push(v::subtract(a, b));
          checkFaults();
          break;
        }
        case ExOp::Less: relation([](int c) { return c < 0; }); break;
        case ExOp::Greater: relation([](int c) { return c > 0; }); break;
        case ExOp::LessEqual: relation([](int c) { return c <= 0; }); break;
        case ExOp::GreaterEqual: relation([](int c) { return c >= 0; }); break;
        case ExOp::Equal: relation([](int c) { return c == 0; }); break;
        case ExOp::NotEqual: relation([](int c) { return c != 0; }); break;
        case ExOp::And: {
          Variant b = pop(), a = pop();
          push(v::fromByte(v::equalsZero(b) || v::equalsZero(a) ? 0 : 1));
          break;
        }
        case ExOp::Or: {
          Variant b = pop(), a = pop();
          push(v::fromByte(!v::equalsZero(b) ? 1 : (v::equalsZero(a) ? 0 : 1)));
          break;
        }
        case ExOp::Where: {
          Variant b = pop();
          if (v::equalsZero(b)) fail(text(ExMsg::WhereNotTrue));
          if (count_ == 0) fail(text(ExMsg::StackEmpty));
          break;
        }
        case ExOp::HostCall: hostCall(); break;
        default: {
          throw Error(arith::format(ExMsg::InvalidCode, static_cast<int>(op), static_cast<int>(pc_)));
        }
      }
      // Every step that computes: the first one that faults is the one reported. (Pushing a
      // constant raises nothing; a host call clears the host's own faults.)
      switch (op) {
        case ExOp::Push: case ExOp::Pi: case ExOp::E: case ExOp::HostCall:
          break;
        default:
          faultsPossible_ = true;
          checkFaults();
      }
    }
  }

 private:
  // After a step: the checked run reports a fault at the step that raised it; the fast run
  // leaves the flags for mustBeClean.
  void checkFaults() {
    if (checked_) {
      __asm__ volatile("" : : : "memory");  // the step's value is stored before the flags are read
      if (const char* fault = watch_.fault()) throw Error(fault);
    }
  }
  // Before an error, a host call and the result: a fault raised earlier is what a trapping
  // processor would have stopped at. The fast run cannot tell which step raised it, so it
  // restarts as the checked run.
  void mustBeClean() {
    __asm__ volatile("" : : : "memory");
    if (const char* fault = watch_.fault()) {
      if (!checked_) throw Restart{};
      throw Error(fault);
    }
  }

  // What came from outside in an earlier run, taken back in order; when the tape runs out, the
  // outside is asked again.
  const ExRecorded* nextRecorded() {
    if (tape_ && replayed_ < tape_->size()) return &(*tape_)[replayed_++];
    return nullptr;
  }
  void record(const VARIANT& value, bool answered) {
    if (checked_ || !tape_) return;
    ExRecorded& entry = tape_->emplace_back();
    entry.answered = answered;
    checkStatus(copyInto(entry.value, value));
    ++replayed_;  // taken already
  }

  void random() {
    Variant a = pop();
    if (v::compare(a, v::fromInt(0)) <= 0) return push(v::fromInt(0));
    const uint32_t range = drawRange(v::toReal(a));  // may raise invalid operation, also when replayed
    mustBeClean();  // drawing advances the generator: not after a fault
    if (const ExRecorded* r = nextRecorded()) return push(r->value);
    Variant drawn = v::fromInt(static_cast<int32_t>(randomBelow(range) + 1));
    record(drawn, true);
    push(std::move(drawn));
  }

  void dateTime() {
    const std::string pattern = v::toText(pop());
    if (const ExRecorded* r = nextRecorded()) return push(r->value);
    Variant now = v::fromText(formatDateTime(pattern, currentDateTime()));
    record(now, true);
    push(std::move(now));
  }

  [[noreturn]] void fail(const char* message) {
    mustBeClean();
    std::string text = message;
    if (count_ > 0) {
      std::string list;
      for (int i = count_ - 1; i >= 0 && i >= count_ - 4; --i) {
        std::string value;
        try {
          value = v::toText(stack_[static_cast<std::size_t>(i)]);
        } catch (const std::exception&) {
          value = "?";  // a value with no text form
        }
        // Every item after the top one follows ", ", an empty top text included.
        if (i != count_ - 1) list += ", ";
        list += value;
      }
      text += std::string(arith::text(Common::StackPrefix)) + " " + list;
    }
    throw Error(text);
  }

  void push(const VARIANT& value) {
    if (count_ >= kStackSize) fail(text(ExMsg::StackOverflow));
    VARIANT& place = stack_[static_cast<std::size_t>(count_)];
    initPlace(place);
    checkStatus(copyInto(place, value));
    ++count_;
  }
  // A value made for the stack moves onto it (the stack's place is empty below the top).
  void push(Variant&& value) {
    if (count_ >= kStackSize) fail(text(ExMsg::StackOverflow));
    VARIANT& place = stack_[static_cast<std::size_t>(count_)];
    std::memcpy(static_cast<void*>(&place), static_cast<const void*>(&value), sizeof(VARIANT));
    initPlace(value);
    ++count_;
  }

  Variant pop() {
    if (count_ <= 0) fail(text(ExMsg::StackEmpty));
    --count_;
    VARIANT& place = stack_[static_cast<std::size_t>(count_)];
    Variant out;
    std::memcpy(static_cast<void*>(&out), static_cast<const void*>(&place), sizeof(VARIANT));
    return out;  // the place is free again: only the places below count_ hold values
  }

  // The step of a function's formula: a fault stops the evaluation where it was raised.
  struct Step {
    ExMachine* machine;
    Real operator()(Real value) const {
      settle(value);
      machine->checkFaults();
      return value;
    }
  };

  // Two doubles on top: the general value rules give the double operation's double, so the
  // arithmetic steps compute it in place.
  bool topTwoReal() const {
    return count_ >= 2 && stack_[count_ - 1].vt == VT_R8 && stack_[count_ - 2].vt == VT_R8;
  }

  template <class F>
  void real(F f) {
    if (count_ > 0 && stack_[count_ - 1].vt == VT_R8) {  // a double: replaced in place
      const Real y = f(stack_[count_ - 1].dblVal, Step{this});
      settle(y);
      checkFaults();
      stack_[count_ - 1].dblVal = static_cast<double>(y);
      return;
    }
    const Real x = v::toReal(pop());
    checkFaults();
    const Real y = f(x, Step{this});
    settle(y);
    checkFaults();
    push(v::fromReal(static_cast<double>(y)));
    checkFaults();
  }

  template <class Holds>
  void relation(Holds holds) {
    Variant b = pop(), a = pop();
    push(v::fromByte(holds(v::compare(a, b)) ? 1 : 0));
  }

  void format() {
    Variant b = pop(), a = pop();
    const std::string pattern = "%" + v::toText(b);
    FormatArgument argument{};
    switch (pattern.back()) {
      case 'd': case 'u': case 'x':
        argument.kind = FormatArgument::Kind::Integer;
        argument.integer = v::toInt(a);
        break;
      case 'e': case 'f': case 'g': case 'm': case 'n':
        argument.kind = FormatArgument::Kind::Real;
        argument.real = v::toReal(a);
        break;
      case 's':
        argument.kind = FormatArgument::Kind::Text;
        argument.text = v::toText(a);
        break;
      default: {
        throw Error(arith::format(ExMsg::BadFormatType, pattern));
      }
    }
    push(v::fromText(formatWithArgument(pattern, argument)));
  }

  void dice() {
    Variant b = pop(), a = pop();
    if (v::compare(b, v::fromInt(0)) <= 0 || v::compare(a, v::fromInt(0)) <= 0) return push(v::fromInt(0));
    const uint32_t faces = drawRange(v::toReal(a));
    const Real throws = roundEven(v::toReal(b));
    mustBeClean();  // drawing advances the generator: not after a fault
    if (throws > kMaxThrows) fail(text(ExMsg::TooManyThrows));
    if (const ExRecorded* r = nextRecorded()) return push(r->value);
    int64_t sum = 0;
    for (auto n = static_cast<int64_t>(throws); n > 0; --n) sum += static_cast<int64_t>(randomBelow(faces)) + 1;
    Variant total = sum <= INT32_MAX ? v::fromInt(static_cast<int32_t>(sum)) : v::fromReal(static_cast<double>(sum));
    record(total, true);
    push(std::move(total));
  }

  void hostCall() {
    if (pc_ + 2 > code_.size()) fail(text(ExMsg::CompileError));
    const int n = v::toInt(code_[pc_]);
    const Variant& checkData = code_[pc_ + 1];
    pc_ += 2;
    if (n > count_) fail(text(ExMsg::StackEmpty));
    if (faultsPossible_) mustBeClean();
    bool answered = false;
    Variant result;
    if (const ExRecorded* r = nextRecorded()) {
      for (int i = 0; i < n; ++i) pop();
      if (!r->answered) fail(text(ExMsg::NoUserFunctions));
      return push(r->value);
    }
    if (callback_) {
      Variant params;
      if (n > 0) {
        SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(n));
        if (!sa) throw std::bad_alloc();
        params.vt = VT_ARRAY | VT_VARIANT;
        params.parray = sa;
        for (LONG i = n - 1; i >= 0; --i) {
          Variant arg = pop();
          SafeArrayPutElement(sa, &i, &arg);
        }
      }
      VARIANT_BOOL ok = VARIANT_FALSE;
      const HRESULT status = callback_->Value(callbackData_, checkData, params, &result, &ok);
      watch_.clear();  // the host's own computations are its business
      faultsPossible_ = false;
      checkStatus(status);
      answered = ok != VARIANT_FALSE;
      record(result, answered);
    }
    if (!answered) fail(text(ExMsg::NoUserFunctions));
    push(std::move(result));
  }

  const ExCode& code_;
  IArithmeticExCallback* callback_;
  const VARIANT& callbackData_;
  FloatingPointWatch& watch_;
  const bool checked_;
  ExTape* tape_;
  std::size_t replayed_ = 0;
  bool faultsPossible_ = false;  // a step since the flags were last clean could have faulted
  std::size_t pc_ = 0;
  // Raw places: only those below count_ hold values (cleared when the machine ends), so an
  // evaluation does not set up and clear twenty variants.
  VARIANT stack_[kStackSize];
  int count_ = 0;
};

// A step that fails with an error of its own (a conversion, a host's failure) may have raised a
// flag on the way that no look at the flags followed: none of the machine's is left to the host.
Variant finishChecked(ExMachine& checked, FloatingPointWatch& watch) {
  try {
    return checked.run();
  } catch (...) {
    watch.clear();
    throw;
  }
}

}  // namespace

Variant evaluateExtendedChecked(const ExCode& code, IArithmeticExCallback* callback, const VARIANT& callbackData) {
  FloatingPointWatch watch;
  ExMachine checked(code, callback, callbackData, watch, true, nullptr);
  return finishChecked(checked, watch);
}

bool isPureExtended(const ExCode& code) {
  for (std::size_t pc = 0; pc < code.size(); ++pc) {
    if (code[pc].vt != VT_UI1) return false;
    switch (static_cast<ExOp>(code[pc].bVal)) {
      case ExOp::End: return true;
      case ExOp::Push: ++pc; break;
      case ExOp::HostCall: case ExOp::Random: case ExOp::Dice: case ExOp::DateTime: return false;
      default: break;
    }
  }
  return false;
}

// The fast run looks at the fault flags only before errors, host calls and the result; when it
// finds one raised it cannot tell which step raised it, so the checked run, which looks after
// every step, evaluates again with the outside answers of the fast run.
Variant evaluateExtended(const ExCode& code, IArithmeticExCallback* callback, const VARIANT& callbackData, ExTape& tape) {
  FloatingPointWatch watch;
  try {
    ExMachine fast(code, callback, callbackData, watch, false, &tape);
    return fast.run();
  } catch (const Restart&) {
  } catch (const std::exception&) {  // the runtime's conversion errors included
    if (!watch.fault()) throw;       // an error with no fault before it
  }
  watch.clear();
  ExMachine checked(code, callback, callbackData, watch, true, &tape);
  return finishChecked(checked, watch);
}

Variant evaluateExtended(const ExCode& code, IArithmeticExCallback* callback, const VARIANT& callbackData) {
  std::byte buffer[1024];
  std::pmr::monotonic_buffer_resource pool(buffer, sizeof buffer);
  ExTape tape(&pool);
  return evaluateExtended(code, callback, callbackData, tape);
}

}  // namespace pendrel::arith
