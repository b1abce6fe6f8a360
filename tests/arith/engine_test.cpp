#include "arith/engine.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <tuple>
#include <fpu_control.h>

#include "arith/compiler.h"
#include "arith/native_code.h"
#include "arith/random.h"
#include "base/errors.h"
#include "harness/host_fp_flags.h"
#include "pendrel/com_util.h"
#include "pendrel/number_text.h"

using namespace pendrel;
using namespace pendrel::arith;

namespace {

CheckName acceptAll() {
  return [](const std::string&, int16_t, int32_t& data) {
    data = 7;
    return true;
  };
}

double eval(const std::string& text, const Callbacks& callbacks = {}) {
  CompiledCode c;
  compileExpression(text, {}, acceptAll(), c);
  return evaluate(c.code, callbacks);
}

std::string evalError(const std::string& text, const Callbacks& callbacks = {}) {
  try {
    eval(text, callbacks);
  } catch (const Error& e) {
    return e.what();
  }
  ADD_FAILURE() << "'" << text << "' evaluated";
  return {};
}

// 1 + (1 + (1 + ...)) with n ones: n values pending at the innermost point.
std::string nestedSum(int n) {
  std::string s;
  for (int i = 1; i < n; ++i) s += "1+(";
  s += "1";
  s += std::string(static_cast<std::size_t>(n - 1), ')');
  return s;
}

}  // namespace

TEST(Engine, Values) {
  const double pi = 3.14159265358979323846;
  const std::pair<std::string, double> cases[] = {
      {"2+3 apples", 5},      {"-2^2", 4},          {"2^3^2", 64},         {"1<2<3", 1},        {"0^2", 1},
      {"0^0", 1},             {"2^0.5", std::sqrt(2.0)}, {"2^-2", 0.25},   {"2^-1", 0.5},       {"-7 mod 3", -1},
      {"7.5 mod 2", 1.5},     {"7.5 % -2", 1.5},    {"where(5, 2)", 5},    {"atan2(1, 0)", pi / 2}, {"atan2(0, -1)", pi},
      {"1<2", 1},             {"2=2.0", 1},         {"1&0", 0},            {"0|3", 1},          {"3>=3", 1},
      {"sin 2^2", std::pow(std::sin(2.0), 2)},      {"sqrt 2", std::sqrt(2.0)}, {"abs -3", 3}, {"ln e", 1},
      {"log 1000", 3},        {"sinh 0", 0},        {"cosh 0", 1},         {"tanh 1E-17", 0},   {"exp 0", 1},
      {"asin 1", pi / 2},     {"acos 1", 0},        {"atan 1", pi / 4},    {"acosh 1", 0},      {"asinh 0", 0},
      {"3#0", 0},             {"#0", 0},            {"#-5", 0},            {"'A'", 65},         {"$FFFFFFFF", -1},
      {"{radius} 2 {times} * 3", 6},                {"2*(3+4)", 14},       {"10/4", 2.5},       {"1-2-3", -4},
      {"1E3+1.5e-1", 1000.15},         {"1=1=1", 1},          {"1!=2", 1},         {"2 MOD 3", 2},
  };
  for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(eval(text), value) << text;
  EXPECT_TRUE(std::isinf(eval("atanh 1")));
  EXPECT_LT(eval("atanh(-1)"), 0);
}

TEST(Engine, ErrorsCarryTheStackDecoration) {
  const std::pair<std::string, std::string> cases[] = {
      {"1/0", "[AR000] Divide by zero.\rStack: 1"},
      {"7 mod 0", "[AR001] Modulus to base zero.\rStack: 7"},
      {"2.5 + 3*(1/0)", "[AR000] Divide by zero.\rStack: 1, 3, 2.5"},
      {"12345.678 + 1/0", "[AR000] Divide by zero.\rStack: 1, 1.235E4"},
      {"where(5, 0)", "[AR026] Where(...) clause is not true.\rStack: 5"},
      {"1+2+3+4+5+(1/0)", "[AR000] Divide by zero.\rStack: 1, 15"},
      {"1+(2+(3+(4+(5/0))))", "[AR000] Divide by zero.\rStack: 5, 4, 3, 2"},
      {"f(1,2)", "[AR024] No user functions available.\rStack: 2, 1"},
      {"x", "[AR024] No user functions available."},
      {nestedSum(21), "[AR022] Stack overflow.\rStack: 1, 1, 1, 1"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(evalError(text), message) << text;
  EXPECT_DOUBLE_EQ(eval(nestedSum(20)), 20);
}

TEST(Engine, MalformedCode) {
  try {
    evaluate(std::string("\x03\x28\x00", 3), {});
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "[AR025] Invalid compiled expression code 40 at offset 2.");
  }
  const std::pair<std::string, std::string> cases[] = {
      {std::string("\x03", 1), "[AR023] Error compiling expression.\rStack: 3.142"},  // no end
      {std::string("\x01\x02", 2), "[AR023] Error compiling expression."},            // truncated operand
      {std::string("\x00", 1), "[AR020] Stack is empty."},
      {std::string("\x03\x04\x00", 3), "[AR021] Stack is not empty.\rStack: 2.718, 3.142"},
      {std::string("\x1E\x00", 2), "[AR020] Stack is empty."},
      {std::string("\x2C\x02\x01\x00\x00\x00\x00\x00", 8), "[AR020] Stack is empty."},
  };
  for (const auto& [code, message] : cases) {
    try {
      evaluate(code, {});
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
}

TEST(Engine, RandomDrawsFollowTheSharedGenerator) {
  resetRandomSeed();
  EXPECT_EQ(eval("#6"), 1) << "the first draw of a fresh generator is 0";
  resetRandomSeed();
  std::vector<uint32_t> expected;
  for (int i = 0; i < 5; ++i) expected.push_back(randomBelow(6) + 1);
  resetRandomSeed();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(eval("#6"), expected[static_cast<std::size_t>(i)]);
  resetRandomSeed();
  EXPECT_EQ(eval("#0.4"), 1) << "Round(0.4) = 0 still draws once";
  EXPECT_EQ(randomBelow(1000), 0u + static_cast<uint32_t>((uint64_t(134775813u * 1u + 1u) * 1000u) >> 32));
  resetRandomSeed();
  double threeDice = eval("6#3");
  EXPECT_GE(threeDice, 3);
  EXPECT_LE(threeDice, 18);
  EXPECT_EQ(evalError("6#1e9"), "[AR027] Too many throws of the dice.");
}

TEST(Engine, FloatingPointFaultsWithoutTouchingTheHostFlags) {
  const std::pair<std::string, std::string> cases[] = {
      {"ln 0", "Floating point division by zero"},
      {"sqrt(-1)", "Invalid floating point operation"},
      {"ln(-1) < 1", "Invalid floating point operation"},
      {"exp 100000", "Floating point overflow"},
      {"1e300*1e300", "Floating point overflow"},
      {"ln 0 + 1/0", "Floating point division by zero"},  // the earlier fault wins
  };
  std::feclearexcept(FE_ALL_EXCEPT);
  std::feraiseexcept(FE_INEXACT);
  for (const auto& [text, message] : cases) EXPECT_EQ(evalError(text), message) << text;
  EXPECT_TRUE(std::fetestexcept(FE_INEXACT)) << "the host's flags are put back";
  EXPECT_FALSE(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW)) << "our faults do not leak";
  std::feclearexcept(FE_ALL_EXCEPT);
  std::feraiseexcept(FE_INVALID);
  EXPECT_DOUBLE_EQ(eval("1+1"), 2) << "a fault the host had before is not ours";
  EXPECT_TRUE(std::fetestexcept(FE_INVALID));
  std::feclearexcept(FE_ALL_EXCEPT);
}

namespace {

// Which fast form the tests of FastForms run: the interpreted one or, where the code has one,
// the native one.
bool gNative = false;

class FastForms : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { gNative = GetParam(); }
  void TearDown() override { gNative = false; }
};

// The value or the message, through the fast form (with the reference behind it) or the
// reference alone.
std::string outcome(const std::string& text, bool fast, const Callbacks& callbacks = {}) {
  try {
    CompiledCode c;
    compileExpression(text, {}, acceptAll(), c);
    FastCode form = translate(c.code);
    form.nativeAllowed = gNative;
    if (gNative) form.native = makeNative(form);
    const double v = fast ? evaluate(form, c.code, callbacks) : evaluate(c.code, callbacks);
    return formatGeneral(v, 15);
  } catch (const Error& e) {
    return e.what();
  }
}

// A value-callback host that answers every name with 2 and counts its calls.
class CountingHost final : public Implements<CountingHost, IArithmeticValueCallBack> {
 public:
  VARIANT_BOOL STDMETHODCALLTYPE Check(int32_t, BSTR, SHORT, int32_t*) override { return VARIANT_TRUE; }
  VARIANT_BOOL STDMETHODCALLTYPE Value(int32_t, int32_t, double* result) override {
    ++calls;
    *result = 2;
    return VARIANT_TRUE;
  }
  int calls = 0;
};

}  // namespace

// A trapping processor stops at the first step that faults, also inside one function's formula.
TEST_P(FastForms, TheFirstFaultWins) {
  const std::pair<std::string, std::string> cases[] = {
      {"tanh 20000", "Floating point overflow"},          // exp overflows before inf/inf
      {"acosh -1", "Floating point division by zero"},    // (x - 1)/(x + 1) before the root
      {"10^5000 + sqrt(-1)", "Floating point overflow"},
      {"sqrt(-1) + 10^5000", "Invalid floating point operation"},
      {"ln 0 + 1/0", "Floating point division by zero"},  // a fault before an error
      {"1e300^20 + ln(-1)", "Floating point overflow"},  // 1e300*1e300 fits the extended range
      {"asin 2 + exp 100000", "Invalid floating point operation"},
      {"cosh 20000 - 1", "Floating point overflow"},
      {"tanh 20000 + #6", "Floating point overflow"},  // no draw after the fault
  };
  for (const auto& [text, message] : cases) {
    resetRandomSeed();
    EXPECT_EQ(outcome(text, false), message) << text << " (reference)";
    const uint32_t nextAfterReference = randomBelow(1u << 31);
    resetRandomSeed();
    EXPECT_EQ(outcome(text, true), message) << text << " (fast)";
    EXPECT_EQ(randomBelow(1u << 31), nextAfterReference) << text << ": the fast run drew as often";
  }
}

namespace {

// Array and variant hosts whose f answers the sum of its arguments, counting their calls.
class SummingArrayHost final : public Implements<SummingArrayHost, IArithmeticArrayCallback> {
 public:
  VARIANT_BOOL STDMETHODCALLTYPE Check(int32_t, BSTR, SHORT, int32_t*) override { return VARIANT_TRUE; }
  VARIANT_BOOL STDMETHODCALLTYPE Value(int32_t, int32_t, int32_t count, intptr_t params, double* result) override {
    ++calls;
    const auto* p = reinterpret_cast<const double*>(params);
    *result = 0;
    for (int i = 0; i < count; ++i) *result += p[i];
    return VARIANT_TRUE;
  }
  int calls = 0;
};
class SummingVariantHost final : public Implements<SummingVariantHost, IArithmeticVariantCallBack> {
 public:
  VARIANT_BOOL STDMETHODCALLTYPE Check(int32_t, BSTR, SHORT, int32_t*) override { return VARIANT_TRUE; }
  VARIANT_BOOL STDMETHODCALLTYPE Value(int32_t, int32_t, int32_t count, VARIANT params, double* result) override {
    ++calls;
    const auto* p = static_cast<const double*>(params.parray->pvData);
    *result = 0;
    for (int i = 0; i < count; ++i) *result += p[i];
    return VARIANT_TRUE;
  }
  int calls = 0;
};

}  // namespace

// A user call's argument beyond the double range overflows as it is narrowed for the host: the
// evaluation stops there, before the call, as a trapping processor would.
TEST_P(FastForms, AnArgumentBeyondTheDoubleRangeIsTheFirstFault) {
  const std::tuple<std::string, std::string, int> cases[] = {
      {"f(2^2000)", "Floating point overflow", 0},
      {"f(2^2000)*0", "Floating point overflow", 0},
      {"f(1, 1e300*1e300) + sqrt(-1)", "Floating point overflow", 0},
      {"f(1) + f(2, 2^1024)", "Floating point overflow", 1},  // the call before it was made
      {"f(sqrt(-1), 2^2000)", "Invalid floating point operation", 0},  // the earlier step's fault
      {"f(2^1023)/2^1023", "1", 1},
  };
  auto arrayHost = makeObject<SummingArrayHost>();
  auto variantHost = makeObject<SummingVariantHost>();
  Callbacks array, variant;
  array.array = arrayHost.get();
  variant.variant = variantHost.get();
  for (const auto& [text, message, calls] : cases) {
    for (const bool fast : {false, true}) {
      const char* which = fast ? " (fast)" : " (reference)";
      arrayHost->calls = variantHost->calls = 0;
      std::feclearexcept(FE_ALL_EXCEPT);
      const std::string viaArray = outcome(text, fast, array);
      const std::string viaVariant = outcome(text, fast, variant);
      EXPECT_EQ(viaArray, message) << text << which;
      EXPECT_EQ(viaVariant, message) << text << which;
      EXPECT_EQ(arrayHost->calls, calls) << text << which;
      EXPECT_EQ(variantHost->calls, calls) << text << which;
      EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0) << text << which;
    }
  }
}

TEST_P(FastForms, TheFastFormMatchesTheReference) {
  const char* cases[] = {
      "2*3.5+4/2-1+2^3", "2*pi*x^2", "sin(x)+cos(x)*sqrt(x)+exp(-x)+abs(x)", "x mod 0.75 + -7 mod 3",
      "where(x, x > 1) + (1 < 2) + (x = 2) + (0 | x) & 1", "atan2(x, 1) + asin 0.5 + acos 0.5 + atanh 0.5",
      "1+(2+(3+(4+(5/0))))", "x + x*(1/0)", "where(5, x - 2)", "2.5 + 3*(x/0)", "$FF + 'A' + e",
      "1e308*10 + x", "x^0.5 + x^-2 + 0^x + (-8)^(1/3) + (x - 2)^2 + (x - 2)^3 + (x - 2)^-1",
      // constant operands on either side of + - * /, and a constant divided by zero
      "3 - x + 2*(x + 1) - (x - 0.5)/4 + 7/x - (1 + x)*3", "1 + 2 * (3 + x*(4 - x/5))", "3/(x - 2)", "x/0 + 1",
      "x + x*x - x/x - x",  // user calls taken into the operation that follows
      // draws of a count that is not positive take nothing from outside: the replay keeps its order
      "(x - 2)#6 + #(x - 2) + 6#3 + x/(x - 2)", "#(2 - x) + x + #6 + x/(x - 2)",
      "tanh x + sinh x + cosh x + acosh x + asinh x + log x",
  };
  for (const char* text : cases) {
    auto host = makeObject<CountingHost>();
    Callbacks callbacks;
    callbacks.value = host.get();
    resetRandomSeed();
    const std::string reference = outcome(text, false, callbacks);
    const int referenceCalls = host->calls;
    host->calls = 0;
    resetRandomSeed();
    EXPECT_EQ(outcome(text, true, callbacks), reference) << text;
    EXPECT_EQ(host->calls, referenceCalls) << text << ": the host is called as often as by the reference";
  }
}

TEST_P(FastForms, AFailingFastRunDoesNotCallTheHostOrDrawAgain) {
  auto host = makeObject<CountingHost>();
  Callbacks callbacks;
  callbacks.value = host.get();
  EXPECT_EQ(outcome("x + x*(1/0)", true, callbacks), "[AR000] Divide by zero.\rStack: 1, 2, 2");
  EXPECT_EQ(host->calls, 2);
  host->calls = 0;
  EXPECT_EQ(outcome("sqrt(-1) + x", true, callbacks), "Invalid floating point operation");
  EXPECT_EQ(host->calls, 0) << "the evaluation stops at the fault, before the host call";

  resetRandomSeed();
  const uint32_t first = randomBelow(6) + 1, second = randomBelow(6) + 1;
  resetRandomSeed();
  EXPECT_EQ(outcome("#6 + 1/0", true), "[AR000] Divide by zero.\rStack: 1, " + std::to_string(first));
  EXPECT_EQ(eval("#6"), second) << "the replay took the recorded draw instead of drawing again";
}

// The fast run proves most steps fault-free by the finiteness of their values and reads no
// flags for them. Its fallbacks (an overflow it raised, a value shown beyond the double range)
// leave the host's flags as they were, in both units and in a directed rounding mode.
TEST_P(FastForms, TheFastRunLeavesTheHostFlagsAsTheyWere) {
  const char* cases[] = {
      "x^20000",               // overflows in the multiplications
      "x^-20000",              // ... before the reciprocal would hide it
      "x^5000",                // fits the extended range, not the double result
      "1/(x - 2) + 1",         // a zero divisor, found before dividing
      "9^5000 + x/(x - 2)",    // the decoration shows a value beyond the double range
      "x*1e4000*1e900 - x",    // overflow in a product
      "x mod 1e-4000 + x",     // an overflowing quotient
      "sqrt(x - 3) + x",       // a negative root, checked before it computes
      "#(x*1e30) + x",         // a draw out of range, checked before it rounds
      "x*1e300*1e300",         // a finite result beyond the double range
      // library functions proved without the flags, and their fallbacks
      "sin(x) + cos(x) + tan(x) + atan(x) + exp(-x) + ln(x) + log(x)",
      "exp(x*10000) + x",      // overflow in the library
      "ln(x - 2) + x",         // kept from 0 ...
      "log(2 - x*x) + x",      // ... and from negative numbers
      "tan(x*1e4000) - sin(x*1e4000)",
      "x*1e4930 + x*1e4930",   // a sum past a quarter of the range: tested after, it cannot overflow
      "(x*1e2500)*(x*1e2500)", // a product whose operands are too large to multiply untested
      "atanh(1) * 0 - x",      // inf * 0 in a watched code: invalid before the host is called
      // operations with a constant or an answer, against their bounds
      "(x*1e4000) * 1e1000 - x", "(x*1e4000) / 1e-1000 - x", "1e4000 / (x*1e-1000) - x",
      "1e-4940 / (x*1e-4940) - x", "(x*1e4700) * x - x", "(x*1e4700) / x - x", "(x*1e-4000)^2 - x",
  };
  auto host = makeObject<CountingHost>();
  Callbacks callbacks;
  callbacks.value = host.get();
  // The host's own flags: overflow in the x87 and invalid operation in SSE. The fast run raises
  // none of its own, also when it hands over, so both stay as the host left them.
  using pendrel::test::raiseHostFlags;
  for (const int rounding : {FE_TONEAREST, FE_TOWARDZERO}) {
    for (const int which : {0, 1, 2, 3}) {
      for (const char* text : cases) {
        std::fesetround(rounding);
        const int before = raiseHostFlags(which);
        host->calls = 0;
        const std::string reference = outcome(text, false, callbacks);
        const int referenceCalls = host->calls;
        EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), before) << text << " (reference)";
        raiseHostFlags(which);
        host->calls = 0;
        EXPECT_EQ(outcome(text, true, callbacks), reference) << text << ", rounding " << rounding;
        EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), before) << text << " (fast)";
        EXPECT_EQ(host->calls, referenceCalls) << text;
        std::fesetround(FE_TONEAREST);
      }
    }
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(outcome("9^5000 + x/(x - 2)", true, callbacks), "[AR000] Divide by zero.\rStack: 2, INF");
  EXPECT_EQ(outcome("x^5000", true, callbacks), "Floating point overflow");
  EXPECT_EQ(outcome("x*1e300*1e300", true, callbacks), "Floating point overflow");
  EXPECT_EQ(outcome("sqrt(x - 3) + x", true, callbacks), "Invalid floating point operation");
}

// A host may narrow the x87's precision and round toward zero: an overflow then ends at the
// largest value of that precision, below the extended range's largest, and must still count as
// an overflow in the fast run and in a folded constant.
TEST_P(FastForms, AnOverflowIsFoundInEveryPrecisionAndRounding) {
  const char* cases[] = {"x^20000 > 0", "x^10000*x^10000 > 0", "1e300^20 > 0", "-(x^20001) < 0"};
  auto host = makeObject<CountingHost>();
  Callbacks callbacks;
  callbacks.value = host.get();
  fpu_control_t saved;
  _FPU_GETCW(saved);
  for (const fpu_control_t precision : {_FPU_SINGLE, _FPU_DOUBLE, _FPU_EXTENDED}) {
    for (const int rounding : {FE_TOWARDZERO, FE_DOWNWARD, FE_UPWARD}) {
      std::fesetround(rounding);
      fpu_control_t word;
      _FPU_GETCW(word);
      word = (word & ~_FPU_EXTENDED) | precision;
      _FPU_SETCW(word);
      for (const char* text : cases) {
        EXPECT_EQ(outcome(text, false, callbacks), "Floating point overflow") << text << " (reference)";
        EXPECT_EQ(outcome(text, true, callbacks), "Floating point overflow")
            << text << ", precision " << precision << ", rounding " << rounding;
      }
      _FPU_SETCW(saved);
      std::fesetround(FE_TONEAREST);
    }
  }
  std::feclearexcept(FE_ALL_EXCEPT);
}

// Twenty values on the stack and a user call taking the top ones, through each kind of host.
TEST_P(FastForms, AFullStackReachesTheHost) {
  class ArrayHost final : public Implements<ArrayHost, IArithmeticArrayCallback> {
   public:
    VARIANT_BOOL STDMETHODCALLTYPE Check(int32_t, BSTR, SHORT, int32_t*) override { return VARIANT_TRUE; }
    VARIANT_BOOL STDMETHODCALLTYPE Value(int32_t, int32_t, int32_t count, intptr_t params, double* result) override {
      const auto* p = reinterpret_cast<const double*>(params);
      *result = 0;
      for (int i = 0; i < count; ++i) *result += p[i];
      return VARIANT_TRUE;
    }
  };
  auto host = makeObject<ArrayHost>();
  Callbacks callbacks;
  callbacks.array = host.get();
  std::string text;  // (x+1)+((x+2)+(...: values that are not constants stay on the stack
  for (int i = 1; i < 19; ++i) text += "(x+" + std::to_string(i) + ")+(";
  text += "f(19, 20)";
  text += std::string(18, ')');
  CompiledCode c;
  compileExpression(text, {}, acceptAll(), c);
  ASSERT_FALSE(translate(c.code).steps.empty()) << "the fast form takes it";
  EXPECT_EQ(outcome(text, true, callbacks), outcome(text, false, callbacks));
  EXPECT_EQ(outcome(text, true, callbacks), "210");
}

// The x87 exponential against the library's: within one unit in the last place of the extended
// result over the whole finite range, and the same faults at the edges.
TEST(RealFunctions, TheExponentialIsTheLibrarysWithinOneUnit) {
  using pendrel::arith::expOf;
  int differ = 0;
  for (int i = -20000; i <= 20000; ++i) {
    const long double x = i * 0.56789L + i * 1e-7L;  // from about -11358 to 11358
    const long double ours = expOf(x), library = std::exp(x);
    if (ours == library) continue;
    ++differ;
    const long double unit = std::nextafter(library, HUGE_VALL) - library;
    EXPECT_LE(std::fabs(ours - library), unit) << static_cast<double>(x);
  }
  EXPECT_LT(differ, 4000) << "of 40001";
  const int kFaults = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;
  const std::tuple<long double, long double, int> edges[] = {
      {11357, HUGE_VALL, FE_OVERFLOW},  {20000, HUGE_VALL, FE_OVERFLOW}, {1e4000L, HUGE_VALL, FE_OVERFLOW},
      {-11400, 0, 0},                   {-1e4000L, 0, 0},                 {HUGE_VALL, HUGE_VALL, 0},
      {-HUGE_VALL, 0, 0},               {0, 1, 0},                        {-0.0L, 1, 0},
  };
  for (const auto& [x, value, faults] : edges) {
    std::feclearexcept(FE_ALL_EXCEPT);
    EXPECT_EQ(expOf(x), value) << static_cast<double>(x);
    EXPECT_EQ(std::fetestexcept(kFaults), faults) << static_cast<double>(x);
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_TRUE(std::isnan(expOf(std::numeric_limits<long double>::quiet_NaN())));
  EXPECT_EQ(std::fetestexcept(kFaults), 0);
}

INSTANTIATE_TEST_SUITE_P(Engine, FastForms, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Native" : "Interpreted"; });

// The codes of the benchmark and their like have a native form (on x86-64), made once a code
// has run kRunsBeforeNative times; a code whose run reads the flags has none.
TEST(Engine, NativeFormsAreMadeWhereTheyPay) {
#if defined(__x86_64__)
  const std::pair<const char*, bool> cases[] = {
      {"2*pi*x^2", true}, {"a+b*c-d/e+f*g-h+i*j", true}, {"sin(x)+cos(x)*sqrt(x)+exp(-x)+abs(x)", true},
      {"#6 + 6#3 + x mod 2 + x^7 + (x < 1) + where(x, 1) + f(x, 2)", true}, {"sinh x", false}, {"x^0.5", false},
  };
  for (const auto& [text, made] : cases) {
    CompiledCode c;
    compileExpression(text, {}, acceptAll(), c);
    const FastCode form = translate(c.code);
    EXPECT_EQ(makeNative(form) != nullptr, made) << text;
  }
  auto host = makeObject<CountingHost>();
  Callbacks callbacks;
  callbacks.value = host.get();
  CompiledCode c;
  compileExpression("2*pi*x^2", {}, acceptAll(), c);
  const FastCode form = translate(c.code);
  for (int run = 1; run < kRunsBeforeNative; ++run)
    EXPECT_DOUBLE_EQ(evaluate(form, c.code, callbacks), 8 * 3.14159265358979323846);
  EXPECT_EQ(form.native, nullptr) << "not for a code run a few times";
  EXPECT_DOUBLE_EQ(evaluate(form, c.code, callbacks), 8 * 3.14159265358979323846);
  EXPECT_NE(form.native, nullptr);
  EXPECT_DOUBLE_EQ(evaluate(form, c.code, callbacks), 8 * 3.14159265358979323846);
  EXPECT_EQ(host->calls, kRunsBeforeNative + 1);
  // The native code keeps what its helpers are handed: a copy of the form outlives the original.
  CompiledCode withHelpers;
  compileExpression("sin(x) + #(x*3) + x mod 0.75", {}, acceptAll(), withHelpers);
  FastCode copy;
  {
    FastCode original = translate(withHelpers.code);
    original.native = makeNative(original);
    ASSERT_NE(original.native, nullptr);
    copy = original;
  }
  resetRandomSeed();
  const double reference = evaluate(withHelpers.code, callbacks);
  resetRandomSeed();
  EXPECT_EQ(evaluate(copy, withHelpers.code, callbacks), reference);
#endif
}
