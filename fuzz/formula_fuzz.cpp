// Calculates arbitrary formulae; "=" formulae go to the numeric evaluator with default settings.
#include <cstddef>
#include <cstdint>
#include <string>

#include "arith/compiler.h"
#include "arith/engine.h"
#include "chem/molecular_weight_calc.h"
#include "base/errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string formula(reinterpret_cast<const char*>(data), size);
  auto evaluate = [](const std::string& expression) {
    pendrel::arith::CompiledCode code;
    pendrel::arith::compileExpression(expression, {}, {}, code);
    return pendrel::arith::evaluate(code.code, {});
  };
  std::string unused;
  try {
    double weight = pendrel::chem::TMolecularWeightCalc::Calculate(formula, unused, evaluate);
    (void)weight;
    if (unused.size() > formula.size()) __builtin_trap();  // the rest is part of the formula
  } catch (const pendrel::Error&) {
  }
  return 0;
}
