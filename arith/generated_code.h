// A generated code as its callers hold it: the entry, the constants it reads, and what holds
// its memory (arith/native_emitter.h makes them).
#pragma once

#include <memory>
#include <utility>

namespace pendrel::arith {

template <class Frame>
class GeneratedCode {
 public:
  using Entry = int (*)(Frame*, const void* constants);
  GeneratedCode(Entry entry, const void* constants, std::shared_ptr<const void> owner)
      : entry_(entry), constants_(constants), owner_(std::move(owner)) {}

  // True when the run finished (its outcome is in the frame); false when it handed over.
  bool run(Frame& frame) const { return entry_(&frame, constants_) != 0; }

 private:
  Entry entry_;
  const void* constants_;
  std::shared_ptr<const void> owner_;
};

}  // namespace pendrel::arith
