// What both expression compilers share: a read position over NUL-terminated working text,
// blanks and comments, whole-word keywords, the nesting guard, and compile errors decorated with
// the position ("\rAt or before »« in " and the twenty characters either side).
#pragma once

#include <cstring>
#include <string>

#include "arith/messages.h"
#include "base/errors.h"
#include "pendrel/text.h"
#include "pendrel/ascii.h"
#include "pendrel/hex_digit.h"

namespace pendrel::arith {

class Scanner {
 public:
  explicit Scanner(const char* text) : start_(text), pos_(text) {}
  const char* position() const { return pos_; }

 protected:
  static bool isAsciiLetter(char c) { return ascii::isLetter(c); }
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  static int hexValue(char c) { return pendrel::hexValue(c); }

  // Raises the message with the position decoration; at the end of the text the marked
  // character is the terminating NUL.
  [[noreturn]] void fail(const char* message) const {
    const std::size_t before = std::min<std::size_t>(20, static_cast<std::size_t>(pos_ - start_));
    std::string text = message;
    text += arith::text(Common::PositionPrefix);
    text.append(pos_ - before, before);
    text += '\xBB';
    text += *pos_;
    text += '\xAB';
    if (*pos_) text.append(pos_ + 1, strnlen(pos_ + 1, 20));
    throw Error(text);
  }

  // Tabs, spaces and comments from "{" to the next "}" (or the end).
  void skipBlanks() {
    for (;;) {
      if (*pos_ == ' ' || *pos_ == '\t') {
        ++pos_;
      } else if (*pos_ == '{') {
        while (*pos_ && *pos_ != '}') ++pos_;
        if (*pos_) ++pos_;
      } else {
        return;
      }
    }
  }

  // Consumes the word when the text here is it, in any ASCII letter case, not followed by a
  // letter or digit. `word` is lower case.
  bool matchWord(const char* word) {
    std::size_t n = std::strlen(word);
    for (std::size_t i = 0; i < n; ++i) {
      char c = pos_[i];
      if (!c || ascii::toLower(c) != word[i]) return false;
    }
    if (isAsciiLetter(pos_[n]) || isDigit(pos_[n])) return false;
    pos_ += n;
    return true;
  }

  // The hexadecimal digits after a "$" as a 32-bit integer (FFFFFFFF is -1); raises
  // `noDigits` without digits and the integer-conversion message when the value is too large.
  int32_t hexLiteral(const char* noDigits) {
    const char* begin = pos_++;
    if (hexValue(*pos_) < 0) fail(noDigits);
    uint64_t value = 0;
    while (hexValue(*pos_) >= 0) {
      value = value * 16 + static_cast<uint64_t>(hexValue(*pos_++));
      if (value > 0xFFFFFFFFull) value = 0x100000000ull;  // stays too large
    }
    if (value > 0xFFFFFFFFull)
      throw Error(format(Common::NotInteger, std::string_view(begin, static_cast<std::size_t>(pos_ - begin))));
    return static_cast<int32_t>(static_cast<uint32_t>(value));
  }

  // A name: "[" anything "]" (raising `mismatched` without the "]"), or a run of ASCII letters;
  // raises `unrecognised` when it is empty.
  std::string readName(const char* mismatched, const char* unrecognised) {
    std::string name;
    if (*pos_ == '[') {
      const char* close = std::strchr(pos_ + 1, ']');
      if (!close) {
        pos_ += std::strlen(pos_);
        fail(mismatched);
      }
      name.assign(pos_ + 1, close);
      pos_ = close + 1;
    } else {
      const char* begin = pos_;
      while (isAsciiLetter(*pos_)) ++pos_;
      name.assign(begin, pos_);
    }
    if (name.empty()) fail(unrecognised);
    return name;
  }

  // Counts one level of operand nesting for as long as it lives; too deep a nesting fails
  // instead of exhausting the call stack.
  class Depth {
   public:
    Depth(Scanner& s, const char* message) : s_(s) {
      if (++s_.depth_ > kMaxDepth) s_.fail(message);
    }
    ~Depth() { --s_.depth_; }
    Depth(const Depth&) = delete;
    Depth& operator=(const Depth&) = delete;

   private:
    Scanner& s_;
  };
  // No typed expression comes near it (and any nesting that leaves values pending stops at the
  // evaluators' 20 stack places long before); the deepest accepted text compiles within a
  // 128 KB thread stack in every build, the sanitizer build's large frames included.
  static constexpr int kMaxDepth = 64;

  const char* start_;
  const char* pos_;

 private:
  int depth_ = 0;
};

// Runs a compilation; `finish` (ending the code and taking the unused text) runs whether the
// compilation succeeds or raises.
template <class Compile, class Finish>
void compileThenFinish(Compile compile, Finish finish) {
  try {
    compile();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

}  // namespace pendrel::arith
