// The fast form as straight native code: each step of a code that needs no look at the fault
// flags becomes x87 instructions, with the operand tests of the fast run inline (a quiet
// comparison and a jump), a direct call through the host's value interface for every host
// value, and calls into small helpers for the library functions, draws and the rarer steps. The
// top value stays in the x87's st(0); the values below it lie in the run's frame, at places
// fixed by the proved stack depths. An operand that is not proved, a host that does not answer
// or an answer that is not finite ends the run early: the caller then hands the code to the
// reference with what the run took from outside, as the interpreted fast run does.
//
// Where code cannot be made executable (a system that refuses writable memory turned
// executable), no native code is made and the interpreted fast run stays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "arith/engine.h"
#include "arith/generated_code.h"
#include "arith/opcodes.h"
#include "arith/outside_entries.h"

namespace pendrel::arith {

// Where a host value (a user name without arguments) comes from, as the translation emits its
// fetch. The callback source calls the host's value interface through the frame's callbacks and
// records the answer for a replay. The column source loads columns[checkData][row] through the
// frame instead and records nothing: the reference after a hand-over asks a host that answers
// from the same columns. The steps around the fetch stay the same: the fetched double lies in
// NativeFrame::result, its bits tested as finite. A code made for the column source runs rows
// from `row` to `rowEnd`, storing each value at out[row]; a hand-over leaves `row` at the row
// that handed over.
enum class ValueSource : uint8_t { Callback, Column };

// One run's memory, on the caller's stack. Standard layout: the code reaches the members by
// their offsets.
struct NativeFrame {
  Real stack[kStackSize + 1];  // the value at depth d lives at stack[d - 1] when not in st(0)
  Real spill;                // the top across the host call of an operation that takes the answer
  double result = 0;         // the host's result variable, kept between its calls
  double value = 0;          // the outcome, unless `out` points elsewhere
  double* out = &value;      // where a run that finishes stores its outcome
  const Callbacks* callbacks = nullptr;
  Recorded* tape = nullptr;  // what the run took from outside, in order
  uint32_t taken = 0;        // entries of the tape written
  int32_t scratch = 0;
  const double* const* columns = nullptr;  // of a code made for the column source
  std::ptrdiff_t row = 0;
  std::ptrdiff_t rowEnd = 0;
};

// The native form of a translated code, or null when the code is not one it takes (a code the
// run watches with the flags, or none at all) or no executable memory is to be had.
std::shared_ptr<const NativeCode> makeNative(const FastCode& fast, ValueSource source = ValueSource::Callback);

// The reference, after a native run handed over, with what the run took from outside.
[[gnu::cold]] double evaluateAfterNative(const NativeFrame& frame, const std::string& code, const Callbacks& callbacks);

// Evaluates through the native form `fast.native`: same value, message and host calls as the
// reference. Inline, so an object's read of Value runs the code with no call between.
[[gnu::always_inline]] inline double evaluateNative(const FastCode& fast, const std::string& code, const Callbacks& callbacks) {
  OutsideEntries<Recorded> tape(fast.outsideAnswers);
  NativeFrame frame;
  frame.callbacks = &callbacks;
  frame.tape = tape.room();
  if (fast.native->run(frame)) return frame.value;
  return evaluateAfterNative(frame, code, callbacks);
}

}  // namespace pendrel::arith
