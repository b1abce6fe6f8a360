/*
 * Tests `compileExpression` from the outside. They check the bytes it emits, the order in which it
 * asks the name callback, and the unparsed tail it reports in `unused`. They also check its error
 * messages with their position window, its locale separators and its nesting limit. `compileOk`
 * and `compileError` wrap the call; `Recorder` stands in for a host that accepts every user name.
 */
#include "arith/compiler.h"

#include <gtest/gtest.h>

#include <cstring>

#include "arith/opcodes.h"
#include "base/errors.h"

using namespace pendrel;
using namespace pendrel::arith;

namespace {

// Accepts every name, hands out check data 100, 101, ... and records what it was asked.
struct Recorder {
  // One entry per callback call, in call order: the name and the argument count.
  std::vector<std::pair<std::string, int>> asked;
  CheckName check() {
    return [this](const std::string& name, int16_t count, int32_t& data) {
      asked.emplace_back(name, count);
      // The size is taken after the push, so the first name gets 100 and the second 101; the
      // expected byte codes below rely on this.
      data = 99 + static_cast<int32_t>(asked.size());
      return true;
    };
  }
};

// Each int becomes one char, so 0xFF is stored as the single byte 255.
std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out += static_cast<char>(b);
  return out;
}
// The double's own 8 bytes in machine order, the form a constant takes after opcode 2.
std::string dbl(double v) {
  std::string out(8, '\0');
  std::memcpy(out.data(), &v, 8);
  return out;
}

// Without a callback no user name is accepted; `ok` is not checked here.
CompiledCode compileOk(const std::string& text, const CheckName& check = {}, NumberSettings s = {}) {
  CompiledCode out;
  compileExpression(text, s, check, out);
  return out;
}

// The error message of a failing compilation.
std::string compileError(const std::string& text, const CheckName& check = {}, NumberSettings s = {}) {
  // A failed compilation must still leave `ok` false and end the code with the end instruction 0.
  CompiledCode out;
  try {
    compileExpression(text, s, check, out);
  } catch (const Error& e) {
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.code.back(), '\0') << "the end instruction follows also a failed compilation";
    return e.what();
  }
  ADD_FAILURE() << "'" << text << "' compiled";
  return {};
}

// The two marker bytes bracket the character at the error; an error at the end has only the first
// one.
const std::string kAt = "\rAt or before \xBB\xAB in ";

}  // namespace

TEST(Compiler, EmitsTheContractedByteCode) {
  // Constants are not folded: each is opcode 2 plus its double, then 30 for addition and 0 to end.
  EXPECT_EQ(compileOk("2+3").code, "\x02" + dbl(2) + "\x02" + dbl(3) + bytes({30, 0}));
  // Hex and character literals become opcode 1 with a 4-byte little-endian integer: $ff is 255, 0,
  // 0, 0.
  EXPECT_EQ(compileOk("$ff").code, bytes({1, 0xFF, 0, 0, 0, 0}));
  EXPECT_EQ(compileOk("'A'").code, bytes({1, 65, 0, 0, 0, 0}));
  EXPECT_EQ(compileOk("-pi").code, bytes({3, 5, 0}));
  EXPECT_EQ(compileOk("#e").code, bytes({4, 20, 0}));
  // A user name is opcode 44, the argument count, a byte 1 and the 4-byte data from the callback
  // (100).
  EXPECT_EQ(compileOk("sin x", Recorder().check()).code, bytes({44, 0, 1, 100, 0, 0, 0, 7, 0}));
  EXPECT_EQ(compileOk("where(pi, e)").code, bytes({3, 4, 43, 0}));
  EXPECT_EQ(compileOk("atan2(pi, e)").code, bytes({3, 4, 24, 0}));
  Recorder r;
  EXPECT_EQ(compileOk("f(pi, e)", r.check()).code, bytes({3, 4, 44, 2, 1, 100, 0, 0, 0, 0}));
  const std::pair<std::string, int> ops[] = {
      {"pi&e", 38}, {"pi|e", 39}, {"pi<e", 32},  {"pi>e", 33},  {"pi<=e", 34}, {"pi=<e", 34}, {"pi>=e", 35},
      {"pi=>e", 35}, {"pi=e", 36}, {"pi==e", 36}, {"pi!=e", 37}, {"pi<>e", 37}, {"pi><e", 37}, {"pi=!e", 37},
      {"pi+e", 30}, {"pi-e", 31}, {"pi*e", 27},  {"pi/e", 28},  {"pi%e", 29},  {"pi MOD e", 29}, {"pi^e", 25},
      {"pi#e", 26},
  };
  // Each binary operator follows its operands pi (3) and e (4); spellings such as <>, >< and =!
  // share one opcode.
  for (const auto& [text, op] : ops) EXPECT_EQ(compileOk(text).code, bytes({3, 4, op, 0})) << text;
  const std::pair<std::string, int> functions[] = {
      {"abs", 6},  {"sin", 7},   {"cos", 8},   {"tan", 9},   {"ln", 10},    {"sqrt", 11},  {"log", 12},
      {"sinh", 13}, {"cosh", 14}, {"tanh", 15}, {"asin", 16}, {"acos", 17},  {"atan", 18},  {"exp", 19},
      {"acosh", 21}, {"asinh", 22}, {"atanh", 23}, {"ABS", 6},
  };
  // Function words match without regard to case, as ABS shows.
  for (const auto& [word, op] : functions) EXPECT_EQ(compileOk(word + "(pi)").code, bytes({3, op, 0})) << word;
}

TEST(Compiler, ChecksNamesInTextOrderArgumentsFirst) {
  Recorder r;
  // Arguments are checked before their function, a bracketed name keeps its space, and ten
  // arguments are accepted.
  compileOk("f(g(1), x) + [gas flow] + k(1,2,3,4,5,6,7,8,9,10)", r.check());
  std::vector<std::pair<std::string, int>> expected = {{"g", 1}, {"x", 0}, {"f", 2}, {"gas flow", 0}, {"k", 10}};
  EXPECT_EQ(r.asked, expected);
}

TEST(Compiler, UnusedText) {
  const std::pair<std::string, std::string> cases[] = {
      {"2+3 apples", "apples"}, {"5mod3", "mod3"}, {"2\r\n+3", "+3"}, {"x1", "1"},
      {"1.5 ", ""},             {"sinx", ""},      {"2 {never closed", ""}, {"2 ) ", ")"},
  };
  Recorder r;
  // Parsing stops where the text no longer continues the expression; an unclosed brace comment or
  // an accepted name such as sinx uses the rest up.
  for (const auto& [text, unused] : cases) EXPECT_EQ(compileOk(text, r.check()).unused, unused) << text;
}

// At the end of the text the marked character is NUL, which ends the message as the error
// record carries it.
TEST(Compiler, ErrorsCarryThePositionDecoration) {
  Recorder r;
  const std::pair<std::string, std::string> cases[] = {
      {"2+", "[AR004] Unrecognised expression/term." + kAt + "2+\xBB"},
      {"   ", "[AR004] Unrecognised expression/term." + kAt + "   \xBB"},
      {"2*(", "[AR007] Nothing to do." + kAt + "2*(\xBB"},
      {"(1", "[AR002] Mismatched brackets." + kAt + "(1\xBB"},
      {"'a", "[AR003] Closing character quote not found." + kAt + "'a\xBB"},
      {"$g", "[AR005] Could not decode hexadecimal number." + kAt + "$\xBBg\xAB"},
      {"atan2 1", "[AR009] Expected an opening bracket." + kAt + "atan2 \xBB" "1\xAB"},
      {"where(1+1,1)", "[AR010] Expected a comma." + kAt + "where(1\xBB+\xAB" "1,1)"},
      {"deriv(x)", "[AR004] Unrecognised expression/term." + kAt + "deriv\xBB(\xAB" "x)"},
      {"[gas", "[AR002] Mismatched brackets." + kAt + "[gas\xBB"},
      {"f()", "[AR004] Unrecognised expression/term." + kAt + "f(\xBB)\xAB"},
      {"f(1,2,3,4,5,6,7,8,9,10,11)", "[AR008] Too many parameters to user function." + kAt +
                                         "3,4,5,6,7,8,9,10,11)\xBB"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(compileError(text, r.check()), message) << text;
  // Empty text and the number conversion errors below carry no position decoration.
  EXPECT_EQ(compileError(""), "[AR007] Nothing to do.");
  EXPECT_EQ(compileError("x"), "[AR004] Unrecognised expression/term." + kAt + "x\xBB")
      << "no callback: no user names";
  EXPECT_EQ(compileError("$100000000"), "'$100000000' is not a valid integer value");
  EXPECT_EQ(compileError("2e"), "'2e' is not a valid floating point value");
  EXPECT_EQ(compileError("1e999"), "'1e999' is not a valid floating point value");
}

TEST(Compiler, PositionWindowsHoldTwentyCharactersEachSide) {
  // The '@' sits at index 30, so the window cuts 8 spaces on the left and 9 x's on the right.
  std::string text = "1+" + std::string(28, ' ') + "@" + std::string(29, 'x');  // error at position 30
  ASSERT_EQ(text.size(), 60u);
  std::string message = compileError(text);
  EXPECT_EQ(message, "[AR004] Unrecognised expression/term." + kAt + std::string(20, ' ') + "\xBB@\xAB" +
                         std::string(20, 'x'));
}

TEST(Compiler, LocaleSeparators) {
  // Comma as decimal mark and semicolon as list separator.
  NumberSettings german{',', ';'};
  EXPECT_EQ(compileOk("1,5", {}, german).code, "\x02" + dbl(1.5) + bytes({0}));
  EXPECT_EQ(compileOk("atan2(1;2)", {}, german).code.back(), '\0');
  CompiledCode c = compileOk("1.5", {}, german);
  // With a comma decimal mark, "1.5" stops at the point.
  EXPECT_EQ(c.unused, ".5");
  EXPECT_EQ(compileError(".5", {}, german),
            "[AR006] Could not decode number." + kAt + "\xBB.\xAB" "5");
  // A number may start with the decimal mark.
  EXPECT_EQ(compileOk(",5", {}, german).code, "\x02" + dbl(0.5) + bytes({0}));
}

TEST(Compiler, DeepNestingFailsInsteadOfOverflowingTheStack) {
  // A million opening brackets, prefix signs or random operators must end in AR011, not a stack
  // overflow.
  for (char c : {'(', '-', '#', '+'}) {
    std::string text(1000000, c);
    std::string message = compileError(text);
    EXPECT_EQ(message.rfind("[AR011] Expression nested too deeply.", 0), 0u) << c;
  }
  // 63 levels stay under the limit.
  std::string nested = std::string(63, '(') + "1" + std::string(63, ')');
  EXPECT_TRUE(compileOk(nested).ok) << "nesting a real expression could need is fine";
}
