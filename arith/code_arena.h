// Memory for generated code, seen twice: once writable, once executable, never both in one
// mapping. Changing a page's protection (or unmapping it) makes the kernel flush the other
// processors' address translations, which on a virtual machine under load took hundreds of
// microseconds per code; the arena maps its chunks once and hands out places in them, so making
// a code costs no system call at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pendrel::arith {

// A place for one code: written through `write`, run at `execute` (the same bytes). Given back
// when the last holder lets go.
struct CodePlace {
  uint8_t* write = nullptr;
  const uint8_t* execute = nullptr;
  std::size_t size = 0;
};

// A place of at least `size` bytes, or null when the system gives no memory that can be mapped
// twice (the caller then makes its code another way, or not at all).
std::shared_ptr<const CodePlace> takeCodePlace(std::size_t size);

}  // namespace pendrel::arith
