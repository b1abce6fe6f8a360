// The operator grammar both expression languages share, lowest level first: "&" "|";
// the relations; "+" "-"; "*" "/" "%" "mod"; "^" "#"; then the language's own operands. Every
// level is left-associative and its operator is emitted after both operands (postfix). The
// language (Derived) supplies operand(), emitOperator() and nothingToDo().
#pragma once

#include <optional>

#include "arith/scanner.h"

namespace pendrel::arith {

enum class Operator {
  And, Or,
  Less, Greater, LessEqual, GreaterEqual, Equal, NotEqual,
  Add, Subtract,
  Multiply, Divide, Modulus,
  Power, Dice,
};

template <class Derived>
class OperatorLevels : public Scanner {
 protected:
  using Scanner::Scanner;

  // One expression; an expression cannot start at the end of the text. The levels are read in
  // one loop with the pending operators on a small explicit stack (at most one per level), so
  // a bracket costs two frames of the call stack, not six: deeply nested text must fit the
  // small stacks of host worker threads.
  void expression() {
    if (!*pos_) fail(self().nothingToDo());
    Operator pending[kLevels];
    int pendingLevel[kLevels];
    int count = 0;
    self().operand();
    while (auto op = anyOperator()) {
      const int level = levelOf(*op);
      while (count > 0 && pendingLevel[count - 1] >= level) self().emitOperator(pending[--count]);
      pending[count] = *op;
      pendingLevel[count++] = level;
      self().operand();
    }
    while (count > 0) self().emitOperator(pending[--count]);
  }

  // After blanks, an optional "(" expression { separator expression } ")"; the number of
  // expressions read (0 without brackets). Anything else after an argument raises `mismatched`.
  int argumentList(char separator, const char* mismatched) {
    skipBlanks();
    if (*pos_ != '(') return 0;
    ++pos_;
    int count = 0;
    for (;;) {
      expression();
      skipBlanks();
      ++count;
      if (*pos_ && *pos_ == separator) {
        ++pos_;
      } else if (*pos_ == ')') {
        ++pos_;
        return count;
      } else {
        fail(mismatched);
      }
    }
  }

 private:
  Derived& self() { return static_cast<Derived&>(*this); }

  static constexpr int kLevels = 5;
  static int levelOf(Operator op) {
    switch (op) {
      case Operator::And: case Operator::Or: return 0;
      case Operator::Add: case Operator::Subtract: return 2;
      case Operator::Multiply: case Operator::Divide: case Operator::Modulus: return 3;
      case Operator::Power: case Operator::Dice: return 4;
      default: return 1;  // the relations
    }
  }
  // The operator after an operand, tried from the tightest level out.
  std::optional<Operator> anyOperator() {
    if (auto op = powerOperator()) return op;
    if (auto op = termOperator()) return op;
    if (auto op = sumOperator()) return op;
    if (auto op = relationOperator()) return op;
    return logicOperator();
  }

  // Each recognises (and consumes) an operator of its level after blanks.
  std::optional<Operator> single(char c, Operator op) {
    if (*pos_ != c) return std::nullopt;
    ++pos_;
    return op;
  }
  std::optional<Operator> logicOperator() {
    skipBlanks();
    if (auto op = single('&', Operator::And)) return op;
    return single('|', Operator::Or);
  }
  // Two-character forms win when their second character follows directly; a "!" without "="
  // ends the level.
  std::optional<Operator> relationOperator() {
    skipBlanks();
    const char c = pos_[0], n = c ? pos_[1] : '\0';
    auto take = [&](int length, Operator op) {
      pos_ += length;
      return std::optional<Operator>(op);
    };
    switch (c) {
      case '<':
        if (n == '=') return take(2, Operator::LessEqual);
        if (n == '>') return take(2, Operator::NotEqual);
        return take(1, Operator::Less);
      case '>':
        if (n == '=') return take(2, Operator::GreaterEqual);
        if (n == '<') return take(2, Operator::NotEqual);
        return take(1, Operator::Greater);
      case '=':
        if (n == '<') return take(2, Operator::LessEqual);
        if (n == '>') return take(2, Operator::GreaterEqual);
        if (n == '=') return take(2, Operator::Equal);
        if (n == '!') return take(2, Operator::NotEqual);
        return take(1, Operator::Equal);
      case '!':
        if (n == '=') return take(2, Operator::NotEqual);
        return std::nullopt;
      default:
        return std::nullopt;
    }
  }
  std::optional<Operator> sumOperator() {
    skipBlanks();
    if (auto op = single('+', Operator::Add)) return op;
    return single('-', Operator::Subtract);
  }
  std::optional<Operator> termOperator() {
    skipBlanks();
    if (auto op = single('*', Operator::Multiply)) return op;
    if (auto op = single('/', Operator::Divide)) return op;
    if (auto op = single('%', Operator::Modulus)) return op;
    if (matchWord("mod")) return Operator::Modulus;
    return std::nullopt;
  }
  std::optional<Operator> powerOperator() {
    skipBlanks();
    if (auto op = single('^', Operator::Power)) return op;
    return single('#', Operator::Dice);
  }
};

}  // namespace pendrel::arith
