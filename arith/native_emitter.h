// What both evaluators' native forms share: a code buffer that is never writable and executable
// in one mapping (arith/code_arena.h, or pages made executable once written), a pool of
// constants the code reads through r14, the run's frame in rbx, calls out to helpers, and the
// way out when a run hands over. Included by the native forms' sources only (x86-64).
#pragma once

#if defined(__x86_64__)

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#define XBYAK_NO_OP_NAMES
#include <xbyak/xbyak.h>

#include "arith/code_arena.h"

namespace pendrel::arith {

// What a helper tells the code: go on, or hand the evaluation over.
constexpr int kGoOn = 0, kHandOver = 1;

// Generated code is entered as int (*)(Frame*, const Constant* pool): 1 when it finished, 0
// when it handed over.
template <class Constant>
class NativeEmitter : public Xbyak::CodeGenerator {
 public:
  // Room for the steps' code in the code arena (arith/code_arena.h), or, where the system gives
  // none, pages of its own that are made executable when the code is written.
  explicit NativeEmitter(std::size_t steps) : NativeEmitter(steps * 256 + 512, takeCodePlace(steps * 256 + 512)) {}

  // The code's entry, executable and no longer writable there; throws where the system refuses.
  template <class Entry>
  Entry finish() {
    if (place_) return reinterpret_cast<Entry>(const_cast<uint8_t*>(place_->execute));
    setProtectModeRE();
    return getCode<Entry>();
  }
  const std::vector<Constant>& constants() const { return constants_; }

 private:
  NativeEmitter(std::size_t size, std::shared_ptr<const CodePlace> place)
      : Xbyak::CodeGenerator(place ? place->size : (size + 4095) & ~std::size_t(4095),
                             place ? place->write : Xbyak::DontSetProtectRWE),
        place_(std::move(place)) {}
  std::shared_ptr<const CodePlace> place_;

 public:

 protected:
  void prologue() {
    push(rbx);
    push(r14);
    push(r15);  // keeps the stack aligned for calls
    mov(rbx, rdi);
    mov(r14, rsi);
  }
  // The way out: handOver_ gives 0, a finished run jumps to leave_ with 1 in eax. What lies on
  // the x87 stack at a hand-over is the caller of handOver_'s to pop.
  void epilogue() {
    L(handOver_);
    xor_(eax, eax);
    L(leave_);
    pop(r15);
    pop(r14);
    pop(rbx);
    ret();
  }

  // The constant's offset in the pool (equal bits share a place; for an 80-bit value, the ten
  // bytes that hold it).
  int constant(Constant v) {
    std::string bits(sizeof(Constant) > 8 ? 10 : sizeof(Constant), '\0');
    std::memcpy(bits.data(), &v, bits.size());
    auto [it, added] = index_.try_emplace(bits, constants_.size());
    if (added) constants_.push_back(v);
    return static_cast<int>(it->second * sizeof(Constant));
  }

  // Calls helper(frame, step, rbx + place) with the x87 stack empty (the calling convention
  // wants it so), and hands over when it answers kHandOver.
  void callHelper(const void* helper, const void* step, int place) {
    mov(rdi, rbx);
    mov(rsi, reinterpret_cast<uint64_t>(step));
    lea(rdx, ptr[rbx + place]);
    mov(rax, reinterpret_cast<uint64_t>(helper));
    call(rax);
    test(eax, eax);
    jnz(handOver_, T_NEAR);
  }

  Xbyak::Label handOver_, leave_;

 private:
  std::vector<Constant> constants_;
  std::map<std::string, std::size_t> index_;
};

// The helpers' shape: the frame, the step, the place of the step's operand. What a helper takes
// from outside it writes to the frame's record, in order.
template <class Frame, class Step, class Value>
using NativeHelper = int (*)(Frame*, const Step*, Value*) noexcept;

}  // namespace pendrel::arith

#endif
