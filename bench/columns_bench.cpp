// One equation over 1,000,000 rows of columns: ours through IArithmeticColumns beside
// muparser's bulk mode (its variables bound to the same arrays), on one thread and on two,
// and a hand-written loop in doubles as the floor. numexpr, the peer that lives in Python, is
// timed beside ours by bench/columns_bench.py.
#include <muParser.h>
#include <omp.h>

#include <random>
#include <string>
#include <vector>

#include "pendrel/com_util.h"
#include "support/bench_host.h"
#include "support/ratio_reporter.h"

using namespace pendrel;

namespace {

constexpr int kRows = 1'000'000;

struct Case {
  const char* name;
  const char16_t* ours;
  const char* muparser;  // "e" is the constant in ours: _e in muparser's words
  const char* names;     // the columns, in the order of Columns::of
  double (*floor)(const double* const* c, int row);
};

const Case kCases[] = {
    {"one_variable", u"2*pi*r^2", "2*_pi*r^2", "r",
     [](const double* const* c, int i) { return 2 * 3.141592653589793 * c[0][i] * c[0][i]; }},
    {"ten_variables", u"a+b*c-d/e+f*g-h+i*j", "a+b*c-d/_e+f*g-h+i*j", "a b c d f g h i j",
     [](const double* const* c, int i) {
       return c[0][i] + c[1][i] * c[2][i] - c[3][i] / 2.718281828459045 + c[4][i] * c[5][i] - c[6][i] +
              c[7][i] * c[8][i];
     }},
};

// Nine columns of values that make no row fail, the same for every peer.
struct Columns {
  Columns() {
    std::mt19937_64 gen(42);
    std::uniform_real_distribution<double> values(0.5, 10);
    for (auto& c : data) {
      c.resize(kRows);
      for (double& v : c) v = values(gen);
      addresses.push_back(c.data());
    }
  }
  std::vector<double> data[9];
  std::vector<const double*> addresses;
};
const Columns& columns() {
  static const Columns c;
  return c;
}

void Ours(benchmark::State& state, const Case& c, int threads) {
  bench::ensureModuleRegistered();
  ComPtr<IArithmetic> a;
  CoCreateInstance(CLSID_Arithmetic, nullptr, CLSCTX_INPROC_SERVER, IID_IArithmetic, a.putVoid());
  a->put_Equation(Bstr(c.ours).get());
  auto bulk = a.as<IArithmeticColumns>();
  const Bstr names(reinterpret_cast<const char16_t*>(std::u16string(c.names, c.names + strlen(c.names)).c_str()));
  std::vector<double> out(kRows);
  const auto evaluate = [&] {
    return bulk->EvaluateColumns(names.get(), reinterpret_cast<intptr_t>(columns().addresses.data()), kRows,
                                 reinterpret_cast<intptr_t>(out.data()), 0, threads, 0);
  };
  if (FAILED(evaluate())) state.SkipWithError("does not evaluate");
  for (auto _ : state) {
    evaluate();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void MuparserBulk(benchmark::State& state, const Case& c, int threads) {
  omp_set_num_threads(threads);  // its bulk mode runs the rows on OpenMP's threads
  mu::Parser p;
  const std::string names = c.names;
  int column = 0;
  for (std::size_t i = 0; i < names.size(); i += 2)
    p.DefineVar(names.substr(i, 1), const_cast<double*>(columns().addresses[column++]));
  p.SetExpr(c.muparser);
  std::vector<double> out(kRows);
  p.Eval(out.data(), kRows);
  for (auto _ : state) {
    p.Eval(out.data(), kRows);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void Floor(benchmark::State& state, const Case& c) {
  std::vector<double> out(kRows);
  const double* const* in = columns().addresses.data();
  benchmark::DoNotOptimize(in);
  for (auto _ : state) {
    for (int i = 0; i < kRows; ++i) out[i] = c.floor(in, i);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<bench::Ratio> ratios;
  // Wall-clock times throughout: the threaded rows' work is spread over threads.
  const auto add = [](const std::string& name, auto... args) {
    benchmark::RegisterBenchmark(name.c_str(), args...)->Unit(benchmark::kMillisecond)->UseRealTime();
    return name + "/real_time";
  };
  for (const Case& c : kCases) {
    const std::string n = c.name;
    const std::string ours = add("columns/ours/" + n, Ours, c, 1);
    const std::string ours2 = add("columns/ours_2_threads/" + n, Ours, c, 2);
    const std::string mu = add("columns/muparser_bulk/" + n, MuparserBulk, c, 1);
    const std::string mu2 = add("columns/muparser_bulk_2_threads/" + n, MuparserBulk, c, 2);
    const std::string floor = add("columns/floor/" + n, Floor, c);
    ratios.push_back({n + ": ours / muparser bulk", ours, mu});
    ratios.push_back({n + ": ours / muparser bulk, two threads each", ours2, mu2});
    ratios.push_back({n + ": ours two threads / one", ours2, ours});
    ratios.push_back({n + ": ours / hand-written loop", ours, floor});
  }
  return bench::runWithRatios(argc, argv, ratios);
}
