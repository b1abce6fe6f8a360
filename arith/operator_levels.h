// The operator grammar both expression languages share, lowest level first: "&" "|";
// the relations; "+" "-"; "*" "/" "%" "mod"; "^" "#"; then the language's own operands. Every
// level is a left-associative loop that emits the operator after both operands (postfix). The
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

  // One expression; an expression cannot start at the end of the text.
  void expression() {
    if (!*pos_) fail(self().nothingToDo());
    relation();
    while (auto op = logicOperator()) {
      relation();
      self().emitOperator(*op);
    }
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

  void relation() {
    sum();
    while (auto op = relationOperator()) {
      sum();
      self().emitOperator(*op);
    }
  }
  void sum() {
    term();
    while (auto op = sumOperator()) {
      term();
      self().emitOperator(*op);
    }
  }
  void term() {
    power();
    while (auto op = termOperator()) {
      power();
      self().emitOperator(*op);
    }
  }
  void power() {
    self().operand();
    while (auto op = powerOperator()) {
      self().operand();
      self().emitOperator(*op);
    }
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
