/*
 * Turns an equation's text into postfix byte code in one pass: the shared operator levels handle
 * the binary operators and call operand() for each operand, which picks numbers, prefixes,
 * brackets, words or user names from the first character. Each construct appends its opcode after
 * its operands' code, and inline operands follow their opcode as raw bytes: 4 for an integer, 8
 * for a double. A user name gets in only when the host's check accepts it with its argument count,
 * and the check data it returns is stored in the code. compileExpression clears the output and
 * runs the compiler, then appends the end opcode and the trimmed rest of the text.
 */
#include "arith/compiler.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <cmath>
#include <cstring>
#include <limits>

#include "arith/messages.h"
#include "arith/opcodes.h"
#include "arith/operator_levels.h"
#include "base/errors.h"

namespace pendrel::arith {
namespace {

// A spelling and the opcode emitted when it is matched.
struct Word {
  const char* text;
  Op op;
};

// Functions taking one operand.
constexpr Word kFunctions[] = {
    {"abs", Op::Abs},     {"sin", Op::Sin},     {"cos", Op::Cos},     {"tan", Op::Tan},     {"ln", Op::Ln},
    {"sqrt", Op::Sqrt},   {"log", Op::Log},     {"sinh", Op::Sinh},   {"cosh", Op::Cosh},   {"tanh", Op::Tanh},
    {"asin", Op::Asin},   {"acos", Op::Acos},   {"atan", Op::Atan},   {"exp", Op::Exp},     {"acosh", Op::Acosh},
    {"asinh", Op::Asinh}, {"atanh", Op::Atanh},
};
// These take a bracketed pair split by settings_.list, e.g. atan2(1;2) when the list character is
// ';'.
constexpr Word kTwoOperandFunctions[] = {{"atan2", Op::Atan2}, {"where", Op::Where}};
constexpr Word kConstants[] = {{"pi", Op::Pi}, {"e", Op::E}};
// A reserved word is consumed and emits nothing; the user-name rule then reads what follows it.
constexpr const char* kReserved[] = {"deriv", "into", "intc"};

class Compiler : public OperatorLevels<Compiler> {
 public:
  Compiler(const char* text, const NumberSettings& settings, const CheckName& check, std::string& code)
      : OperatorLevels(text), settings_(settings), check_(check), code_(code) {}

  void run() { expression(); }

 private:
  // ---- Emitting ----------------------------------------------------------------------------
  void emit(Op op) { code_ += static_cast<char>(op); }
  void emitInt32(int32_t v) {
    char bytes[4];
    std::memcpy(bytes, &v, 4);  // little-endian host
    code_.append(bytes, 4);
  }
  void emitDouble(double v) {
    char bytes[8];
    std::memcpy(bytes, &v, 8);
    code_.append(bytes, 8);
  }

  // ---- What the shared operator levels need ------------------------------------------
  friend class OperatorLevels<Compiler>;
  static const char* nothingToDo() { return text(Msg::NothingToDo); }
  void emitOperator(Operator op) {
    // Indexed by the Operator value, so this array must keep Operator's order, or a wrong opcode
    // is emitted without any error.
    static constexpr Op kCodes[] = {  // ORDER Operator
        Op::And,   Op::Or,       Op::Less,     Op::Greater, Op::LessEqual, Op::GreaterEqual, Op::Equal, Op::NotEqual,
        Op::Add,   Op::Subtract, Op::Multiply, Op::Divide,  Op::Modulus,   Op::Power,        Op::Dice};
    emit(kCodes[static_cast<int>(op)]);
  }

  void operand() {
    Depth depth(*this, text(Msg::NestedTooDeeply));
    skipBlanks();
    char c = *pos_;
    // Mapping the decimal character to '.' lets a number that starts with it, such as ",5" with
    // decimal ',', reach decimalNumber.
    if (c && c == settings_.decimal) c = '.';
    switch (c) {
      case '#':
        ++pos_;
        // The prefix takes one operand, so "#6" emits push 6 and then Random.
        operand();
        emit(Op::Random);
        return;
      case '$':
        hexNumber();
        return;
      case '\'':
        quotedCharacter();
        return;
      case '(':
        ++pos_;
        expression();
        skipBlanks();
        // Only a ')' closes the bracket, so a missing one also fails at the end of the text.
        if (*pos_ != ')') fail(text(Msg::MismatchedBrackets));
        ++pos_;
        return;
      case '+':
        ++pos_;
        operand();
        return;
      case '-':
        ++pos_;
        operand();
        emit(Op::Negate);
        return;
      case '[':
        userCall();
        return;
      default:
        break;
    }
    if (c == '.' || isDigit(c)) return decimalNumber();
    if (isAsciiLetter(c)) return wordOrName();
    fail(text(Msg::Unrecognised));
  }

  // ---- Operands ----------------------------------------------------------------------------
  [[gnu::noinline]] void hexNumber() {
    const int32_t value = hexLiteral(text(Msg::BadHex));
    emit(Op::PushInteger);
    emitInt32(value);
  }

  [[gnu::noinline]] void quotedCharacter() {
    ++pos_;
    // Read as unsigned, so a byte above 127 pushes 128 to 255, not a negative value; a NUL is not
    // stepped over, so the closing-quote test fails there.
    const auto value = static_cast<unsigned char>(*pos_);
    if (*pos_) ++pos_;
    if (*pos_ != '\'') fail(text(Msg::ClosingQuote));
    ++pos_;
    emit(Op::PushInteger);
    emitInt32(value);
  }

  [[gnu::noinline]] void decimalNumber() {
    const char* begin = pos_;
    while (isDigit(*pos_)) ++pos_;
    if (*pos_ && *pos_ == settings_.decimal) {
      ++pos_;
      while (isDigit(*pos_)) ++pos_;
    }
    if (*pos_ == 'E' || *pos_ == 'e') {
      ++pos_;
      if (*pos_ == '+' || *pos_ == '-') ++pos_;
      while (isDigit(*pos_)) ++pos_;
    }
    if (pos_ == begin) fail(text(Msg::BadNumber));
    const std::string taken(begin, pos_);
    // The text is kept as written for the error message, while this copy uses '.', so "1,5" with
    // decimal ',' parses as 1.5.
    std::string plain = taken;
    for (char& ch : plain)
      if (ch == settings_.decimal) ch = '.';
    // A long double holds "1e400", so that value fails the range test below instead of becoming an
    // infinity.
    long double value = 0;
    auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // "1e" is consumed whole, but from_chars stops before the 'e', so the end test raises
    // NotFloat.
    if (ec != std::errc() || end != plain.data() + plain.size() ||
        std::fabs(value) > static_cast<long double>(std::numeric_limits<double>::max()))
      throw Error(format(Common::NotFloat, taken));
    emit(Op::PushDouble);
    emitDouble(static_cast<double>(value));
  }

  void wordOrName() {
    for (const Word& w : kConstants)
      if (matchWord(w.text)) return emit(w.op);
    for (const Word& w : kFunctions) {
      if (matchWord(w.text)) {
        // The argument is a single operand, not a whole expression: sin(x+1) needs its brackets.
        operand();
        return emit(w.op);
      }
    }
    for (const Word& w : kTwoOperandFunctions) {
      if (matchWord(w.text)) {
        skipBlanks();
        if (*pos_ != '(') fail(text(Msg::ExpectedOpeningBracket));
        ++pos_;
        operand();
        skipBlanks();
        // The NUL test keeps a NUL list character from matching the end of the text.
        if (!*pos_ || *pos_ != settings_.list) fail(text(Msg::ExpectedComma));
        ++pos_;
        operand();
        skipBlanks();
        if (*pos_ != ')') fail(text(Msg::MismatchedBrackets));
        ++pos_;
        return emit(w.op);
      }
    }
    for (const char* reserved : kReserved)
      if (matchWord(reserved)) break;  // consumed; the user-name rule decides what follows
    userCall();
  }

  void userCall() {
    const std::string name = readName(text(Msg::MismatchedBrackets), text(Msg::Unrecognised));
    const int count = argumentList(settings_.list, text(Msg::MismatchedBrackets));
    // The count is tested only after every argument has been compiled.
    if (count > kMaxUserArguments) fail(text(Msg::TooManyParameters));
    int32_t checkData = 0;
    // A missing check function and a refused name both give Unrecognised.
    if (!check_ || !check_(name, static_cast<int16_t>(count), checkData)) fail(text(Msg::Unrecognised));
    emit(Op::UserCall);
    // A user call's code is the count byte, a byte holding 1, then the 4 bytes of check data; the
    // engine reads these 6 bytes in this order.
    code_ += static_cast<char>(count);
    code_ += static_cast<char>(1);
    emitInt32(checkData);
  }

  // These are held as references, so a Compiler must not outlive the settings, check function or
  // string it was given.
  const NumberSettings& settings_;
  const CheckName& check_;
  std::string& code_;
};

}  // namespace

bool isLanguageWord(const std::string& name) {
  std::string lower = name;
  // Lowercased, so "PI" and "Sin" count as language words too.
  for (char& c : lower) c = ascii::toLower(c);
  const auto named = [&](const auto& words) {
    return std::any_of(std::begin(words), std::end(words), [&](const Word& w) { return lower == w.text; });
  };
  return named(kConstants) || named(kFunctions) || named(kTwoOperandFunctions);
}

void compileExpression(const std::string& equation, const NumberSettings& settings, const CheckName& check,
                       CompiledCode& out) {
  out.code.clear();
  out.unused.clear();
  out.ok = false;
  if (equation.empty()) {
    // The end opcode is added even here, so the code ends with it before the error is raised.
    out.code += static_cast<char>(Op::End);
    throw Error(text(Msg::NothingToDo));
  }
  Compiler compiler(equation.c_str(), settings, check, out.code);
  compileThenFinish([&] { compiler.run(); },
                    [&] {
                      out.code += static_cast<char>(Op::End);
                      out.unused = text::trim(compiler.position());
                    });
  // Reached only when neither step raised an error.
  out.ok = true;
}

}  // namespace pendrel::arith
