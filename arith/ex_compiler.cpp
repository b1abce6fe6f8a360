/*
 * Compiles an extended equation text into a flat list of variants by recursive descent: opcodes
 * are one-byte cells, a Push opcode is followed by its value, and a HostCall is followed by its
 * argument count and the check data the host returned. ExCompiler supplies primaries, operator
 * codes and the empty-text message to the shared OperatorLevels parser, which drives the binary
 * operators. compileExtended resets the output, runs the compiler, then appends End and keeps the
 * trimmed text that was left unread. The output is marked ok only after all of this has returned
 * without throwing.
 */
#include "arith/ex_compiler.h"

#include <charconv>

#include "arith/ex_opcodes.h"
#include "arith/messages.h"
#include "arith/operator_levels.h"
#include "pendrel/text.h"

namespace pendrel::arith {
namespace {

struct Keyword {
  const char* word;
  int arguments;  // 0 for a constant
  ExOp op;
};

// Tried in this order within each initial letter.
constexpr Keyword kKeywords[] = {
    {"asin", 1, ExOp::Asin},   {"acos", 1, ExOp::Acos},     {"atan", 1, ExOp::Atan},   {"asinh", 1, ExOp::Asinh},
    {"acosh", 1, ExOp::Acosh}, {"atanh", 1, ExOp::Atanh},   {"atan2", 2, ExOp::Atan2}, {"abs", 1, ExOp::Abs},
    {"cos", 1, ExOp::Cos},     {"cosh", 1, ExOp::Cosh},     {"date", 1, ExOp::DateTime}, {"exp", 1, ExOp::Exp},
    {"e", 0, ExOp::E},         {"format", 2, ExOp::Format}, {"left", 2, ExOp::Left},   {"ln", 1, ExOp::Ln},
    {"log", 1, ExOp::Log},     {"mid", 3, ExOp::Mid},       {"pi", 0, ExOp::Pi},       {"right", 2, ExOp::Right},
    {"sin", 1, ExOp::Sin},     {"sinh", 1, ExOp::Sinh},     {"sqrt", 1, ExOp::Sqrt},   {"tan", 1, ExOp::Tan},
    {"tanh", 1, ExOp::Tanh},   {"time", 1, ExOp::DateTime}, {"trim", 1, ExOp::Trim},   {"where", 2, ExOp::Where},
};
constexpr const char* kReserved[] = {"deriv", "into", "intc"};

// Opcodes are stored as unsigned byte variants, so a reader of the code tells an opcode from an
// operand only by its position after the previous opcode.
Variant opcodeCell(ExOp op) {
  Variant v;
  v.vt = VT_UI1;
  v.bVal = static_cast<uint8_t>(op);
  return v;
}

class ExCompiler : public OperatorLevels<ExCompiler> {
 public:
  ExCompiler(const char* text, IArithmeticExCallback* callback, const VARIANT& callbackData, ExCode& code)
      : OperatorLevels(text), callback_(callback), callbackData_(callbackData), code_(code) {}

  void run() { expression(); }

 private:
  void emit(ExOp op) { code_.push_back(opcodeCell(op)); }
  void emitPush(Variant value) {
    emit(ExOp::Push);
    code_.push_back(std::move(value));
  }

  // ---- What the shared operator levels need ------------------------------------------
  friend class OperatorLevels<ExCompiler>;
  static const char* nothingToDo() { return text(ExMsg::NothingToDo); }
  void operand() { primary(); }
  void emitOperator(Operator op) {
    // Indexed by the Operator value, so the 15 entries must stay in the same order as that
    // enumeration.
    static constexpr ExOp kCodes[] = {  // ORDER Operator
        ExOp::And,      ExOp::Or,       ExOp::Less,     ExOp::Greater,   ExOp::LessEqual,
        ExOp::GreaterEqual, ExOp::Equal, ExOp::NotEqual, ExOp::Add,      ExOp::Subtract,
        ExOp::Multiply, ExOp::Divide,   ExOp::Modulus,  ExOp::Power,     ExOp::Dice};
    emit(kCodes[static_cast<int>(op)]);
  }

  void primary() {
    Depth depth(*this, text(ExMsg::NestedTooDeeply));
    skipBlanks();
    const char c = *pos_;
    if (c == '"' || c == '\'') return textLiteral(c);
    if (c == '$') return hexNumber();
    if (isDigit(c) || c == '.') return number();
    switch (c) {
      case '(':
        ++pos_;
        expression();
        skipBlanks();
        if (*pos_ != ')') fail(text(ExMsg::MismatchedBrackets));
        ++pos_;
        return;
      case '+':
        ++pos_;
        return primary();
      // The negation covers only the following primary: -2^2 emits Push 2, Negate before the power
      // is read, so it evaluates as (-2)^2.
      case '-':
        ++pos_;
        primary();
        return emit(ExOp::Negate);
      case '#':
        ++pos_;
        primary();
        return emit(ExOp::Random);
      default:
        break;
    }
    if (isAsciiLetter(c)) {
      for (const Keyword& k : kKeywords) {
        if (!matchWord(k.word)) continue;
        if (k.arguments == 0) return emit(k.op);
        // A one-argument function takes a single primary without needing brackets, so sin 2+1
        // compiles as sin(2) plus 1.
        if (k.arguments == 1) {
          primary();
          return emit(k.op);
        }
        return fixedArguments(k.arguments, k.op);
      }
      // A reserved word is consumed here, and hostName then reads the name that follows it.
      for (const char* reserved : kReserved)
        if (matchWord(reserved)) break;  // consumed; never passed to the host
    }
    hostName();
  }

  // The operands that hold variants are read outside primary(), which recurses: its frame is
  // paid once per level of nesting.
  [[gnu::noinline]] void hexNumber() {
    Variant v;
    v.vt = VT_I4;
    v.lVal = hexLiteral(text(ExMsg::BadHex));
    emitPush(std::move(v));
  }

  [[gnu::noinline]] void textLiteral(char quote) {
    const char* close = std::strchr(pos_ + 1, quote);
    // There are no escapes: the literal ends at the next matching quote. When there is none, the
    // position moves to the end of the text before failing.
    if (!close) {
      pos_ += std::strlen(pos_);
      fail(text(ExMsg::ClosingQuote));
    }
    std::string value(pos_ + 1, close);
    pos_ = close + 1;
    Variant v;
    v.vt = VT_BSTR;
    v.bstrVal = text::bstrFromAnsi(value);
    emitPush(std::move(v));
  }

  [[gnu::noinline]] void number() {
    const char* begin = pos_;
    while (isDigit(*pos_)) ++pos_;
    if (*pos_ == '.') {
      ++pos_;
      while (isDigit(*pos_)) ++pos_;
    }
    if (*pos_ == 'E' || *pos_ == 'e') {
      ++pos_;
      if (*pos_ == '+' || *pos_ == '-') ++pos_;
      while (isDigit(*pos_)) ++pos_;
    }
    if (pos_ == begin) fail(text(ExMsg::BadNumber));
    double value = 0;
    auto [end, ec] = std::from_chars(begin, pos_, value);
    // A scan that ends in a bare exponent such as 1e makes from_chars stop early, and a value out
    // of range sets ec; both raise NotFloat with the scanned text.
    if (ec != std::errc() || end != pos_)
      throw Error(format(Common::NotFloat, std::string_view(begin, static_cast<std::size_t>(pos_ - begin))));
    Variant v;
    v.vt = VT_R8;
    v.dblVal = value;
    emitPush(std::move(v));
  }

  // "(" primary { "," primary } ")" with exactly `count` arguments.
  void fixedArguments(int count, ExOp op) {
    skipBlanks();
    // Each argument is a single primary, so atan2(1+2,3) fails with ExpectedComma at the plus
    // sign; a sum must be bracketed, as in atan2((1+2),3).
    for (int i = 0; i < count; ++i) {
      if (*pos_ != (i == 0 ? '(' : ',')) fail(i == 0 ? text(ExMsg::ExpectedOpeningBracket) : text(ExMsg::ExpectedComma));
      ++pos_;
      primary();
      skipBlanks();
    }
    if (*pos_ != ')') fail(text(ExMsg::MismatchedBrackets));
    ++pos_;
    emit(op);
  }

  void hostName() {
    const std::string name = readName(text(ExMsg::MismatchedBrackets), text(ExMsg::Unrecognised));
    const int count = argumentList(',', text(ExMsg::MismatchedBrackets));
    // The count is stored as a 16-bit integer, so 32767 is the largest count that fits.
    if (count > 0x7FFF) fail(text(ExMsg::TooManyArguments));
    if (!callback_) fail(text(ExMsg::Unrecognised));
    checkHostName(name, count);
  }

  [[gnu::noinline]] void checkHostName(const std::string& name, int count) {
    Bstr wide(text::fromAnsi(name));
    Variant checkData;
    VARIANT_BOOL accepted = VARIANT_FALSE;
    // The host decides whether the name is accepted and may fill checkData, which is stored after
    // the count for use when the call is evaluated.
    checkStatus(callback_->Check(callbackData_, wide.get(), static_cast<SHORT>(count), &checkData, &accepted));
    if (!accepted) fail(text(ExMsg::Unrecognised));
    emit(ExOp::HostCall);
    Variant n;
    n.vt = VT_I2;
    n.iVal = static_cast<SHORT>(count);
    code_.push_back(std::move(n));
    code_.push_back(std::move(checkData));
  }

  IArithmeticExCallback* callback_;
  const VARIANT& callbackData_;
  ExCode& code_;
};

}  // namespace

void compileExtended(const std::string& equation, IArithmeticExCallback* callback, const VARIANT& callbackData,
                     ExCompiled& out) {
  // The output is cleared first, so when compilation throws, ok stays false.
  out.code.clear();
  out.unused.clear();
  out.ok = false;
  // The empty text is rejected here, before any parsing starts.
  if (equation.empty()) throw Error(text(ExMsg::NothingToDo));
  ExCompiler compiler(equation.c_str(), callback, callbackData, out.code);
  compileThenFinish([&] { compiler.run(); },
                    [&] {
                      // End is appended after the expression, and the remaining text is kept in
                      // unused.
                      out.code.push_back(opcodeCell(ExOp::End));
                      out.unused = text::trim(compiler.position());
                    });
  out.ok = true;
}

}  // namespace pendrel::arith
