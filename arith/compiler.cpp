#include "arith/compiler.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "arith/messages.h"
#include "arith/opcodes.h"
#include "frame/errors.h"

namespace pendrel::arith {
namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string withText(const char* pattern, const std::string& text) {
  std::string out = pattern;
  out.replace(out.find("%s"), 2, text);
  return out;
}

// Removes leading and trailing characters of code 32 or below.
std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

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
constexpr Word kTwoOperandFunctions[] = {{"atan2", Op::Atan2}, {"where", Op::Where}};
constexpr Word kConstants[] = {{"pi", Op::Pi}, {"e", Op::E}};
constexpr const char* kReserved[] = {"deriv", "into", "intc"};

class Compiler {
 public:
  Compiler(const char* text, const NumberSettings& settings, const CheckName& check, std::string& code)
      : start_(text), pos_(text), settings_(settings), check_(check), code_(code) {}

  void run() { expression(); }
  const char* position() const { return pos_; }

 private:
  // ---- Errors ------------------------------------------------------------------------------
  [[noreturn]] void fail(const char* message) const {
    const std::size_t before = std::min<std::size_t>(20, static_cast<std::size_t>(pos_ - start_));
    std::string text = message;
    text += msg::kPositionPrefix;
    text.append(pos_ - before, before);
    text += '\xBB';
    text += *pos_;  // NUL at the end of the text
    text += '\xAB';
    if (*pos_) text.append(pos_ + 1, strnlen(pos_ + 1, 20));
    throw Error(text);
  }

  // ---- Scanning ----------------------------------------------------------------------------
  void skipBlanks() {
    for (;;) {
      if (isBlank(*pos_)) {
        ++pos_;
      } else if (*pos_ == '{') {
        while (*pos_ && *pos_ != '}') ++pos_;
        if (*pos_) ++pos_;
      } else {
        return;
      }
    }
  }

  // True (and consumed) when the text here is the word, in any letter case, not followed by
  // a letter or digit.
  bool matchWord(const char* word) {
    std::size_t n = std::strlen(word);
    for (std::size_t i = 0; i < n; ++i) {
      char c = pos_[i];
      if (!c || (c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != word[i]) return false;
    }
    if (isAsciiLetter(pos_[n]) || isDigit(pos_[n])) return false;
    pos_ += n;
    return true;
  }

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

  // ---- Levels ------------------------------------------------------------------------------
  struct Depth {
    explicit Depth(Compiler& c) : c_(c) {
      if (++c_.depth_ > kMaxNesting) c_.fail(msg::kNestedTooDeeply);
    }
    ~Depth() { --c_.depth_; }
    Compiler& c_;
  };

  void expression() {
    if (!*pos_) fail(msg::kNothingToDo);
    comparison();
    for (;;) {
      skipBlanks();
      Op op;
      if (*pos_ == '&') op = Op::And;
      else if (*pos_ == '|') op = Op::Or;
      else return;
      ++pos_;
      comparison();
      emit(op);
    }
  }

  void comparison() {
    sum();
    for (;;) {
      skipBlanks();
      const char c = pos_[0], n = c ? pos_[1] : '\0';
      Op op;
      int length = 1;
      switch (c) {
        case '<':
          if (n == '=') op = Op::LessEqual, length = 2;
          else if (n == '>') op = Op::NotEqual, length = 2;
          else op = Op::Less;
          break;
        case '>':
          if (n == '=') op = Op::GreaterEqual, length = 2;
          else if (n == '<') op = Op::NotEqual, length = 2;
          else op = Op::Greater;
          break;
        case '=':
          if (n == '<') op = Op::LessEqual, length = 2;
          else if (n == '>') op = Op::GreaterEqual, length = 2;
          else if (n == '=') op = Op::Equal, length = 2;
          else if (n == '!') op = Op::NotEqual, length = 2;
          else op = Op::Equal;
          break;
        case '!':
          if (n != '=') return;
          op = Op::NotEqual, length = 2;
          break;
        default:
          return;
      }
      pos_ += length;
      sum();
      emit(op);
    }
  }

  void sum() {
    term();
    for (;;) {
      skipBlanks();
      Op op;
      if (*pos_ == '+') op = Op::Add;
      else if (*pos_ == '-') op = Op::Subtract;
      else return;
      ++pos_;
      term();
      emit(op);
    }
  }

  void term() {
    power();
    for (;;) {
      skipBlanks();
      Op op;
      if (*pos_ == '*') op = Op::Multiply, ++pos_;
      else if (*pos_ == '/') op = Op::Divide, ++pos_;
      else if (*pos_ == '%') op = Op::Modulus, ++pos_;
      else if (matchWord("mod")) op = Op::Modulus;
      else return;
      power();
      emit(op);
    }
  }

  void power() {
    operand();
    for (;;) {
      skipBlanks();
      Op op;
      if (*pos_ == '^') op = Op::Power;
      else if (*pos_ == '#') op = Op::Dice;
      else return;
      ++pos_;
      operand();
      emit(op);
    }
  }

  void operand() {
    Depth depth(*this);
    skipBlanks();
    char c = *pos_;
    if (c && c == settings_.decimal) c = '.';
    switch (c) {
      case '#':
        ++pos_;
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
        if (*pos_ != ')') fail(msg::kMismatchedBrackets);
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
    fail(msg::kUnrecognised);
  }

  // ---- Operands ----------------------------------------------------------------------------
  void hexNumber() {
    const char* begin = pos_++;
    if (hexValue(*pos_) < 0) fail(msg::kBadHex);
    uint64_t value = 0;
    bool tooLarge = false;
    while (hexValue(*pos_) >= 0) {
      value = value * 16 + static_cast<uint64_t>(hexValue(*pos_++));
      if (value > 0xFFFFFFFFu) tooLarge = true, value = 0xFFFFFFFFu + 1;
    }
    if (tooLarge) throw Error(withText(msg::kNotInteger, std::string(begin, pos_)));
    emit(Op::PushInteger);
    emitInt32(static_cast<int32_t>(static_cast<uint32_t>(value)));
  }

  void quotedCharacter() {
    ++pos_;
    const auto value = static_cast<unsigned char>(*pos_);
    if (*pos_) ++pos_;
    if (*pos_ != '\'') fail(msg::kClosingQuote);
    ++pos_;
    emit(Op::PushInteger);
    emitInt32(value);
  }

  void decimalNumber() {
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
    if (pos_ == begin) fail(msg::kBadNumber);
    const std::string taken(begin, pos_);
    std::string plain = taken;
    for (char& ch : plain)
      if (ch == settings_.decimal) ch = '.';
    long double value = 0;
    auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (ec != std::errc() || end != plain.data() + plain.size() ||
        std::fabs(value) > static_cast<long double>(std::numeric_limits<double>::max()))
      throw Error(withText(msg::kNotFloat, taken));
    emit(Op::PushDouble);
    emitDouble(static_cast<double>(value));
  }

  void wordOrName() {
    for (const Word& w : kConstants)
      if (matchWord(w.text)) return emit(w.op);
    for (const Word& w : kFunctions) {
      if (matchWord(w.text)) {
        operand();
        return emit(w.op);
      }
    }
    for (const Word& w : kTwoOperandFunctions) {
      if (matchWord(w.text)) {
        skipBlanks();
        if (*pos_ != '(') fail(msg::kExpectedOpeningBracket);
        ++pos_;
        operand();
        skipBlanks();
        if (!*pos_ || *pos_ != settings_.list) fail(msg::kExpectedComma);
        ++pos_;
        operand();
        skipBlanks();
        if (*pos_ != ')') fail(msg::kMismatchedBrackets);
        ++pos_;
        return emit(w.op);
      }
    }
    for (const char* reserved : kReserved)
      if (matchWord(reserved)) break;  // consumed; the user-name rule decides what follows
    userCall();
  }

  void userCall() {
    std::string name;
    if (*pos_ == '[') {
      const char* close = std::strchr(pos_ + 1, ']');
      if (!close) {
        pos_ += std::strlen(pos_);
        fail(msg::kMismatchedBrackets);
      }
      name.assign(pos_ + 1, close);
      pos_ = close + 1;
    } else {
      const char* begin = pos_;
      while (isAsciiLetter(*pos_)) ++pos_;
      name.assign(begin, pos_);
    }
    if (name.empty()) fail(msg::kUnrecognised);

    skipBlanks();
    int count = 0;
    if (*pos_ == '(') {
      ++pos_;
      for (;;) {
        expression();
        skipBlanks();
        ++count;
        if (*pos_ && *pos_ == settings_.list) {
          ++pos_;
        } else if (*pos_ == ')') {
          ++pos_;
          break;
        } else {
          fail(msg::kMismatchedBrackets);
        }
      }
    }
    if (count > kMaxUserArguments) fail(msg::kTooManyParameters);
    int32_t checkData = 0;
    if (!check_ || !check_(name, static_cast<int16_t>(count), checkData)) fail(msg::kUnrecognised);
    emit(Op::UserCall);
    code_ += static_cast<char>(count);
    code_ += static_cast<char>(1);
    emitInt32(checkData);
  }

  const char* start_;
  const char* pos_;
  const NumberSettings& settings_;
  const CheckName& check_;
  std::string& code_;
  int depth_ = 0;
};

}  // namespace

void compileExpression(const std::string& equation, const NumberSettings& settings, const CheckName& check,
                       CompiledCode& out) {
  out.code.clear();
  out.unused.clear();
  out.ok = false;
  if (equation.empty()) {
    out.code += static_cast<char>(Op::End);
    throw Error(msg::kNothingToDo);
  }
  Compiler compiler(equation.c_str(), settings, check, out.code);
  auto finish = [&] {
    out.code += static_cast<char>(Op::End);
    out.unused = trim(compiler.position());
  };
  try {
    compiler.run();
  } catch (...) {
    finish();
    throw;
  }
  finish();
  out.ok = true;
}

}  // namespace pendrel::arith
