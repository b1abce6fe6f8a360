// What loading the module costs a process that starts: a small program that loads the module and
// exits, against the same program loading SQLite alone (the one library the module links for its
// registry), the C++ standard library alone (the floor for a library written in C++), the runtime
// alone, and nothing. The programs are started in turns, round after
// round, so load on the machine falls on every row alike; each row reports the median wall time
// from start to exit of its processes, and the median processor time (user and system) they
// used, which waiting for a busy processor does not lengthen.
#include <spawn.h>
#include <sys/resource.h>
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
  std::vector<double> seconds;     // wall time
  std::vector<double> cpuSeconds;  // user and system time of the process
};

std::vector<Row>& rows() {
  static std::vector<Row> all = {{"LoadNothing", nullptr, {}},
                                 {"LoadSqlite", "libsqlite3.so.0", {}},
                                 {"LoadCxxLibrary", "libstdc++.so.6", {}},  // what any C++ library needs
                                 {"LoadRuntime", PENDREL_RUNTIME_PATH, {}},
                                 {"LoadModule", PENDREL_MODULE_PATH, {}}};
  return all;
}

void runProbe(Row& row) {
  std::vector<char*> argv{const_cast<char*>(PENDREL_LOAD_PROBE)};
  if (row.library) argv.push_back(const_cast<char*>(row.library));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (::posix_spawn(&child, PENDREL_LOAD_PROBE, nullptr, nullptr, argv.data(), environ) != 0) std::abort();
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the probe could not load %s\n", row.library);
    std::abort();
  }
  row.seconds.push_back(took.count());
  auto secondsOf = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
  };
  row.cpuSeconds.push_back(secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime));
}

// All rows' processes, taken once before the first row reports: round r starts with row r, so no
// row always comes first.
void sample() {
  static const bool done = [] {
    std::vector<Row>& all = rows();
    for (Row& row : all) runProbe(row);  // warms the page cache; not counted
    for (Row& row : all) {
      row.seconds.clear();
      row.cpuSeconds.clear();
    }
    for (int round = 0; round < kRounds; ++round)
      for (std::size_t i = 0; i < all.size(); ++i) runProbe(all[(i + static_cast<std::size_t>(round)) % all.size()]);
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
  state.counters["cpu_ms"] = median(row.cpuSeconds) * 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  // The module reads no registry when it loads; a private folder keeps it so should that change.
  const std::string sandbox = (std::filesystem::temp_directory_path() / "pendrel-cold-start").string();
  std::filesystem::create_directories(sandbox);
  ::setenv("PENDREL_REGISTRY_DIR", sandbox.c_str(), 1);
  for (std::size_t i = 0; i < rows().size(); ++i)
    benchmark::RegisterBenchmark(rows()[i].name, reportRow, i)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  const char* kModule = "LoadModule/iterations:1/manual_time";
  const char* kRuntime = "LoadRuntime/iterations:1/manual_time";
  const char* kSqlite = "LoadSqlite/iterations:1/manual_time";
  const int status = pendrel::bench::runWithRatios(
      argc, argv, {{"module / SQLite alone", kModule, kSqlite}, {"runtime / SQLite alone", kRuntime, kSqlite}});
  const std::vector<Row>& all = rows();  // nothing, SQLite, C++ library, runtime, module
  if (!all[1].cpuSeconds.empty()) {
    std::printf("Processor time ratios (medians):\n");
    std::printf("  %-48s %8.2f\n", "module / SQLite alone", median(all[4].cpuSeconds) / median(all[1].cpuSeconds));
    std::printf("  %-48s %8.2f\n", "runtime / SQLite alone", median(all[3].cpuSeconds) / median(all[1].cpuSeconds));
  }
  return status;
}
