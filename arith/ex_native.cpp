#include "arith/ex_native.h"

#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "arith/fault_free.h"
#include "arith/native_emitter.h"
#include "arith/real_functions.h"

namespace pendrel::arith {

#if defined(__x86_64__)

namespace {

// ---- Helpers: the steps the code calls out for, each the interpreted number form's step ------

int eStep(ExNativeFrame*, const NumberStep*, double* top) noexcept {
  *top = static_cast<double>(std::exp(1.0L));  // as the general machine has it, in the current rounding
  return kGoOn;
}
int sqrtStep(ExNativeFrame*, const NumberStep*, double* top) noexcept {
  if (!(*top >= 0)) return kHandOver;
  *top = static_cast<double>(std::sqrt(static_cast<Real>(*top)));
  return kGoOn;
}
int sinStep(ExNativeFrame*, const NumberStep*, double* top) noexcept {
  *top = static_cast<double>(extendedSinOf(*top));
  return kGoOn;
}
int cosStep(ExNativeFrame*, const NumberStep*, double* top) noexcept {
  *top = static_cast<double>(extendedCosOf(*top));
  return kGoOn;
}
int atanStep(ExNativeFrame*, const NumberStep*, double* top) noexcept {
  *top = static_cast<double>(std::atan(static_cast<Real>(*top)));
  return kGoOn;
}
int tanStep(ExNativeFrame*, const NumberStep*, double* top) noexcept {
  const Real y = std::tan(static_cast<Real>(*top));
  if (!smallAsDouble(y)) return kHandOver;
  *top = static_cast<double>(y);
  return kGoOn;
}
int expStep(ExNativeFrame*, const NumberStep*, double* top) noexcept {
  if (!(*top < kDoubleExpLimit)) return kHandOver;
  *top = static_cast<double>(expOf(*top));
  return kGoOn;
}
int logStep(ExNativeFrame*, const NumberStep* s, double* top) noexcept {
  if (!(*top > 0)) return kHandOver;
  const Real x = *top;
  *top = static_cast<double>(s->op == NumberOp::Ln ? std::log(x) : std::log10(x));
  return kGoOn;
}
int powerWholeStep(ExNativeFrame*, const NumberStep* s, double* top) noexcept {
  if (*top == 0) return kHandOver;  // 0^b is not a double in the general machine
  const std::optional<Real> power = provedWholePower(*top, s->exponent, s->reciprocal);
  if (!power || !smallAsDouble(*power)) return kHandOver;
  *top = static_cast<double>(*power);
  return kGoOn;
}
// A host name without arguments; `top` is the place its value goes to.
int hostCallStep(ExNativeFrame* f, const NumberStep* s, double* top) noexcept {
  if (!f->callback) return kHandOver;
  // The empty Params is copied from memory written long ago: a copy of one just written in
  // parts would wait for those writes to land (the load cannot take them over).
  static const VARIANT kNoParams{};
  VARIANT result;
  result.vt = VT_EMPTY;
  VARIANT_BOOL ok = VARIANT_FALSE;
  const HRESULT status = f->callback->Value(*f->callbackData, (*f->code)[s->cell], kNoParams, &result, &ok);
  if (ok != VARIANT_FALSE && result.vt == VT_R8 && finiteBits(result.dblVal) && small(result.dblVal) &&
      SUCCEEDED(status)) {
    *top = result.dblVal;
    f->answers[f->taken++] = *top;
    return kGoOn;
  }
  std::memcpy(static_cast<void*>(&f->last), static_cast<const void*>(&result), sizeof(VARIANT));
  f->stopped = true;
  f->lastAnswered = ok != VARIANT_FALSE;
  f->status = status;
  return kHandOver;
}

using Helper = NativeHelper<ExNativeFrame, NumberStep, double>;

uint64_t bitsOf(double v) {
  uint64_t b;
  std::memcpy(&b, &v, 8);
  return b;
}
// A double's magnitude as the bits shifted left by one: for numbers that are not NaN the
// unsigned order of these is the order of the magnitudes, and a NaN lies above every one.
uint64_t magnitudeOf(double v) { return bitsOf(v) << 1; }

// ---- The translation ---------------------------------------------------------------------
// The value at depth d (counted from 1) lies at stack[d - 1] in the frame when it is not the top;
// the top is xmm0. Registers: rbx the frame, r14 the constants; rax, rcx, rdx, xmm1 scratch.
class Emitter : public NativeEmitter<double> {
 public:
  using NativeEmitter::NativeEmitter;

  void translate(const ExNumberCode& numbers) {
    prologue();
    int depth = 0;
    steps_ = numbers.steps;  // the helpers are handed steps of this copy, which lives with the code
    for (const NumberStep& s : steps_) step(s, depth);
    L(handOverPop_);
    fstp(st0);
    epilogue();
  }

 private:
  static int place(int depth) {
    return static_cast<int>(offsetof(ExNativeFrame, stack)) + static_cast<int>(sizeof(double)) * (depth - 1);
  }
  void store(int depth) { movsd(qword[rbx + place(depth)], xmm0); }
  void load(int depth) { movsd(xmm0, qword[rbx + place(depth)]); }

  // Hands over unless the magnitude in `reg` (see magnitudeOf) lies below that of `bound`.
  void requireBelow(const Xbyak::Reg64& reg, double bound) {
    mov(rcx, magnitudeOf(bound));
    cmp(reg, rcx);
    jae(handOver_, T_NEAR);
  }
  void magnitudes(int depth) {  // rax: the left operand's, rdx: the top's
    mov(rax, qword[rbx + place(depth - 1)]);
    add(rax, rax);
    movq(rdx, xmm0);
    add(rdx, rdx);
  }
  void negate() {  // the sign bit turned
    movq(rax, xmm0);
    btc(rax, 63);
    movq(xmm0, rax);
  }
  void requireSmall() {
    movq(rax, xmm0);
    add(rax, rax);
    requireBelow(rax, 0x1p1022);
  }
  void call(Helper helper, const NumberStep& s, int depth) {
    callHelper(reinterpret_cast<const void*>(helper), &s, place(depth));
  }
  void unary(Helper helper, const NumberStep& s, int depth) {
    store(depth);
    call(helper, s, depth);
    load(depth);
  }
  // a (below the top) op top, into xmm0.
  template <class Op>
  void binary(int depth, Op op) {
    movsd(xmm1, qword[rbx + place(depth - 1)]);
    op(xmm1, xmm0);
    movapd(xmm0, xmm1);
  }

  void step(const NumberStep& s, int& depth) {
    using namespace Xbyak;
    switch (s.op) {
      case NumberOp::Constant:
        if (depth > 0) store(depth);
        movsd(xmm0, qword[r14 + constant(s.value)]);
        ++depth;
        break;
      case NumberOp::E:
        if (depth > 0) store(depth);
        ++depth;
        call(eStep, s, depth);
        load(depth);
        break;
      case NumberOp::Negate: negate(); break;
      case NumberOp::Abs: {  // x < 0 ? -x : x, so -0 stays -0
        Label kept;
        xorpd(xmm1, xmm1);
        ucomisd(xmm1, xmm0);  // 0 above x
        jbe(kept);
        negate();
        L(kept);
        break;
      }
      case NumberOp::Sqrt: unary(sqrtStep, s, depth); break;
      case NumberOp::Sin: unary(sinStep, s, depth); break;
      case NumberOp::Cos: unary(cosStep, s, depth); break;
      case NumberOp::Tan: unary(tanStep, s, depth); break;
      case NumberOp::Atan: unary(atanStep, s, depth); break;
      case NumberOp::Exp: unary(expStep, s, depth); break;
      case NumberOp::Ln: case NumberOp::Log: unary(logStep, s, depth); break;
      case NumberOp::PowerWhole:
        if (s.exponent == 2 && !s.reciprocal) {  // x*x in extended precision, as power() has it
          movq(rax, xmm0);
          add(rax, rax);
          jz(handOver_, T_NEAR);  // 0^b is not a double in the general machine
          store(depth);
          fld(qword[rbx + place(depth)]);
          fmul(st0, st0);
          fld(st0);
          fabs();
          fld(qword[r14 + constant(0x1p1022)]);
          fucomip(st0, st1);  // kept below 2^1022
          fstp(st0);
          jbe(handOverPop_, T_NEAR);
          fstp(qword[rbx + place(depth)]);
          load(depth);
        } else {
          unary(powerWholeStep, s, depth);
        }
        break;
      case NumberOp::Add:
        binary(depth--, [&](const Xmm& a, const Xmm& b) { addsd(a, b); });
        requireSmall();
        break;
      case NumberOp::Subtract:
        binary(depth--, [&](const Xmm& a, const Xmm& b) { subsd(a, b); });
        requireSmall();
        break;
      case NumberOp::Multiply: {  // productSafe on doubles
        Label safe;
        magnitudes(depth);
        requireBelow(rax, 0x1p1022);
        requireBelow(rdx, 0x1p1022);
        mov(rcx, magnitudeOf(1));
        cmp(rax, rcx);
        jbe(safe);
        cmp(rdx, rcx);
        jbe(safe);
        requireBelow(rax, 0x1p510);
        requireBelow(rdx, 0x1p510);
        L(safe);
        binary(depth--, [&](const Xmm& a, const Xmm& b) { mulsd(a, b); });
        break;
      }
      case NumberOp::Divide: {  // quotientSafe on doubles, so no zero divisor
        Label safe;
        magnitudes(depth);
        requireBelow(rax, 0x1p1022);
        requireBelow(rdx, 0x1p1022);
        mov(rcx, magnitudeOf(1));
        cmp(rdx, rcx);
        jae(safe);
        requireBelow(rax, 0x1p510);
        mov(rcx, magnitudeOf(0x1p-510));
        cmp(rdx, rcx);
        jbe(handOver_, T_NEAR);
        L(safe);
        binary(depth--, [&](const Xmm& a, const Xmm& b) { divsd(a, b); });
        break;
      }
      case NumberOp::HostCall:
        if (depth > 0) store(depth);
        ++depth;
        call(hostCallStep, s, depth);
        load(depth);
        break;
      case NumberOp::End:
        movsd(qword[rbx + static_cast<int>(offsetof(ExNativeFrame, value))], xmm0);
        mov(eax, 1);
        jmp(leave_, T_NEAR);
        break;
    }
  }

  Xbyak::Label handOverPop_;  // pops the x87's top, then hands over
  std::vector<NumberStep> steps_;
};

}  // namespace

std::shared_ptr<const ExNativeCode> makeExNative(const ExNumberCode& numbers) {
  if (numbers.steps.empty()) return nullptr;
  try {
    auto code = std::make_shared<Emitter>(numbers.steps.size());
    code->translate(numbers);
    const auto entry = code->finish<ExNativeCode::Entry>();
    return std::make_shared<const ExNativeCode>(entry, code->constants().data(), std::move(code));
  } catch (const std::exception&) {  // no executable memory
    return nullptr;
  }
}

#else  // no native code elsewhere

std::shared_ptr<const ExNativeCode> makeExNative(const ExNumberCode&) { return nullptr; }

#endif

}  // namespace pendrel::arith
