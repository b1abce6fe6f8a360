/*
 * Runs the registered benchmarks through a console reporter that also records each successful
 * iteration run's adjusted real time, keyed by benchmark name, and then divides the recorded times
 * of each declared pair.
 */
#include "support/ratio_reporter.h"

#include <cstdio>
#include <map>

namespace pendrel::bench {
namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // Aggregate rows and failed runs are skipped, so a ratio only uses measured times; a name
    // reported twice keeps its last time.
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int runWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nRatios (time of the first over time of the second):\n");
  for (const Ratio& r : ratios) {
    auto n = reporter.times.find(r.numerator), d = reporter.times.find(r.denominator);
    // A pair with a missing side or a zero time prints no line, so a filtered run never divides by
    // zero.
    if (n == reporter.times.end() || d == reporter.times.end() || d->second <= 0) continue;
    std::printf("  %-48s %8.2f\n", r.label.c_str(), n->second / d->second);
  }
  benchmark::Shutdown();
  return 0;
}

}  // namespace pendrel::bench
