// Loading a settings catalogue: the time per item for catalogues of 1,000, 10,000 and 100,000
// items in one section, beside the bare XML parse of the same bytes, and for a second layer that
// deletes or replaces every item. Reported times are per item: a linear load gives ratios near 1
// (above 1 as the tree outgrows the caches), a lookup that scanned the list would give 10 per
// tenfold size.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <pugixml.hpp>

#include "support/multiple_settings.h"
#include "support/ratio_reporter.h"

using pendrel::support::TMultipleSettings;

namespace {

std::string folder() {
  static const std::string path = [] {
    std::string p = (std::filesystem::temp_directory_path() / "pendrel-settings-bench-XXXXXX").string();
    if (!::mkdtemp(p.data())) std::abort();
    return p;
  }();
  return path;
}

struct RemoveFolder {
  ~RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder(), ignored);
  }
} removeFolder;

// A catalogue of n items in one section, as a tool-link catalogue writes them.
std::string catalogue(int n) {
  std::string xml = "<?xml version=\"1.0\"?>\n<links>\n  <section id=\"*\" title=\"Tools\">\n";
  for (int i = 0; i < n; ++i) {
    const std::string id = std::to_string(i);
    xml += "    <item id=\"tool" + id + "\" title=\"Tool number " + id + "\" type=\"exe\" data=\"{$Exe}\\tool" + id +
           ".exe\" icon=\"gears\"/>\n";
  }
  return xml + "  </section>\n</links>\n";
}

// A second layer: every other item deleted, the rest replaced.
std::string trimmingLayer(int n) {
  std::string xml = "<links>\n  <section id=\"*\">\n";
  for (int i = 0; i < n; ++i) {
    const std::string id = std::to_string(i);
    xml += i % 2 ? "    <item id=\"TOOL" + id + "\" load=\"delete\"/>\n"
                 : "    <item id=\"tool" + id + "\" load=\"replace\" title=\"Site tool " + id + "\"/>\n";
  }
  return xml + "  </section>\n</links>\n";
}

std::string fileFor(const std::string& name, const std::string& bytes) {
  const std::string path = folder() + "/" + name;
  if (!std::filesystem::exists(path)) std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The time of one run divided by its items: flat costs give ratios near 1. Each size runs a
// fixed number of times, about the same number of items in all (the timer is per item, so the
// library's own choice of iterations would run a large catalogue a thousand times too often).
template <class F>
void perItem(benchmark::State& state, int n, F&& run) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count() / n);
  }
}

void LoadItems(benchmark::State& state, int n) {
  const std::string file = fileFor("catalogue" + std::to_string(n) + ".xml", catalogue(n));
  perItem(state, n, [&] {
    TMultipleSettings s;
    s.LoadFromFile(file);
    if (s.Root().Section(0)->ItemCount() != static_cast<std::size_t>(n)) state.SkipWithError("items lost");
  });
}

// The floor: pugixml parsing the same bytes, already in memory, into its own tree.
void ParseOnly(benchmark::State& state, int n) {
  const std::string bytes = catalogue(n);
  perItem(state, n, [&] {
    pugi::xml_document doc;
    benchmark::DoNotOptimize(doc.load_buffer(bytes.data(), bytes.size()));
  });
}

// The catalogue, then a layer that deletes every other item and replaces the rest.
void LoadAndTrim(benchmark::State& state, int n) {
  const std::string list = fileFor("catalogue" + std::to_string(n) + ".xml", catalogue(n)) + "|" +
                           fileFor("trim" + std::to_string(n) + ".xml", trimmingLayer(n));
  perItem(state, n, [&] {
    TMultipleSettings s;
    s.LoadFromFileList(list);
    if (s.Root().Section(0)->ItemCount() != static_cast<std::size_t>(n / 2)) state.SkipWithError("wrong trim");
  });
}

constexpr int kItemsPerBenchmark = 600000;

// The name the library reports for a benchmark registered below.
std::string reported(const std::string& name, int n) {
  return name + "/" + std::to_string(n) + "/iterations:" + std::to_string(kItemsPerBenchmark / n) + "/manual_time";
}

void registerAll() {
  const std::pair<const char*, void (*)(benchmark::State&, int)> kinds[] = {
      {"LoadItems", LoadItems}, {"ParseOnly", ParseOnly}, {"LoadAndTrim", LoadAndTrim}};
  for (const auto& [name, fn] : kinds)
    for (int n : {1000, 10000, 100000})
      benchmark::RegisterBenchmark((std::string(name) + "/" + std::to_string(n)).c_str(), fn, n)
          ->Iterations(kItemsPerBenchmark / n)
          ->UseManualTime()
          ->Unit(benchmark::kNanosecond);
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  return pendrel::bench::runWithRatios(
      argc, argv,
      {{"load per item, 10,000 / 1,000 (a scan per item: 10)", reported("LoadItems", 10000), reported("LoadItems", 1000)},
       {"load per item, 100,000 / 10,000 (a scan: 10)", reported("LoadItems", 100000),
        reported("LoadItems", 10000)},
       {"load per item, 100,000 / 1,000 (a scan: 100)", reported("LoadItems", 100000), reported("LoadItems", 1000)},
       {"load and trim per item, 100,000 / 1,000 (a scan: 100)", reported("LoadAndTrim", 100000),
        reported("LoadAndTrim", 1000)},
       {"bare parse per item, 100,000 / 1,000", reported("ParseOnly", 100000), reported("ParseOnly", 1000)},
       {"load / bare parse, 100,000 items", reported("LoadItems", 100000), reported("ParseOnly", 100000)},
       {"load / bare parse, 1,000 items", reported("LoadItems", 1000), reported("ParseOnly", 1000)}});
}
