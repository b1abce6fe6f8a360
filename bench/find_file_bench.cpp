// A recursive wildcard search of FindFile over a generated tree of 100,000 files, against GNU
// find with the same pattern (`find ROOT -iname PATTERN`, run as a program, its output read
// through a pipe), in the same run and on the same warm cache.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pendrel/com_util.h"
#include "pendrel/text.h"
#include "support/bench_host.h"
#include "support/ratio_reporter.h"

extern char** environ;

using namespace pendrel;

namespace {

// Under `find -iname` this pattern matches two names in each leaf folder, ITEM007.csv and
// item017.csv, so 1000 folders give 2000 lines.
constexpr const char* kPattern = "item*7.csv";
constexpr int kFanOut = 10;          // 10 x 10 x 10 leaf folders
constexpr int kFilesPerFolder = 100;  // 1000 x 100 = 100,000 files

// The tree, made once and removed at exit.
const std::string& tree() {
  static const std::string root = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "pendrel-find-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    static const char* kExtensions[] = {"csv", "dat", "txt", "log"};
    for (int a = 0; a < kFanOut; ++a)
      for (int b = 0; b < kFanOut; ++b)
        for (int c = 0; c < kFanOut; ++c) {
          char folder[64];
          std::snprintf(folder, sizeof folder, "/d%d/e%d/f%d", a, b, c);
          const std::string path = pattern + folder;
          std::filesystem::create_directories(path);
          for (int i = 0; i < kFilesPerFolder; ++i) {
            char name[32];
            // Every four files share a stem i/4 running 0 to 24, one per extension, and stems with
            // (i/4)%3 == 1 are written in capitals. For i = 28 the stem is 7, and 7 % 3 == 1, so
            // the name is ITEM007.csv; a search that ignores case finds more names than one that
            // does not.
            std::snprintf(name, sizeof name, "/%s%03d.%s", (i / 4) % 3 == 1 ? "ITEM" : "item", i / 4, kExtensions[i % 4]);
            std::ofstream(path + name);
          }
        }
    // The atexit handler is a lambda that captures nothing, so it reaches the folder through this
    // static copy.
    static std::string made = pattern;
    std::atexit([] { std::filesystem::remove_all(made); });
    return pattern;
  }();
  return root;
}

// FindFile's list puts '|' between names, so it holds one name more than it has separators. find
// ends every line with '\n', so its count equals the number of newlines. Empty text counts as 0
// either way.
std::size_t countNames(const std::string& list, char separator) {
  if (list.empty()) return 0;
  return static_cast<std::size_t>(std::count(list.begin(), list.end(), separator)) + (separator == '|' ? 1 : 0);
}

void FindFileRecursive(benchmark::State& state) {
  bench::ensureModuleRegistered();
  ComPtr<IFindFile> finder;
  CoCreateInstance(CLSID_FindFile, nullptr, CLSCTX_INPROC_SERVER, IID_IFindFile, finder.putVoid());
  Bstr path(text::fromUtf8(tree() + "/" + kPattern));
  std::size_t found = 0;
  for (auto _ : state) {
    Bstr out;
    finder->List(path.get(), ffRecurse, out.put());
    // Only the count of the last iteration survives to be reported.
    found = countNames(text::toUtf8(out.view()), '|');
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(FindFileRecursive)->Unit(benchmark::kMillisecond);

void GnuFind(benchmark::State& state) {
  const std::string root = tree();
  std::size_t found = 0;
  for (auto _ : state) {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to the pipe's write end, and the child drops its copy of
    // the read end.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const char* argv[] = {"find", root.c_str(), "-iname", kPattern, nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, "find", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string output;
    char buf[1 << 16];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) output.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    found = countNames(output, '\n');
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(GnuFind)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Building the tree first keeps its cost out of the first benchmark's timing.
  tree();  // made before any timing
  return bench::runWithRatios(argc, argv, {{"FindFile List(ffRecurse) / GNU find -iname", "FindFileRecursive", "GnuFind"}});
}
