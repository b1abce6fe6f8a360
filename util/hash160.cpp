/*
 * Computes a 160-bit digest of UTF-16 text by feeding the low byte of each code unit, then the
 * 32-bit count of code units, through ripemd160Compress. hashText starts from kRipemdInitial,
 * while hashAdd resumes from an earlier digest via chainingValueOf. Chaining therefore depends on
 * digestOf and chainingValueOf using the same little-endian byte order. The hash text holds one
 * digest byte per character, and hashToString and stringToHash move it to and from hexadecimal.
 */
#include "util/hash160.h"

#include <cstring>

#include "pendrel/hex_digit.h"

namespace pendrel::util {

void feedText(ChainingValue& h, std::u16string_view text) {
  uint32_t words[16];
  const std::size_t n = text.size();
  std::size_t i = 0;
  // Whole blocks of data first: the common case, with no per-byte position checks.
  for (; i + 64 <= n; i += 64) {
    // Each 64 code units make one block; unit 4w becomes the lowest byte of word w, and each
    // unit's high byte is dropped.
    for (int w = 0; w < 16; ++w) {
      const char16_t* u = text.data() + i + 4 * w;
      words[w] = uint32_t(uint8_t(u[0])) | uint32_t(uint8_t(u[1])) << 8 | uint32_t(uint8_t(u[2])) << 16 |
                 uint32_t(uint8_t(u[3])) << 24;
    }
    ripemd160Compress(h, words);
  }
  // The tail, the 32-bit count of code units, then zeros to the end of the block; a block is
  // compressed as its 64th byte enters.
  uint8_t block[64];
  std::size_t fill = 0;
  auto put = [&](uint8_t byte) {
    block[fill] = byte;
    if (++fill == 64) {
      for (int w = 0; w < 16; ++w)
        words[w] = uint32_t(block[4 * w]) | uint32_t(block[4 * w + 1]) << 8 | uint32_t(block[4 * w + 2]) << 16 |
                   uint32_t(block[4 * w + 3]) << 24;
      ripemd160Compress(h, words);
      fill = 0;
    }
  };
  // Padding examples: with 10 units, the 10 tail bytes and 4 count bytes make 14, then 50 zeros
  // fill one block. With 62 units the block compresses at the 64th byte, leaving 2 bytes and 62
  // zeros for a second block. With 0 units there are 4 count bytes and 60 zeros.
  for (; i < n; ++i) put(static_cast<uint8_t>(text[i]));
  const auto count = static_cast<uint32_t>(n);
  for (int k = 0; k < 4; ++k) put(static_cast<uint8_t>(count >> (8 * k)));
  while (fill != 0) put(0);
}

Digest digestOf(const ChainingValue& h) {
  Digest d{};
  for (int w = 0; w < 5; ++w)
    for (int b = 0; b < 4; ++b) d[4 * w + b] = static_cast<uint8_t>(h[w] >> (8 * b));
  return d;
}

ChainingValue chainingValueOf(const Digest& d) {
  ChainingValue h{};
  for (int w = 0; w < 5; ++w)
    for (int b = 0; b < 4; ++b) h[w] |= uint32_t(d[4 * w + b]) << (8 * b);
  return h;
}

Digest hashText(std::u16string_view data) {
  ChainingValue h = kRipemdInitial;
  feedText(h, data);
  return digestOf(h);
}

Digest hashAdd(std::u16string_view data, std::u16string_view hash) {
  Digest start{};
  // Only the low byte of the first 20 characters is taken; a shorter hash leaves the remaining
  // digest bytes zero.
  for (std::size_t i = 0; i < start.size() && i < hash.size(); ++i) start[i] = static_cast<uint8_t>(hash[i]);
  ChainingValue h = chainingValueOf(start);
  feedText(h, data);
  return digestOf(h);
}

std::u16string hashTextOf(const Digest& d) { return std::u16string(d.begin(), d.end()); }

std::u16string hashToString(std::u16string_view hash) {
  std::u16string out;
  out.reserve(hash.size() * 2);
  for (char16_t c : hash) {
    // The digit count follows the value: 0x41 gives two digits, 0x141 three and 0x1234 four.
    int digits = c > 0xFFF ? 4 : c > 0xFF ? 3 : 2;
    for (int k = digits - 1; k >= 0; --k) out += static_cast<char16_t>(hexDigit(c >> (4 * k)));
  }
  return out;
}

std::u16string stringToHash(std::u16string_view text) {
  // Only the low byte of each character counts, as the hash texts hold bytes.
  auto value = [](char16_t c) { return hexValue(static_cast<char32_t>(static_cast<uint8_t>(c))); };
  std::u16string out;
  // high holds the pending first digit, or -1. Non-hex characters are skipped without breaking a
  // pair, so "4-1F" gives one character 0x41 and the lone trailing F is dropped.
  int high = -1;
  for (char16_t c : text) {
    int v = value(c);
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out += static_cast<char16_t>(high * 16 + v);
      high = -1;
    }
  }
  return out;
}

}  // namespace pendrel::util
