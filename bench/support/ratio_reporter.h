// Benchmarks report peers side by side: after the usual table, each declared pair is printed as
// a ratio of times, which stays meaningful on any machine.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace pendrel::bench {

struct Ratio {
  std::string label;
  std::string numerator;    // benchmark names as reported
  std::string denominator;
};

// Runs the registered benchmarks and prints the ratios; returns the process exit code.
int runWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios);

}  // namespace pendrel::bench
