// What loading the module costs a process that starts: a small program that loads the module and
// exits, against the same program loading SQLite alone (the one library the module links for its
// registry), the runtime alone, and nothing. The programs are started in turns, round after
// round, so load on the machine falls on every row alike; each row reports the median wall time
// from start to exit of its processes.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ratio_reporter.h"

extern char** environ;

namespace {

constexpr int kRounds = 25;

struct Row {
  const char* name;
  const char* library;  // nullptr: the probe loads nothing
  std::vector<double> seconds;
};

std::vector<Row>& rows() {
  static std::vector<Row> all = {{"LoadNothing", nullptr, {}},
                                 {"LoadSqlite", "libsqlite3.so.0", {}},
                                 {"LoadRuntime", PENDREL_RUNTIME_PATH, {}},
                                 {"LoadModule", PENDREL_MODULE_PATH, {}}};
  return all;
}

double runProbe(const Row& row) {
  std::vector<char*> argv{const_cast<char*>(PENDREL_LOAD_PROBE)};
  if (row.library) argv.push_back(const_cast<char*>(row.library));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (::posix_spawn(&child, PENDREL_LOAD_PROBE, nullptr, nullptr, argv.data(), environ) != 0) std::abort();
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the probe could not load %s\n", row.library);
    std::abort();
  }
  return took.count();
}

// All rows' processes, taken once before the first row reports: round r starts with row r, so no
// row always comes first.
void sample() {
  static const bool done = [] {
    std::vector<Row>& all = rows();
    for (std::size_t i = 0; i < all.size(); ++i) runProbe(all[i]);  // warms the page cache
    for (int round = 0; round < kRounds; ++round)
      for (std::size_t i = 0; i < all.size(); ++i) {
        Row& row = all[(i + static_cast<std::size_t>(round)) % all.size()];
        row.seconds.push_back(runProbe(row));
      }
    return true;
  }();
  (void)done;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void reportRow(benchmark::State& state, std::size_t index) {
  sample();
  const Row& row = rows()[index];
  for (auto _ : state) state.SetIterationTime(median(row.seconds));
  state.counters["processes"] = static_cast<double>(row.seconds.size());
  state.counters["fastest_ms"] = *std::min_element(row.seconds.begin(), row.seconds.end()) * 1e3;
}

BENCHMARK_CAPTURE(reportRow, LoadNothing, 0)->Name("LoadNothing")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reportRow, LoadSqlite, 1)->Name("LoadSqlite")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reportRow, LoadRuntime, 2)->Name("LoadRuntime")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reportRow, LoadModule, 3)->Name("LoadModule")->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The module reads no registry when it loads; a private folder keeps it so should that change.
  const std::string sandbox = (std::filesystem::temp_directory_path() / "pendrel-cold-start").string();
  std::filesystem::create_directories(sandbox);
  ::setenv("PENDREL_REGISTRY_DIR", sandbox.c_str(), 1);
  return pendrel::bench::runWithRatios(argc, argv,
                                       {{"module / SQLite alone", "LoadModule/iterations:1/manual_time", "LoadSqlite/iterations:1/manual_time"},
                                        {"runtime / SQLite alone", "LoadRuntime/iterations:1/manual_time", "LoadSqlite/iterations:1/manual_time"}});
}
