/*
 * Converts text between UTF-16, UTF-8 and a single-byte code page whose bytes 0x80 to 0x9F come
 * from a table and whose other bytes equal their code points. UTF-16 input is walked by code
 * point, with surrogate pairs joined; UTF-8 input is decoded one sequence at a time. A code point
 * the single-byte form lacks becomes '?', and anything with no UTF-8 form becomes U+FFFD.
 */
#include "pendrel/text.h"

#include <array>

namespace pendrel::text {
namespace {

// Code points of the bytes 0x80 to 0x9F; the five bytes Windows-1252 leaves undefined map to
// the C1 control of the same number, as the platform's conversion does.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t unitOf(unsigned char c) {
  return (c >= 0x80 && c <= 0x9F) ? kHighControls[c - 0x80] : char16_t(c);
}

char byteOf(char32_t cp) {
  // Code points below 0x80 or from 0xA0 to 0xFF are their own bytes; the rest are searched in the
  // table, e.g. U+20AC at index 0 gives byte 0x80.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (std::size_t i = 0; i < kHighControls.size(); ++i)
    if (kHighControls[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

template <class Sink>
void forEachCodePoint(std::u16string_view s, Sink sink) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    char16_t u = s[i];
    // A pair joins into one code point, e.g. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600; an unpaired surrogate passes on as itself and appendUtf8 turns it into U+FFFD.
    if (isHighSurrogate(u) && i + 1 < s.size() && isLowSurrogate(s[i + 1])) {
      sink(0x10000 + ((char32_t(u) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else {
      sink(char32_t(u));
    }
  }
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Code points above U+FFFF are split into a pair, e.g. 0x1F600 minus 0x10000 is 0xF600, giving
// 0xD83D and 0xDE00.
void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}

// Decodes one UTF-8 sequence at s[i], advancing i; malformed input yields U+FFFD and moves on
// by one byte.
char32_t decodeUtf8(std::string_view s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  // The number of continuation bytes follows from the lead byte: 110xxxxx gives 1, 1110xxxx gives
  // 2, 11110xxx gives 3; a stray continuation byte or a lead of 0xF8 or above gives -1.
  int extra = b0 < 0x80 ? 0 : (b0 >> 5) == 0x6 ? 1 : (b0 >> 4) == 0xE ? 2 : (b0 >> 3) == 0x1E ? 3 : -1;
  if (extra == 0) {
    ++i;
    return b0;
  }
  // A sequence that would run past the end of the input is rejected here, before any byte beyond
  // it is read.
  if (extra < 0 || i + extra >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  // Shifting 0x3F by the count keeps the lead byte's payload bits: 5 bits for two-byte forms, 4
  // for three-byte and 3 for four-byte.
  char32_t cp = b0 & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  // An overlong form is caught by the minimum for its length, e.g. C0 80 decodes to 0, below 0x80,
  // so it becomes U+FFFD.
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += extra + 1;
  return cp;
}

}  // namespace

std::string toAnsi(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  forEachCodePoint(wide, [&](char32_t cp) { out += byteOf(cp); });
  return out;
}

std::u16string fromAnsi(std::string_view ansi) {
  std::u16string out;
  out.reserve(ansi.size());
  for (char c : ansi) out += unitOf(static_cast<unsigned char>(c));
  return out;
}

std::string toUtf8(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  forEachCodePoint(wide, [&](char32_t cp) { appendUtf8(out, cp); });
  return out;
}

std::u16string fromUtf8(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  // Every call advances i by at least one byte, so the loop always ends.
  for (std::size_t i = 0; i < utf8.size();) appendUtf16(out, decodeUtf8(utf8, i));
  return out;
}

std::string ansiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (char c : ansi) appendUtf8(out, unitOf(static_cast<unsigned char>(c)));
  return out;
}

std::string utf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) out += byteOf(decodeUtf8(utf8, i));
  return out;
}

}  // namespace pendrel::text
