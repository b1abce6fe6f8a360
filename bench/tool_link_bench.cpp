// The tool links: ranking the links of a catalogue for one keystroke in the selection dialog's
// filter (the dialog's own RankLinks: a MatchCalc score per link through the StringFunctions
// object, then a stable sort), and loading a catalogue of 10,000 links layered over four files,
// counted and built into its tree. Peers in the same run: ranking 1,000 links, and the same
// 10,000 links in one file. The goal for a keystroke is one frame at 60 Hz (16 ms).
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "links/catalogue.h"
#include "links/link_ranking.h"
#include "pendrel/OruPendrel.h"
#include "pendrel/text.h"
#include "support/bench_host.h"
#include "support/multiple_settings.h"
#include "support/ratio_reporter.h"

using namespace pendrel;

namespace {

// Made before and removed by the object below it, which is destroyed first.
const std::string kFolder = [] {
  std::string p = (std::filesystem::temp_directory_path() / "pendrel-tool-link-bench-XXXXXX").string();
  if (!::mkdtemp(p.data())) std::abort();
  return p;
}();

struct RemoveFolder {
  ~RemoveFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(kFolder, ignored);
  }
} removeFolder;

const std::string& folder() { return kFolder; }

const char* kWords[] = {"Flow", "Sheet", "Pump", "Valve", "Column", "Heat", "Mixer", "Splitter", "Reactor",
                        "Manual", "Guide", "Table", "Chart", "Design", "Report", "Calculator"};

std::string titleOf(int i) {
  return std::string(kWords[i % 16]) + " " + kWords[(i / 16) % 16] + " " + std::to_string(i);
}

void RankKeystroke(benchmark::State& state, int n) {
  bench::ensureModuleRegistered();
  ComPtr<IStringFunctions> f;
  if (FAILED(CoCreateInstance(CLSID_StringFunctions, nullptr, CLSCTX_INPROC_SERVER, IID_IStringFunctions,
                              f.putVoid()))) {
    state.SkipWithError("no StringFunctions");
    return;
  }
  std::vector<Bstr> titles;
  for (int i = 0; i < n; ++i) titles.emplace_back(text::fromAnsi(titleOf(i)));
  const Bstr typed(u"valve gu");
  for (auto _ : state) {
    const links::Ranking ranking = links::RankLinks(*f, typed, titles);
    benchmark::DoNotOptimize(ranking.order.data());
  }
  state.counters["links"] = n;
}

// `files` layers of n / files links each: their own topic section, folders of 50 links, and a
// shared "*" section every layer adds to.
std::string layers(int n, int files) {
  std::string list;
  const int per = n / files;
  for (int f = 0; f < files; ++f) {
    const std::string path = folder() + "/layer" + std::to_string(files) + "-" + std::to_string(f) + ".ResourceLink";
    if (!std::filesystem::exists(path)) {
      std::ofstream out(path);
      out << "<ResourceLinks>\n  <section id=\"" << (f % 2 ? "*" : "Host.Main") << "\">\n";
      for (int i = 0; i < per; ++i) {
        const int id = f * per + i;
        if (i % 50 == 0)
          out << (i ? "    </section>\n" : "") << "    <section id=\"F" << f << "-" << i / 50 << "\" title=\"Folder "
              << f << "-" << i / 50 << "\">\n";
        out << "      <item id=\"L" << id << "\" title=\"" << titleOf(id) << "\" type=\"exec\" data=\"{$EXE}\\tool"
            << id << ".exe\" icon=\"" << id % 30 << "\"/>\n";
      }
      out << "    </section>\n  </section>\n</ResourceLinks>\n";
    }
    list += (list.empty() ? "" : "|") + path;
  }
  return list;
}

void LoadCatalogue(benchmark::State& state, int files) {
  const int n = 10000;
  const std::string list = layers(n, files);
  for (auto _ : state) {
    support::TMultipleSettings settings;
    settings.LoadFromFileList(list);
    const int count = links::CountLinks(settings.Root(), "Host.Main");
    auto tree = links::BuildCatalogue(settings.Root(), "Host.Main");
    if (count != n) state.SkipWithError("links lost");
    benchmark::DoNotOptimize(tree.get());
  }
  state.counters["links"] = n;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("RankKeystroke/10000", RankKeystroke, 10000)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("RankKeystroke/1000", RankKeystroke, 1000)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("LoadCatalogue/4files", LoadCatalogue, 4)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("LoadCatalogue/1file", LoadCatalogue, 1)->Unit(benchmark::kMillisecond);
  return bench::runWithRatios(
      argc, argv,
      {{"rank 10,000 / 1,000 links (linear: about 10)", "RankKeystroke/10000", "RankKeystroke/1000"},
       {"load 10,000 links, four layers / one file", "LoadCatalogue/4files", "LoadCatalogue/1file"}});
}
