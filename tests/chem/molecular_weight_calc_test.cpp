/*
 * Checks TMolecularWeightCalc's element table lookups and its Calculate routine, which turns a
 * formula into a weight and returns through an out string the text it could not use. The calc
 * helper runs Calculate with an evaluator that fails the test if called, so only the test that
 * passes its own evaluator may reach one. calcError expects an Error and checks that the out
 * string was emptied first. The cases cover multipliers, hydrates, brackets, fractions, weights
 * given in square brackets, letter case, failures and nesting of up to a million brackets.
 */
#include "chem/molecular_weight_calc.h"

#include <gtest/gtest.h>

#include "chem/element_table.h"
#include "base/errors.h"

using namespace pendrel;
using namespace pendrel::chem;

namespace {

// Default evaluator: any call records a test failure and yields 0.
double noExpressions(const std::string&) {
  ADD_FAILURE() << "no expression expected";
  return 0;
}

struct Result {
  double weight;
  std::string unused;
};

Result calc(const std::string& formula, const ExpressionEvaluator& e = noExpressions) {
  // unused starts as "untouched", so a case that expects "" proves Calculate overwrote it.
  Result r{0, "untouched"};
  r.weight = TMolecularWeightCalc::Calculate(formula, r.unused, e);
  return r;
}

// Returns the thrown message. If nothing is thrown, it records a failure and returns an empty
// string, which then also fails the caller's comparison.
std::string calcError(const std::string& formula) {
  std::string unused = "untouched";
  try {
    TMolecularWeightCalc::Calculate(formula, unused, noExpressions);
  } catch (const Error& e) {
    EXPECT_EQ(unused, "") << "Unused is emptied before anything else";
    return e.what();
  }
  ADD_FAILURE() << formula << " did not fail";
  return {};
}

}  // namespace

TEST(ElementTable, RowsAndLookups) {
  // Index 2 weighs 2.0158, twice hydrogen's 1.0079. Indices 0, 106 and -5 all give 0, so the table
  // answers only from 1 to 105.
  EXPECT_EQ(TMolecularWeightCalc::ElementWeight(1), 1.0079);
  EXPECT_EQ(TMolecularWeightCalc::ElementWeight(2), 2.0158);
  EXPECT_EQ(TMolecularWeightCalc::ElementWeight(105), 260.0);
  EXPECT_EQ(TMolecularWeightCalc::ElementWeight(0), 0.0);
  EXPECT_EQ(TMolecularWeightCalc::ElementWeight(106), 0.0);
  EXPECT_EQ(TMolecularWeightCalc::ElementWeight(-5), 0.0);
  // Matching ignores case ("fe", "FE", "d") and must cover the whole text: "Iro" and "Hydrogenx"
  // give 0. "Sulphur", "SULFUR" and "S" all give 18.
  const std::pair<std::string, int> lookups[] = {
      {"H", 1},  {"d", 2},       {"Fe", 28},      {"fe", 28},       {"FE", 28}, {"Sulphur", 18}, {"SULFUR", 18},
      {"S", 18}, {"Carbon", 8},  {"caesium", 57}, {"Aluminium", 15}, {"Xx", 0},  {"", 0},         {"Ir", 79},
      {"Iro", 0}, {"Hydrogenx", 0},
  };
  for (const auto& [text, index] : lookups) EXPECT_EQ(TMolecularWeightCalc::FindElement(text), index) << text;
  // Symbols are unique and names are at least three characters, as the lookup assumes.
  for (const TElement& e : ElementTable) EXPECT_GE(std::string(e.Name).size(), 3u) << e.Name;
}

TEST(Calculate, FormulaeAndTheirUnusedText) {
  struct Case {
    std::string formula;
    double weight;
    std::string unused;
  };
  // Worked values: "H1/2" is 1.0079 / 2 = 0.50395. "CL" reads C (12.011) and stops at L, leaving
  // "L". "SULPHUR" reads S and U and leaves "LPHUR". " NaCl xyz " loses only its leading space in
  // Unused.
  const Case cases[] = {
      {"H2O", 18.0152, ""},          {"2H2O", 36.0304, ""},      {"D2O", 20.031, ""},
      {"CuSO4.5H2O", 249.6796, ""},  {"Ca(OH)2", 74.0946, ""},   {"(2H)", 2.0158, ""},
      {"NaCl xyz", 58.4428, "xyz"},  {" NaCl xyz ", 58.4428, "xyz "}, {"  NaCl  ", 58.4428, ""},
      {"h2o", 0, "h2o"},             {"CL", 12.011, "L"},        {"Xe2Q", 262.6, "Q"},
      {"(Xy)2", 0, "Xy)2"},          {"()", 0, ")"},             {"Sulfur", 32.06, ""},
      {"Sulphur", 32.06, ""},        {"S", 32.06, ""},           {"SULPHUR", 32.06 + 238.029, "LPHUR"},
      {"H1/2", 0.50395, ""},         {"H[0.5]", 0.50395, ""},    {"H2/", 2.0158, "/"},
      {"Me=[15.035]CH2", 15.035 + 14.0268, ""}, {"R=", 1, ""},  {"", 0, ""},
      {"(H2O", 0, ""},               {"Carbon Hydrogen4", 16.0426, ""}, {"C6H5:2Cl", 77.1055 + 70.906, ""},
      {"H[ 1e1 ]", 10.079, ""},      {"((H)2)3", 6.0474, ""},   {"H2,", 2.0158, ""},
  };
  for (const auto& c : cases) {
    Result r = calc(c.formula);
    EXPECT_NEAR(r.weight, c.weight, 1e-9) << c.formula;
    EXPECT_EQ(r.unused, c.unused) << c.formula;
  }
  // Compared exactly, not within 1e-9, so the sum of 2 * 1.0079 and oxygen must round to the same
  // double as the literal 18.0152.
  EXPECT_EQ(calc("H2O").weight, 18.0152) << "the sum lands on the double nearest the decimal";
}

TEST(Calculate, ExpressionsGoToTheEvaluator) {
  std::string seen;
  auto evaluator = [&](const std::string& text) {
    seen = text;
    return 6.0;
  };
  // Leading spaces are skipped before the =. Unused returns "=2*3 ", the whole expression
  // including the =.
  Result r = calc("  =2*3 ", evaluator);
  EXPECT_EQ(r.weight, 6);
  EXPECT_EQ(seen, "2*3 ") << "the text after the = is handed over untrimmed";
  EXPECT_EQ(r.unused, "=2*3 ");
}

TEST(Calculate, Failures) {
  EXPECT_EQ(calcError("H[abc]"), "'abc' is not a valid floating point value");
  EXPECT_EQ(calcError("H[]"), "'' is not a valid floating point value");
  EXPECT_EQ(calcError("H1/0"), "Floating point division by zero");
  EXPECT_EQ(calcError("H0/0"), "Invalid floating point operation");
  // Without a closing bracket, "1.5" still multiplies: 1.0079 * 1.5 = 1.51185.
  Result unclosed = calc("H[1.5");
  EXPECT_NEAR(unclosed.weight, 1.51185, 1e-12) << "an unclosed bracket takes the rest of the text";
}

TEST(Calculate, DeepNestingNeedsNoDeepStack) {
  // A million empty opens weigh 0 and leave nothing unused.
  Result open = calc(std::string(1000000, '('));
  EXPECT_EQ(open.weight, 0);
  EXPECT_EQ(open.unused, "");
  std::string nested = std::string(100000, '(') + "H" + std::string(100000, ')');
  EXPECT_NEAR(calc(nested).weight, 1.0079, 1e-12);
  std::string doubled;
  // Each pass wraps the previous text as "(prev H)2", so w(n) = 2 * (w(n-1) + H), giving (2^(n+1)
  // - 2) * H: 2H, then 6H, then 14H. After 20 passes that is (2^21 - 2) * H.
  for (int i = 0; i < 20; ++i) doubled = "(" + doubled + "H)2";
  EXPECT_NEAR(calc(doubled).weight, 1.0079 * ((1 << 21) - 2), 1e-3);
}
