// The library's own 160-bit hash over UTF-16 texts: the RIPEMD-160 compression with this
// system's feeding (low byte of each code unit, a 32-bit count, zero fill to the block end),
// and the text forms hosts store.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/ripemd160.h"

namespace pendrel::util {

using Digest = std::array<uint8_t, 20>;

// Feeds a text into the chaining value, starting with an empty block buffer.
void feedText(ChainingValue& h, std::u16string_view text);

Digest digestOf(const ChainingValue& h);
ChainingValue chainingValueOf(const Digest& d);

// Hash(Data): from the initial values.
Digest hashText(std::u16string_view data);
// HashAdd(Data, Hash): from the digest bytes held in the first 20 characters of `hash`.
Digest hashAdd(std::u16string_view data, std::u16string_view hash);

// A hash text carries one digest byte per character.
std::u16string hashTextOf(const Digest& d);
// Upper-case hexadecimal of each character's code, at least two digits each.
std::u16string hashToString(std::u16string_view hash);
// Pairs of hexadecimal digits (judged by the low 8 bits of each character) to characters.
std::u16string stringToHash(std::u16string_view text);

}  // namespace pendrel::util
