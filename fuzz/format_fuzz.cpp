// Format patterns and date-time patterns from arbitrary bytes: the first byte picks the
// argument's kind.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pendrel/text_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The pattern is every byte after the first, so a one-byte input gives an empty pattern.
  std::string pattern(reinterpret_cast<const char*>(data + 1), size - 1);
  pendrel::FormatArgument arg{};
  switch (data[0] % 3) {
    case 0: arg.kind = pendrel::FormatArgument::Kind::Integer, arg.integer = -123456; break;
    // Bit 4 of the first byte picks the real: byte 4 gives 4 % 3 == 1 with bit 4 set, so -1e300,
    // while byte 1 gives 3.14159.
    case 1: arg.kind = pendrel::FormatArgument::Kind::Real, arg.real = data[0] & 4 ? -1e300 : 3.14159; break;
    default: arg.kind = pendrel::FormatArgument::Kind::Text, arg.text = "text"; break;
  }
  try {
    // The "%" makes the bytes follow a conversion start; exceptions are expected results and are
    // dropped.
    pendrel::formatWithArgument("%" + pattern, arg);
  } catch (const std::exception&) {
  }
  try {
    pendrel::formatDateTime(pattern, data[0] & 8 ? 45351.123 : -700000.5);
  } catch (const std::exception&) {
  }
  return 0;
}
