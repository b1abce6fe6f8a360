#include "arith/ex_numbers.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory_resource>
#include <optional>

#include "arith/engine.h"
#include "arith/ex_engine.h"
#include "arith/ex_native.h"
#include "arith/ex_opcodes.h"
#include "arith/fault_free.h"
#include "arith/outside_entries.h"
#include "arith/real_functions.h"
#include "base/errors.h"

namespace pendrel::arith {
namespace {

constexpr int kStackSize = 20;

struct Translation {
  std::vector<NumberStep> steps;
  int depth = 0;
  std::size_t hostCalls = 0;

  // Fails when the general machine would refuse the depth (or the code is not the compiler's).
  bool push(NumberStep s) {
    if (depth >= kStackSize) return false;
    ++depth;
    steps.push_back(s);
    return true;
  }
  bool operation(NumberOp op, int operands) {
    if (depth < operands) return false;
    depth -= operands - 1;
    steps.push_back({op});
    return true;
  }
  // x^b for a constant b that power() multiplies for (the constant is the last step).
  bool power() {
    if (depth < 2 || steps.back().op != NumberOp::Constant) return false;
    const Real b = steps.back().value;
    if (!wholeExponent(b)) return false;
    steps.pop_back();
    --depth;
    NumberStep s{NumberOp::PowerWhole};
    s.exponent = static_cast<int32_t>(std::fabs(b));
    s.reciprocal = b < 0;
    steps.push_back(s);
    return true;
  }
};

// The general machine's unary functions, for a double argument.
std::optional<NumberOp> functionOf(ExOp op) {
  switch (op) {
    case ExOp::Negate: return NumberOp::Negate;
    case ExOp::Abs: return NumberOp::Abs;
    case ExOp::Sqrt: return NumberOp::Sqrt;
    case ExOp::Sin: return NumberOp::Sin;
    case ExOp::Cos: return NumberOp::Cos;
    case ExOp::Tan: return NumberOp::Tan;
    case ExOp::Atan: return NumberOp::Atan;
    case ExOp::Exp: return NumberOp::Exp;
    case ExOp::Ln: return NumberOp::Ln;
    case ExOp::Log: return NumberOp::Log;
    default: return std::nullopt;
  }
}

// The run raises no fault: every value it holds is a small double (arith/fault_free.h), and each
// operation's operands are tested before it computes. So it reads no flag, and when it hands over,
// nothing of its own is raised for the general machine to find.

// The host's answers of the number run, in order.
using Answers = OutsideEntries<double>;

// The general machine takes over from the start, with the host's answers so far (and the last
// one, which the number run could not take, when there is one) taken back in order.
[[gnu::noinline, gnu::cold]] Variant handOver(const double* answers, std::size_t count, Variant* last,
                                              bool lastAnswered, const ExCode& code, IArithmeticExCallback* callback,
                                              const VARIANT& callbackData) {
  std::byte buffer[1024];
  std::pmr::monotonic_buffer_resource pool(buffer, sizeof buffer);
  ExTape tape(&pool);
  for (std::size_t i = 0; i < count; ++i) {
    ExRecorded& e = tape.emplace_back();
    e.value.vt = VT_R8;
    e.value.dblVal = answers[i];
    e.answered = true;
  }
  if (last) {
    ExRecorded& e = tape.emplace_back();
    std::memcpy(static_cast<void*>(&e.value), static_cast<const void*>(last), sizeof(VARIANT));
    VariantInit(last);  // handed over
    e.answered = lastAnswered;
  }
  return evaluateExtended(code, callback, callbackData, tape);
}

Variant runNumbers(const ExNumberCode& numbers, const ExCode& code, IArithmeticExCallback* callback,
                   const VARIANT& callbackData) {
  Answers answers(numbers.hostCalls);
#define PENDREL_HAND_OVER() return handOver(answers.data(), answers.size(), nullptr, false, code, callback, callbackData)
  // The top value is held apart from the rest, which lie below sp; the translation proved every
  // access in range (the first push stores the empty top, so twenty values take twenty-one places).
  double stack[kStackSize + 1];
  double* sp = stack;
  double top = 0;
  for (const NumberStep* s = numbers.steps.data();; ++s) {
    switch (s->op) {
      case NumberOp::Constant:
        *sp++ = top;
        top = s->value;
        break;
      case NumberOp::E:
        *sp++ = top;
        top = static_cast<double>(std::exp(1.0L));  // as the general machine has it
        break;
      case NumberOp::Negate: top = -top; break;
      case NumberOp::Abs: top = top < 0 ? -top : top; break;
      case NumberOp::Sqrt:
        if (!(top >= 0)) PENDREL_HAND_OVER();
        top = static_cast<double>(std::sqrt(static_cast<Real>(top)));
        break;
      // A finite argument raises no fault in these; tan and exp are kept from results too
      // large for a small double.
      case NumberOp::Sin: top = static_cast<double>(extendedSinOf(top)); break;
      case NumberOp::Cos: top = static_cast<double>(extendedCosOf(top)); break;
      case NumberOp::Atan: top = static_cast<double>(std::atan(static_cast<Real>(top))); break;
      case NumberOp::Tan: {
        const Real y = std::tan(static_cast<Real>(top));
        if (!smallAsDouble(y)) PENDREL_HAND_OVER();
        top = static_cast<double>(y);
        break;
      }
      case NumberOp::Exp:
        if (!(top < kDoubleExpLimit)) PENDREL_HAND_OVER();
        top = static_cast<double>(expOf(top));
        break;
      case NumberOp::Ln: case NumberOp::Log:
        if (!(top > 0)) PENDREL_HAND_OVER();
        top = static_cast<double>(s->op == NumberOp::Ln ? std::log(static_cast<Real>(top))
                                                        : std::log10(static_cast<Real>(top)));
        break;
      // The double operations of the general value rules.
      case NumberOp::Add:
        top = *--sp + top;  // below 2^1023: no overflow
        if (!small(top)) PENDREL_HAND_OVER();
        break;
      case NumberOp::Subtract:
        top = *--sp - top;
        if (!small(top)) PENDREL_HAND_OVER();
        break;
      case NumberOp::Multiply:
        if (!productSafe(sp[-1], top)) PENDREL_HAND_OVER();
        top = *--sp * top;
        break;
      case NumberOp::Divide:  // a zero divisor: the general machine's message
        if (!quotientSafe(sp[-1], top)) PENDREL_HAND_OVER();
        top = *--sp / top;
        break;
      case NumberOp::PowerWhole: {  // power() on extended values, step for step; 0^b is not a double there
        if (top == 0) PENDREL_HAND_OVER();
        const std::optional<Real> power = provedWholePower(top, s->exponent, s->reciprocal);
        if (!power) PENDREL_HAND_OVER();
        const Real product = *power;
        if (!smallAsDouble(product)) PENDREL_HAND_OVER();
        top = static_cast<double>(product);
        break;
      }
      case NumberOp::HostCall: {
        *sp++ = top;
        if (!callback) PENDREL_HAND_OVER();
        static const VARIANT kNoParams{};  // see hostCallStep (arith/ex_native.cpp)
        VARIANT result;
        result.vt = VT_EMPTY;
        VARIANT_BOOL ok = VARIANT_FALSE;
        const HRESULT status = callback->Value(callbackData, code[s->cell], kNoParams, &result, &ok);
        if (ok != VARIANT_FALSE && result.vt == VT_R8 && finiteBits(result.dblVal) && small(result.dblVal) &&
            SUCCEEDED(status)) {
          top = result.dblVal;
          answers.add(top);
          break;
        }
        Variant kept;
        std::memcpy(static_cast<void*>(&kept), static_cast<const void*>(&result), sizeof(VARIANT));
        checkStatus(status);  // nothing of the run's is raised: the failure is the outcome
        return handOver(answers.data(), answers.size(), &kept, ok != VARIANT_FALSE, code, callback, callbackData);
      }
      case NumberOp::End: {
        Variant out;
        out.vt = VT_R8;
        out.dblVal = top;
        return out;
      }
    }
  }
#undef PENDREL_HAND_OVER
}

// The native form, handing over as the interpreted one does.
Variant runNativeNumbers(const ExNumberCode& numbers, const ExCode& code, IArithmeticExCallback* callback,
                         const VARIANT& callbackData) {
  Answers answers(numbers.hostCalls);
  ExNativeFrame frame;
  frame.callback = callback;
  frame.callbackData = &callbackData;
  frame.code = &code;
  frame.answers = answers.room();
  if (numbers.native->run(frame)) {
    Variant out;
    out.vt = VT_R8;
    out.dblVal = frame.value;
    return out;
  }
  return evaluateAfterExNative(frame, code, callback, callbackData);
}

}  // namespace

Variant evaluateAfterExNative(ExNativeFrame& frame, const ExCode& code, IArithmeticExCallback* callback,
                              const VARIANT& callbackData) {
  if (!frame.stopped) return handOver(frame.answers, frame.taken, nullptr, false, code, callback, callbackData);
  Variant kept;
  std::memcpy(static_cast<void*>(&kept), static_cast<const void*>(&frame.last), sizeof(VARIANT));
  frame.stopped = false;  // handed on
  checkStatus(frame.status);  // the host's failure is the outcome
  return handOver(frame.answers, frame.taken, &kept, frame.lastAnswered, code, callback, callbackData);
}

ExNumberCode translateNumbers(const ExCode& code) {
  Translation t;
  for (std::size_t pc = 0; pc < code.size();) {
    const VARIANT& cell = code[pc++];
    if (cell.vt != VT_UI1) return {};
    const auto op = static_cast<ExOp>(cell.bVal);
    bool ok = false;
    if (op == ExOp::Negate && !t.steps.empty() && t.steps.back().op == NumberOp::Constant) {
      t.steps.back().value = -t.steps.back().value;  // exact: "x ^ -3" keeps a constant exponent
      ok = true;
    } else if (const auto f = functionOf(op)) {
      ok = t.operation(*f, 1);
    } else {
      switch (op) {
        case ExOp::Push:
          if (pc >= code.size() || code[pc].vt != VT_R8 || !small(code[pc].dblVal)) return {};
          ok = t.push({NumberOp::Constant, false, 0, code[pc++].dblVal});
          break;
        case ExOp::Pi: ok = t.push({NumberOp::Constant, false, 0, 3.141592653589793}); break;
        case ExOp::E: ok = t.push({NumberOp::E}); break;
        case ExOp::Add: ok = t.operation(NumberOp::Add, 2); break;
        case ExOp::Subtract: ok = t.operation(NumberOp::Subtract, 2); break;
        case ExOp::Multiply: ok = t.operation(NumberOp::Multiply, 2); break;
        case ExOp::Divide: ok = t.operation(NumberOp::Divide, 2); break;
        case ExOp::Power: ok = t.power(); break;
        case ExOp::HostCall: {
          if (pc + 2 > code.size() || code[pc].vt != VT_I2 || code[pc].iVal != 0) return {};
          ok = t.push({NumberOp::HostCall, false, 0, 0, pc + 1});
          pc += 2;
          ++t.hostCalls;
          break;
        }
        case ExOp::End:
          if (t.depth != 1) return {};
          t.steps.push_back({NumberOp::End});
          return {std::move(t.steps), t.hostCalls};
        default:
          return {};
      }
    }
    if (!ok) return {};
  }
  return {};
}

Variant evaluateExtended(const ExNumberCode& numbers, const ExCode& code, IArithmeticExCallback* callback,
                         const VARIANT& callbackData) {
  if (numbers.steps.empty()) return evaluateExtended(code, callback, callbackData);
  if (numbers.native) return runNativeNumbers(numbers, code, callback, callbackData);
  if (numbers.nativeAllowed && numbers.runs < kRunsBeforeNative && ++numbers.runs == kRunsBeforeNative) {
    numbers.native = makeExNative(numbers);
    if (numbers.native) return runNativeNumbers(numbers, code, callback, callbackData);
  }
  return runNumbers(numbers, code, callback, callbackData);
}

}  // namespace pendrel::arith
