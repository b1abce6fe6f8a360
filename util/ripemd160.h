// The RIPEMD-160 compression function as published (ISO/IEC 10118-3): one 64-byte block,
// read as sixteen little-endian words, folded into the five-word chaining value.
#pragma once

#include <array>
#include <cstdint>

namespace pendrel::util {

using ChainingValue = std::array<uint32_t, 5>;

inline constexpr ChainingValue kRipemdInitial = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};

void ripemd160Compress(ChainingValue& h, const uint32_t (&block)[16]);

}  // namespace pendrel::util
