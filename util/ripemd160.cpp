/*
 * Folds one block of sixteen 32-bit words into the five-word chaining value. ripemd160Compress
 * copies the chaining value into two working lines, left and right. allSteps runs step for J =
 * 0..79; each step advances both lines, and step J belongs to round J / 16. The right line takes
 * the boolean functions in reverse round order, with its own word order, rotations and constants.
 * Afterwards the lines are added crosswise into h, so the caller chains blocks by passing the same
 * h again, starting from kRipemdInitial.
 */
#include "util/ripemd160.h"

#include <utility>

namespace pendrel::util {
namespace {

// Message word order and rotation amounts of the left and right lines, by step.
constexpr uint8_t kR[80] = {0, 1, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 7,  4,  13, 1,
                            10, 6, 15, 3,  12, 0,  9,  5,  2,  14, 11, 8,  3,  10, 14, 4,  9,  15, 8,  1,
                            2,  7, 0,  6,  13, 11, 5,  12, 1,  9,  11, 10, 0,  8,  12, 4,  13, 3,  7,  15,
                            14, 5, 6,  2,  4,  0,  5,  9,  7,  12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13};
// Word order of the right line, indexed by step like kR.
constexpr uint8_t kRr[80] = {5,  14, 7,  0,  9, 2,  11, 4,  13, 6,  15, 8,  1,  10, 3,  12, 6,  11, 3,  7,
                             0,  13, 5,  10, 14, 15, 8, 12, 4,  9,  1,  2,  15, 5,  1,  3,  7,  14, 6,  9,
                             11, 8,  12, 2,  10, 0,  4, 13, 8,  6,  4,  1,  3,  11, 15, 0,  5,  12, 2,  13,
                             9,  7,  10, 14, 12, 15, 10, 4, 1,  5,  8,  7,  6,  2,  13, 14, 0,  3,  9,  11};
// Rotation amounts of the left line by step; every entry lies between 5 and 15.
constexpr uint8_t kS[80] = {11, 14, 15, 12, 5,  8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13,
                            11, 9,  7,  15, 7,  12, 15, 9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15,
                            14, 8,  13, 6,  5,  12, 7,  5,  11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,
                            8,  6,  5,  12, 9,  15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
// Rotation amounts of the right line by step, also between 5 and 15.
constexpr uint8_t kSr[80] = {8,  9,  9,  11, 13, 15, 15, 5,  7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,
                             12, 8,  9,  11, 7,  7,  12, 7,  6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14,
                             12, 13, 5,  14, 13, 13, 7,  5,  15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,
                             12, 5,  15, 8,  8,  5,  12, 9,  12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};
// One additive constant per round of sixteen steps, taken as kK[J / 16].
constexpr uint32_t kK[5] = {0x00000000u, 0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xA953FD4Eu};
// The right line's constants, also indexed by round.
constexpr uint32_t kKr[5] = {0x50A28BE6u, 0x5C4DD124u, 0x6D703EF3u, 0x7A6D76E9u, 0x00000000u};

// n is never 0 here (the table amounts are 5 to 15, and the fixed amount is 10), so x >> (32 - n)
// never shifts by the full width.
constexpr uint32_t rol(uint32_t x, unsigned n) { return (x << n) | (x >> (32 - n)); }

// The five boolean functions; the right line uses them in reverse order.
template <int Round>
constexpr uint32_t f(uint32_t x, uint32_t y, uint32_t z) {
  // Round is J / 16 on the left and 4 - J / 16 on the right, so each function is picked at compile
  // time.
  if constexpr (Round == 0) return x ^ y ^ z;
  else if constexpr (Round == 1) return (x & y) | (~x & z);
  else if constexpr (Round == 2) return (x | ~y) ^ z;
  else if constexpr (Round == 3) return (x & z) | (y & ~z);
  else return x ^ (y | ~z);
}

// The five working words a to e of one line.
struct Line {
  uint32_t a, b, c, d, e;
};

// One step of both lines; every table index is a compile-time constant, so the 80 steps
// unroll into straight-line code.
template <int J>
inline void step(Line& l, Line& r, const uint32_t (&x)[16]) {
  // Steps 0 to 15 give round 0, and so on up to steps 64 to 79, which give round 4.
  constexpr int round = J / 16;
  uint32_t t = rol(l.a + f<round>(l.b, l.c, l.d) + x[kR[J]] + kK[round], kS[J]) + l.e;
  // The words shift down one place: e becomes a, the new t becomes b, the old b becomes c, c
  // rotated by 10 becomes d, and d becomes e.
  l = {l.e, t, l.b, rol(l.c, 10), l.d};
  t = rol(r.a + f<4 - round>(r.b, r.c, r.d) + x[kRr[J]] + kKr[round], kSr[J]) + r.e;
  r = {r.e, t, r.b, rol(r.c, 10), r.d};
}

// The comma fold evaluates the calls from left to right, so the steps run in order 0 to 79.
template <std::size_t... J>
inline void allSteps(Line& l, Line& r, const uint32_t (&x)[16], std::index_sequence<J...>) {
  (step<static_cast<int>(J)>(l, r, x), ...);
}

}  // namespace

void ripemd160Compress(ChainingValue& h, const uint32_t (&block)[16]) {
  Line left{h[0], h[1], h[2], h[3], h[4]};
  // Both lines start from the same chaining value.
  Line right = left;
  allSteps(left, right, block, std::make_index_sequence<80>());
  // The new h[0] is held in t because the old h[0] is still needed for h[4] below.
  const uint32_t t = h[1] + left.c + right.d;
  h[1] = h[2] + left.d + right.e;
  h[2] = h[3] + left.e + right.a;
  h[3] = h[4] + left.a + right.b;
  h[4] = h[0] + left.b + right.c;
  // h[0] is written last, after every use of its old value.
  h[0] = t;
}

}  // namespace pendrel::util
