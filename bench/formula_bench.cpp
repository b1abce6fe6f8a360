// Formulae per second: short formulae, and long ones of growing length to show the cost is
// linear in the length.
#include <string>

#include "chem/molecular_weight_calc.h"
#include "support/ratio_reporter.h"

using pendrel::chem::TMolecularWeightCalc;

namespace {

// Passed as Calculate's third argument; it returns 0 for any text it is given.
double noExpression(const std::string&) { return 0; }

void ShortFormula(benchmark::State& state) {
  const std::string formulae[] = {"H2O", "CuSO4.5H2O", "Ca(OH)2", "C6H12O6", "Me=[15.035]CH2"};
  std::string unused;
  std::size_t i = 0;
  // `i++ % 5` cycles through the five formulae, so each one takes a fifth of the iterations.
  for (auto _ : state) {
    benchmark::DoNotOptimize(TMolecularWeightCalc::Calculate(formulae[i++ % 5], unused, noExpression));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(ShortFormula);

// A formula of about n characters: nested groups of organic fragments.
std::string longFormula(std::size_t n) {
  std::string f;
  while (f.size() < n) f += "(CH3(CH2)2OH)2Na.";
  return f;
}

void LongFormula(benchmark::State& state) {
  const std::string f = longFormula(static_cast<std::size_t>(state.range(0)));
  std::string unused;
  for (auto _ : state) benchmark::DoNotOptimize(TMolecularWeightCalc::Calculate(f, unused, noExpression));
  // The byte count uses the real length of f, which can run a little past the requested n.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.size()));
  // The requested n is what the linear fit sees.
  state.SetComplexityN(state.range(0));
}
BENCHMARK(LongFormula)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
  return pendrel::bench::runWithRatios(argc, argv,
                                       {{"100,000 characters / 10,000 (linear: about 10)", "LongFormula/100000",
                                         "LongFormula/10000"},
                                        {"10,000 characters / 1,000 (linear: about 10)", "LongFormula/10000",
                                         "LongFormula/1000"}});
}
