#include "arith/native_code.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "arith/fault_free.h"
#include "arith/native_emitter.h"
#include "arith/random.h"

namespace pendrel::arith {

#if defined(__x86_64__)

namespace {

// ---- Helpers: the steps the code calls out for, each the interpreted fast run's step ---------
// `top` is the place of the step's operand (of its right operand; the left one lies below it,
// and a binary step leaves its value there). None throws: whatever goes wrong hands over, and
// the reference meets it again.

// Entries are written in the order the run takes them (a draw of a count that is not positive
// takes nothing).
void recordAnswer(NativeFrame* f, bool answered) { f->tape[f->taken++] = {0, f->result, answered}; }
void recordDraw(NativeFrame* f, Real value) { f->tape[f->taken++] = {value, 0, true}; }

int sinStep(NativeFrame*, const FastStep*, Real* top) noexcept {
  if (!small(*top)) return kHandOver;
  *top = sinOf(*top);
  return kGoOn;
}
int cosStep(NativeFrame*, const FastStep*, Real* top) noexcept {
  if (!small(*top)) return kHandOver;
  *top = cosOf(*top);
  return kGoOn;
}
int tanStep(NativeFrame*, const FastStep* s, Real* top) noexcept {
  if (!small(*top)) return kHandOver;
  *top = s->op == FastOp::Atan ? std::atan(*top) : std::tan(*top);
  return small(*top) ? kGoOn : kHandOver;
}
int expStep(NativeFrame*, const FastStep*, Real* top) noexcept {
  if (!(small(*top) && __builtin_isless(*top, kExpLimit))) return kHandOver;
  *top = expOf(*top);
  return kGoOn;
}
int logStep(NativeFrame*, const FastStep* s, Real* top) noexcept {
  if (!(__builtin_isgreater(*top, 0.0L) && small(*top))) return kHandOver;
  *top = s->op == FastOp::Ln ? std::log(*top) : std::log10(*top);
  return kGoOn;
}
int powerWholeStep(NativeFrame*, const FastStep* s, Real* top) noexcept {
  if (*top == 0 || s->checkData == 0) {
    *top = 1;
    return kGoOn;
  }
  const std::optional<Real> power = provedWholePower(*top, s->checkData, s->arguments != 0);
  if (!power) return kHandOver;
  *top = *power;
  return kGoOn;
}
int multiplyStep(NativeFrame*, const FastStep*, Real* top) noexcept {
  if (!productSafe(top[-1], top[0])) return kHandOver;
  top[-1] = top[-1] * top[0];
  return kGoOn;
}
int divideStep(NativeFrame*, const FastStep*, Real* top) noexcept {
  if (!quotientSafe(top[-1], top[0])) return kHandOver;  // also a zero divisor
  top[-1] = top[-1] / top[0];
  return kGoOn;
}
int modulusStep(NativeFrame*, const FastStep*, Real* top) noexcept {
  const Real a = top[-1], b = top[0];
  if (!(quotientSafe(a, b) && small(b))) return kHandOver;
  const Real quotient = a / b;
  const Real r = a - std::trunc(quotient) * b;
  if (!small(r)) return kHandOver;
  top[-1] = r;
  return kGoOn;
}
int randomStep(NativeFrame* f, const FastStep*, Real* top) noexcept {
  if (!(*top > 0)) {
    *top = 0;
    return kGoOn;
  }
  if (!__builtin_isless(*top, 0x1p63L)) return kHandOver;  // the range may not round
  const uint32_t range = drawRange(*top);
  *top = static_cast<Real>(randomBelow(range)) + 1;
  recordDraw(f, *top);
  return kGoOn;
}
int diceStep(NativeFrame* f, const FastStep*, Real* top) noexcept {
  const Real a = top[-1], b = top[0];
  if (!(a > 0 && b > 0)) {
    top[-1] = 0;
    return kGoOn;
  }
  if (!__builtin_isless(a, 0x1p63L)) return kHandOver;
  const uint32_t faces = drawRange(a);
  const Real throws = roundEven(b);
  if (throws > kMaxThrows) return kHandOver;
  Real sum = 0;
  for (auto n = static_cast<int64_t>(throws); n > 0; --n) sum += static_cast<Real>(randomBelow(faces)) + 1;
  top[-1] = sum;
  recordDraw(f, sum);
  return kGoOn;
}
// A user call through whichever interface the host offers; `top` is the place of the first
// argument. The answer is left in the frame's result variable.
int userCallStep(NativeFrame* f, const FastStep* s, Real* top) noexcept {
  try {
    const Callbacks& cb = *f->callbacks;
    const int n = s->arguments;
    double params[kMaxUserArguments + 1] = {};
    if (!(cb.value && n == 0)) {
      for (int i = 0; i < n; ++i) {
        if (!fitsDouble(top[i])) return kHandOver;
        params[i] = static_cast<double>(top[i]);
      }
    }
    bool answered = false;
    if (cb.value && n == 0) {
      answered = cb.value->Value(cb.callbackData, s->checkData, &f->result) != 0;
    } else if (cb.array) {
      answered = cb.array->Value(cb.callbackData, s->checkData, n, reinterpret_cast<intptr_t>(params), &f->result) != 0;
    } else if (cb.variant) {
      SAFEARRAY* sa = SafeArrayCreateVector(VT_R8, 0, static_cast<ULONG>(n));
      if (!sa) return kHandOver;
      std::memcpy(sa->pvData, params, sizeof(double) * static_cast<std::size_t>(n));
      VARIANT p;
      VariantInit(&p);
      p.vt = VT_ARRAY | VT_R8;
      p.parray = sa;
      answered = cb.variant->Value(cb.callbackData, s->checkData, n, p, &f->result) != 0;
      SafeArrayDestroy(sa);
    }
    recordAnswer(f, answered);
    return answered && finiteBits(f->result) ? kGoOn : kHandOver;
  } catch (...) {
    return kHandOver;
  }
}

using Helper = NativeHelper<NativeFrame, FastStep, Real>;

// The byte offset of IArithmeticValueCallBack::Value in its table of virtual functions: the
// Itanium ABI represents a pointer to a virtual member as that offset plus one.
std::ptrdiff_t valueSlot() {
  auto member = &IArithmeticValueCallBack::Value;
  std::ptrdiff_t raw;
  static_assert(sizeof member >= sizeof raw);
  std::memcpy(&raw, &member, sizeof raw);
  return raw - 1;
}

// ---- The translation ---------------------------------------------------------------------
// The value at depth d (counted from 1) lies at stack[d - 1] in the frame when it is not the top;
// the top is st(0). Registers: rbx the frame, r14 the constants; rax, rcx, rdx, rsi, rdi scratch.
class Emitter : public NativeEmitter<Real> {
 public:
  using NativeEmitter::NativeEmitter;

  void translate(const FastCode& fast, ValueSource source) {
    source_ = source;
    prologue();
    steps_ = fast.steps;  // the helpers are handed steps of this copy, which lives with the code
    // A column run keeps its row in r15 (saved by the prologue), and in the frame for a hand-over.
    if (source_ == ValueSource::Column) mov(r15, ptr[rbx + static_cast<int>(offsetof(NativeFrame, row))]);
    L(rowStart_);
    if (source_ == ValueSource::Column) mov(ptr[rbx + static_cast<int>(offsetof(NativeFrame, row))], r15);
    for (const FastStep& s : steps_) step(s);
    L(handOver2_);
    fstp(st0);
    L(handOver1_);
    fstp(st0);
    epilogue();
  }

 private:
  static constexpr int kFrameStack = offsetof(NativeFrame, stack);
  static int place(int depth) { return kFrameStack + static_cast<int>(sizeof(Real)) * (depth - 1); }

  // 80-bit loads and stores, DB /5 and DB /7, with a 32-bit displacement from rbx or r14.
  void memory80(int ext, const Xbyak::Reg64& base, int disp) {
    if (base.getIdx() >= 8) db(0x41);
    db(0xDB);
    db(0x80 | (ext << 3) | (base.getIdx() & 7));
    dd(static_cast<uint32_t>(disp));
  }
  void load(int disp) { memory80(5, rbx, disp); }
  void store(int disp) { memory80(7, rbx, disp); }
  // A constant that a double holds exactly is loaded as a double (one of the x87's cheap loads);
  // its place in the pool holds the double's bits first.
  void loadConstant(Real v) {
    if (__builtin_islessequal(std::fabs(v), static_cast<Real>(DBL_MAX))) {  // converts without overflow
      const double d = static_cast<double>(v);
      if (static_cast<Real>(d) == v) {
        Real place = 0;
        std::memcpy(&place, &d, sizeof d);
        fld(qword[r14 + constant(place)]);
        return;
      }
    }
    memory80(5, r14, constant(v));
  }

  // What the translation knows of each value's magnitude: the value at depth d lies below
  // 2^magnitude_[d] (a constant by its own, a host's answer below 2^1024, a sum below twice the
  // larger operand, and so on, with room for rounding in any mode). A test the bound already
  // proves is left out.
  static int exponentOf(Real v) {
    int e = 0;
    std::frexp(v, &e);  // |v| < 2^e; raises nothing for finite values
    return e;
  }
  int& magnitude() { return magnitude_[depth_]; }
  void setMagnitude(int e) { magnitude_[depth_] = std::min(e, kSmallExponent); }

  // Operand tests on st(0), which they leave as it was; a failed test hands over with the top
  // popped. The comparisons are quiet ones (fucomip): a NaN fails them and raises nothing.
  void requireBelow(Real bound) {  // |st0| < bound
    const int k = exponentOf(bound);  // bound >= 2^(k - 1)
    if (magnitude() <= k - 1) return;
    fld(st0);
    fabs();
    loadConstant(bound);
    fucomip(st0, st1);  // bound against |x|: above only when ordered and greater
    fstp(st0);
    jbe(popAndHandOver(), T_NEAR);
    magnitude() = std::min(magnitude(), k);
  }
  void requireAbove(Real bound) {  // |st0| > bound
    fld(st0);
    fabs();
    loadConstant(bound);
    fxch(st1);
    fucomip(st0, st1);  // |x| against the bound
    fstp(st0);
    jbe(popAndHandOver(), T_NEAR);
  }
  void requireSmall() { requireBelow(0x1p16382L); }

  // Where a failed operand test goes: it pops what the x87 holds.
  const Xbyak::Label& popAndHandOver() const { return held_ ? handOver2_ : handOver1_; }
  // Puts the value held in st1 in its place in the frame, leaving the top alone in st0.
  void flush() {
    if (!held_) return;
    fxch(st1);
    store(place(depth_ - 1));
    held_ = false;
  }

  void call(Helper helper, const FastStep& s, int topDisp) {
    callHelper(reinterpret_cast<const void*>(helper), &s, topDisp);
  }
  // A helper's step on the top, or on the two top values (which leave one): its value below
  // 2^e.
  void unaryHelper(Helper helper, const FastStep& s, int e) {
    store(place(depth_));
    call(helper, s, place(depth_));
    load(place(depth_));
    setMagnitude(e);
  }
  void binaryHelper(Helper helper, const FastStep& s, int e) {
    store(place(depth_));
    call(helper, s, place(depth_));
    --depth_;
    load(place(depth_));
    setMagnitude(e);
  }

  // The fetch of a host value into the frame's result variable, recorded in the tape;
  // hands over (with the x87 stack empty) when the host does not answer or the answer is not
  // finite. The value interface is called directly; any other goes through the helper.
  void fetch(const FastStep& s) {
    using namespace Xbyak;
    if (source_ == ValueSource::Column) {
      fetchColumn(s, handOver_);
      return;
    }
    Label other, done;
    mov(rdx, ptr[rbx + static_cast<int>(offsetof(NativeFrame, callbacks))]);
    mov(rdi, ptr[rdx + static_cast<int>(offsetof(Callbacks, value))]);
    test(rdi, rdi);
    jz(other, T_NEAR);
    mov(rax, ptr[rdi]);
    mov(esi, dword[rdx + static_cast<int>(offsetof(Callbacks, callbackData))]);
    mov(edx, static_cast<uint32_t>(s.checkData));
    lea(rcx, ptr[rbx + static_cast<int>(offsetof(NativeFrame, result))]);
    Xbyak::CodeGenerator::call(ptr[rax + static_cast<int>(valueSlot())]);
    // The entry at tape[taken++].
    const auto taken = dword[rbx + static_cast<int>(offsetof(NativeFrame, taken))];
    mov(edx, taken);
    imul(rdx, rdx, static_cast<int>(sizeof(Recorded)));
    add(rdx, ptr[rbx + static_cast<int>(offsetof(NativeFrame, tape))]);
    inc(taken);
    mov(rcx, ptr[rbx + static_cast<int>(offsetof(NativeFrame, result))]);
    mov(ptr[rdx + static_cast<int>(offsetof(Recorded, answer))], rcx);
    test(ax, ax);  // VARIANT_BOOL: any non-zero value is true
    setne(byte[rdx + static_cast<int>(offsetof(Recorded, answered))]);
    jz(handOver_, T_NEAR);
    shr(rcx, 52);  // finite: not all exponent bits set
    and_(ecx, 0x7FF);
    cmp(ecx, 0x7FF);
    je(handOver_, T_NEAR);
    jmp(done, T_NEAR);
    L(other);
    call(userCallStep, s, place(1));
    L(done);
  }

  // columns[checkData][row] into the frame's result variable; hands over through `notFinite`
  // when it is not finite. Nothing here touches the x87 stack.
  void fetchColumn(const FastStep& s, const Xbyak::Label& notFinite) {
    mov(rax, ptr[rbx + static_cast<int>(offsetof(NativeFrame, columns))]);
    mov(rax, ptr[rax + static_cast<int>(sizeof(double*)) * s.checkData]);
    mov(rcx, ptr[rax + r15 * 8]);
    mov(ptr[rbx + static_cast<int>(offsetof(NativeFrame, result))], rcx);
    shr(rcx, 52);  // finite: not all exponent bits set
    and_(ecx, 0x7FF);
    cmp(ecx, 0x7FF);
    je(notFinite, T_NEAR);
  }

  // (st0 != 0) into al, st0 kept; a NaN is not 0.
  void nonZero(const Xbyak::Reg8& into, const Xbyak::Reg8& spare) {
    fldz();
    fucomip(st0, st1);
    setne(into);
    setp(spare);
    or_(into, spare);
  }
  // Replaces st0 by the whole number in al (0 or 1).
  void truth() {
    setMagnitude(1);
    fstp(st0);
    movzx(eax, al);
    mov(dword[rbx + static_cast<int>(offsetof(NativeFrame, scratch))], eax);
    fild(dword[rbx + static_cast<int>(offsetof(NativeFrame, scratch))]);
  }
  // a (below) against b (st0): st0 becomes a or b as `leftFirst` says, st1 the other, and
  // fucomip compares st0 with st1 and pops it.
  void compare(bool leftFirst) {
    load(place(--depth_));  // st0 = a, st1 = b
    if (!leftFirst) fxch(st1);
    fucomip(st0, st1);
  }

  void step(const FastStep& s) {
    using namespace Xbyak;
    // A column run keeps no record of the outside: it takes no draws and no function calls.
    if (source_ == ValueSource::Column &&
        (s.op == FastOp::Random || s.op == FastOp::Dice || (s.op == FastOp::UserCall && s.arguments != 0)))
      throw std::logic_error("a step the column source does not take");
    switch (s.op) {
      case FastOp::Negate: case FastOp::Abs: case FastOp::Sqrt: case FastOp::Square: case FastOp::AddConstant:
      case FastOp::SubtractConstant: case FastOp::SubtractFromConstant: case FastOp::MultiplyConstant:
      case FastOp::DivideConstant: case FastOp::DivideConstantBy: case FastOp::Add: case FastOp::Subtract:
      case FastOp::Multiply: case FastOp::AddAnswer: case FastOp::SubtractAnswer: case FastOp::MultiplyAnswer:
      case FastOp::DivideAnswer:
        break;  // on st0 alone, or on the held value in st1
      default:
        flush();
    }
    const int below = depth_ > 1 ? magnitude_[depth_ - 1] : 0;  // the left operand's
    switch (s.op) {
      case FastOp::Constant:
        if (depth_ > 0) store(place(depth_));
        loadConstant(s.value);
        ++depth_;
        setMagnitude(exponentOf(s.value));
        break;
      case FastOp::Negate: fchs(); break;
      case FastOp::Abs: fabs(); break;
      case FastOp::Sqrt:
        fldz();
        fucomip(st0, st1);  // 0 against x: x < 0 or NaN hands over
        ja(popAndHandOver(), T_NEAR);
        jp(popAndHandOver(), T_NEAR);
        fsqrt();
        setMagnitude(magnitude() / 2 + 1);
        break;
      case FastOp::Sin: unaryHelper(sinStep, s, 1); break;
      case FastOp::Cos: unaryHelper(cosStep, s, 1); break;
      case FastOp::Tan: case FastOp::Atan: unaryHelper(tanStep, s, s.op == FastOp::Atan ? 1 : kSmallExponent); break;
      case FastOp::Exp: unaryHelper(expStep, s, kSmallExponent); break;
      case FastOp::Ln: case FastOp::Log: unaryHelper(logStep, s, 14); break;  // below ln 2^16382
      case FastOp::PowerWhole: unaryHelper(powerWholeStep, s, kSmallExponent); break;
      case FastOp::Random: unaryHelper(randomStep, s, 33); break;  // at most 2^32
      case FastOp::Multiply: {
        const int e = below + magnitude() + 1;
        // Both below the root of productSafe: the product stays small, and the helper's test
        // would pass.
        if (below <= 8190 && magnitude() <= 8190) {
          if (held_) {
            held_ = false;
            --depth_;
          } else {
            load(place(--depth_));
          }
          fmulp(st1, st0);  // a * b and b * a are the same bits
          setMagnitude(e);
        } else {
          flush();
          binaryHelper(multiplyStep, s, e);
        }
        break;
      }
      case FastOp::Divide: binaryHelper(divideStep, s, kSmallExponent); break;
      case FastOp::Modulus: binaryHelper(modulusStep, s, kSmallExponent); break;
      case FastOp::Dice: binaryHelper(diceStep, s, 57); break;  // 10^7 throws of at most 2^32
      case FastOp::Add: case FastOp::Subtract: {
        const int e = std::max(below, magnitude()) + 2;
        if (held_) {  // st0 = b, st1 = a
          held_ = false;
          --depth_;
          if (s.op == FastOp::Add) {
            faddp(st1, st0);
          } else {
            fsubp(st1, st0);  // st1 = st1 - st0: a - b
          }
        } else {
          load(place(--depth_));  // st0 = a, st1 = b
          if (s.op == FastOp::Add) {
            faddp(st1, st0);  // a + b and b + a are the same bits
          } else {
            fsubrp(st1, st0);  // st1 = st0 - st1: a - b
          }
        }
        magnitude() = e;
        requireSmall();
        break;
      }
      case FastOp::AddConstant: case FastOp::SubtractConstant: case FastOp::SubtractFromConstant:
        loadConstant(s.value);
        if (s.op == FastOp::AddConstant) {
          faddp(st1, st0);
        } else if (s.op == FastOp::SubtractConstant) {
          fsubp(st1, st0);  // st1 = st1 - st0: x - c
        } else {
          fsubrp(st1, st0);  // c - x
        }
        magnitude() = std::max(magnitude(), exponentOf(s.value)) + 2;
        requireSmall();
        break;
      case FastOp::MultiplyConstant:
        requireBelow(s.bound);
        loadConstant(s.value);
        fmulp(st1, st0);
        setMagnitude(magnitude() + exponentOf(s.value) + 1);
        break;
      case FastOp::DivideConstant:
        requireBelow(s.bound);
        loadConstant(s.value);
        fdivp(st1, st0);  // x / c
        setMagnitude(magnitude() - exponentOf(s.value) + 3);
        break;
      case FastOp::DivideConstantBy:
        requireAbove(s.bound);
        requireSmall();
        loadConstant(s.value);
        fdivrp(st1, st0);  // c / x
        setMagnitude(kSmallExponent);
        break;
      case FastOp::Square: {  // 0^2 is 1
        Label multiply, done;
        requireBelow(0x1p8190L);
        fldz();
        fucomip(st0, st1);
        jne(multiply);
        fstp(st0);
        fld1();
        jmp(done);
        L(multiply);
        fmul(st0, st0);
        L(done);
        setMagnitude(std::max(2 * magnitude() + 1, 1));
        break;
      }
      case FastOp::Less:  // b > a
        compare(false);
        seta(al);
        truth();
        break;
      case FastOp::Greater:  // a > b
        compare(true);
        seta(al);
        truth();
        break;
      case FastOp::LessEqual:  // b >= a
        compare(false);
        setae(al);
        truth();
        break;
      case FastOp::GreaterEqual:
        compare(true);
        setae(al);
        truth();
        break;
      case FastOp::Equal:
        compare(true);
        sete(al);
        setnp(cl);
        and_(al, cl);
        truth();
        break;
      case FastOp::NotEqual:
        compare(true);
        setne(al);
        setp(cl);
        or_(al, cl);
        truth();
        break;
      case FastOp::And: case FastOp::Or:
        nonZero(dl, cl);  // b
        fstp(st0);
        load(place(--depth_));
        nonZero(al, cl);  // a
        if (s.op == FastOp::And) {
          and_(al, dl);
        } else {
          or_(al, dl);
        }
        truth();
        break;
      case FastOp::Where: {
        Label kept;
        fldz();
        fucomip(st0, st1);
        jp(kept);  // a NaN condition is not 0
        je(popAndHandOver(), T_NEAR);
        L(kept);
        fstp(st0);
        load(place(--depth_));
        break;
      }
      case FastOp::UserCall:
        if (source_ == ValueSource::Column) {  // the top stays, held in st1 below the value (flushed above)
          fetchColumn(s, depth_ > 0 ? handOver1_ : handOver_);
          held_ = depth_ > 0;
        } else {
          if (depth_ > 0) store(place(depth_));
          if (s.arguments == 0) {
            fetch(s);
          } else {
            call(userCallStep, s, place(depth_ - s.arguments + 1));
            depth_ -= s.arguments;
          }
        }
        fld(qword[rbx + static_cast<int>(offsetof(NativeFrame, result))]);
        ++depth_;
        setMagnitude(1024);  // a finite double
        break;
      case FastOp::AddAnswer: case FastOp::SubtractAnswer: case FastOp::MultiplyAnswer: case FastOp::DivideAnswer: {
        const int spill = static_cast<int>(offsetof(NativeFrame, spill));
        const auto answer = qword[rbx + static_cast<int>(offsetof(NativeFrame, result))];
        if (source_ == ValueSource::Column) {
          fetchColumn(s, popAndHandOver());  // the top stays in st0 across a load from a column
        } else {
          store(spill);
          fetch(s);
          load(spill);
        }
        switch (s.op) {
          case FastOp::AddAnswer:
            fadd(answer);
            magnitude() = std::max(magnitude(), 1024) + 2;
            requireSmall();
            break;
          case FastOp::SubtractAnswer:
            fsub(answer);
            magnitude() = std::max(magnitude(), 1024) + 2;
            requireSmall();
            break;
          case FastOp::MultiplyAnswer:  // the answer lies between 2^-1074 and 2^1024 in magnitude (or is 0)
            requireBelow(0x1p15356L);
            fmul(answer);
            setMagnitude(magnitude() + 1025);
            break;
          default:
            mov(rax, answer);
            shl(rax, 1);  // 0 or -0
            jz(popAndHandOver(), T_NEAR);
            requireBelow(0x1p15306L);
            fdiv(answer);
            setMagnitude(magnitude() + 1076);
            break;
        }
        break;
      }
      case FastOp::End:
        requireBelow(static_cast<Real>(DBL_MAX));
        mov(rax, ptr[rbx + static_cast<int>(offsetof(NativeFrame, out))]);
        if (source_ == ValueSource::Column) {  // out[row], then the next row until rowEnd
          fstp(qword[rax + r15 * 8]);
          inc(r15);
          cmp(r15, ptr[rbx + static_cast<int>(offsetof(NativeFrame, rowEnd))]);
          jl(rowStart_, T_NEAR);
        } else {
          fstp(qword[rax]);
        }
        mov(eax, 1);
        jmp(leave_, T_NEAR);
        break;
      default:  // steps of watched codes, which are not translated
        throw std::logic_error("a step the native form does not take");
    }
  }

  static constexpr int kSmallExponent = 16382;  // small(): below 2^16382
  ValueSource source_ = ValueSource::Callback;
  std::vector<FastStep> steps_;
  int depth_ = 0;
  int magnitude_[kStackSize + 2] = {};
  Xbyak::Label handOver1_;  // pops the top, then hands over
  Xbyak::Label handOver2_;  // pops the top and the value held below it, then hands over
  // A column run keeps the value below the top in st1 after pushing a column's value (no call
  // can disturb the x87 stack there), until a step needs it in the frame.
  bool held_ = false;
  Xbyak::Label rowStart_;   // the first step, where a column run comes back for its next row
};

}  // namespace

std::shared_ptr<const NativeCode> makeNative(const FastCode& fast, ValueSource source) {
  if (fast.steps.empty() || fast.watched) return nullptr;
  try {
    auto code = std::make_shared<Emitter>(fast.steps.size());
    code->translate(fast, source);
    const auto entry = code->finish<NativeCode::Entry>();
    return std::make_shared<const NativeCode>(entry, code->constants().data(), std::move(code));
  } catch (const std::exception&) {  // no executable memory, or a step not taken
    return nullptr;
  }
}

#else  // no native code elsewhere

std::shared_ptr<const NativeCode> makeNative(const FastCode&, ValueSource) { return nullptr; }

#endif

double evaluateAfterNative(const NativeFrame& frame, const std::string& code, const Callbacks& callbacks) {
  const std::vector<Recorded> replay(frame.tape, frame.tape + frame.taken);
  return evaluate(code, callbacks, &replay);
}

}  // namespace pendrel::arith
