// Floating-point faults without touching the host's floating-point environment. No trap is
// ever enabled; a computation is watched through the status flags of the three faults
// (invalid operation, division by zero, overflow). Faults the host had already raised are set
// aside for the computation and put back after it; faults the computation raises are reported
// and then cleared, so they never reach the host. Inexact results and underflow are not faults
// and are left alone, as with any arithmetic the host calls.
//
// On x86 the x87 status word and the SSE control register are read directly (the library's
// fetestexcept costs a call and more); the fault bits sit at the same places in both.
#pragma once

#include <cfenv>

namespace pendrel {

class FloatingPointWatch {
 public:
  FloatingPointWatch() {
    if (raised()) {  // rare: the host left faults raised
      std::fegetexceptflag(&saved_, kFaults);
      std::feclearexcept(kFaults);
      hostFaults_ = true;
    }
  }
  ~FloatingPointWatch() {
    if (!clean_) clear();
    if (hostFaults_) std::fesetexceptflag(&saved_, kFaults);
  }
  FloatingPointWatch(const FloatingPointWatch&) = delete;
  FloatingPointWatch& operator=(const FloatingPointWatch&) = delete;

  // The run-time library's message for a fault raised since the watch began (or since the last
  // clear), or nullptr.
  const char* fault() {
    const int r = raised();
    clean_ = r == 0;
    if (r & kInvalid) return "Invalid floating point operation";
    if (r & kDivide) return "Floating point division by zero";
    if (r & kOverflow) return "Floating point overflow";
    return nullptr;
  }
  // The caller proved that nothing since the watch began raised a fault: the end puts the
  // host's faults back without looking.
  void proved() { clean_ = true; }
  void clear() {
    if (raised()) std::feclearexcept(kFaults);
    clean_ = true;
  }

 private:
  static constexpr int kFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
#if defined(__x86_64__) || defined(__i386__)
  static constexpr int kInvalid = 0x01, kDivide = 0x04, kOverflow = 0x08;
  static int raised() {
    unsigned short x87;
    unsigned int sse;
    __asm__ volatile("fnstsw %0" : "=am"(x87));
    __asm__ volatile("stmxcsr %0" : "=m"(sse));
    return (x87 | sse) & (kInvalid | kDivide | kOverflow);
  }
#else
  static constexpr int kInvalid = FE_INVALID, kDivide = FE_DIVBYZERO, kOverflow = FE_OVERFLOW;
  static int raised() { return std::fetestexcept(kFaults); }
#endif

  bool hostFaults_ = false;
  bool clean_ = false;
  std::fexcept_t saved_{};
};

}  // namespace pendrel
