// Floating-point faults without touching the host's floating-point environment: the host's
// status flags are saved and cleared for a computation, tested while it runs, and put back
// when it ends. No trap is ever enabled.
#pragma once

#include <cfenv>

namespace pendrel {

class FloatingPointWatch {
 public:
  FloatingPointWatch() {
    std::fegetexceptflag(&saved_, FE_ALL_EXCEPT);
    std::feclearexcept(FE_ALL_EXCEPT);
  }
  ~FloatingPointWatch() { std::fesetexceptflag(&saved_, FE_ALL_EXCEPT); }
  FloatingPointWatch(const FloatingPointWatch&) = delete;
  FloatingPointWatch& operator=(const FloatingPointWatch&) = delete;

  // The run-time library's message for a fault raised since the watch began (or since the
  // last clear), or nullptr. Underflow and inexact results are not faults.
  static const char* fault() {
    int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    if (!raised) return nullptr;
    if (raised & FE_INVALID) return "Invalid floating point operation";
    if (raised & FE_DIVBYZERO) return "Floating point division by zero";
    return "Floating point overflow";
  }
  static void clear() { std::feclearexcept(FE_ALL_EXCEPT); }

 private:
  std::fexcept_t saved_;
};

}  // namespace pendrel
