// TMolecularWeightCalc: chemical formulae to molecular weights. Class-level operations only; no
// state survives a call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace pendrel::chem {

// Evaluates the arithmetic expression of a formula that starts with "=" (the text after it).
using ExpressionEvaluator = std::function<double(const std::string& expression)>;

class TMolecularWeightCalc {
 public:
  TMolecularWeightCalc() = delete;

  // The row's weight; 0 for an index outside 1 to 105.
  static double ElementWeight(int32_t index);
  // The row whose symbol (1 or 2 characters) or name (3 or more) equals the text without regard
  // to ASCII letter case, or 0; "Sulfur" finds Sulphur.
  static int32_t FindElement(const std::string& text);
  // The weight of the formula (working text); `Unused` receives the text from the first
  // character not interpreted. Raises for a bad bracketed count, a zero denominator, or a
  // failing "=" expression.
  static double Calculate(const std::string& formula, std::string& unused, const ExpressionEvaluator& evaluate);
};

}  // namespace pendrel::chem
