// pendrel settings: the settings tree layered from a program's four standard folders, or from an
// explicit list of files, with what became of each file. The tool an administrator uses to see
// why a layered catalogue looks as it does.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "arguments.h"
#include "command.h"
#include "pendrel/path_form.h"
#include "pendrel/text.h"
#include "settings_files.h"
#include "support/multiple_settings.h"

namespace pendrel::tool {
namespace {

using support::TMSItem;
using support::TMSSection;
using support::TMultipleSettings;

std::string utf8(const std::string& ansi) { return text::ansiToUtf8(ansi); }

bool isFile(const std::string& ansiName) {
  struct stat st {};
  return ::stat(utf8(slashPath(ansiName)).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Loads the pieces of a "|"-list one by one, as LoadFromFileList does, reporting each.
void loadReporting(TMultipleSettings& settings, const std::string& list) {
  std::size_t start = 0;
  for (bool more = true; more;) {
    const std::size_t bar = list.find('|', start);
    more = bar != std::string::npos;
    const std::string piece = list.substr(start, more ? bar - start : std::string::npos);
    start = bar + 1;
    if (piece.empty()) continue;
    const std::size_t applied = settings.Files().size(), skipped = settings.Skipped().size();
    settings.LoadFromFile(piece);
    if (settings.Files().size() > applied) std::printf("  applied          %s\n", utf8(piece).c_str());
    else if (settings.Skipped().size() > skipped)
      std::printf("  skipped          %s: %s\n", utf8(piece).c_str(),
                  withLineAndColumn(utf8(settings.Skipped().back().reason), utf8(slashPath(piece))).c_str());
    else if (isFile(piece)) std::printf("  already applied  %s\n", utf8(piece).c_str());
    else std::printf("  not found        %s\n", utf8(piece).c_str());
  }
}

// Lines are indented two spaces a level down to kMaxIndentLevel; deeper ones stay at that
// indent and start with their level ("[40] section ..."), so a deep tree prints in time and
// space linear in its size.
constexpr std::size_t kMaxIndentLevel = 32;

void printEntry(const char* kind, const TMSItem& e, std::size_t depth) {
  std::string line(2 * std::min(depth, kMaxIndentLevel), ' ');
  if (depth > kMaxIndentLevel) line += "[" + std::to_string(depth) + "] ";
  line += std::string(kind) + " \"" + utf8(e.Name()) + "\"";
  for (std::size_t i = 0; i < e.ValueCount(); ++i)
    line += (i ? " " : ": ") + utf8(e.valueNameAt(i)) + "=\"" + utf8(e.valueAt(i)) + "\"";
  std::puts(line.c_str());
}

// Each section's items, then its child sections, depth first; an explicit stack, since a tree
// may be deeper than the call stack.
void printTree(const TMSSection& root) {
  struct Level {
    const TMSSection* section;
    std::size_t nextSection, depth;
  };
  std::vector<Level> levels{{&root, 0, 1}};
  for (std::size_t i = 0; i < root.ItemCount(); ++i) printEntry("item", *root.Item(i), 1);
  while (!levels.empty()) {
    Level& level = levels.back();
    const TMSSection* child = level.section->Section(level.nextSection++);
    if (!child) {
      levels.pop_back();
      continue;
    }
    const std::size_t depth = level.depth;
    printEntry("section", *child, depth);
    for (std::size_t i = 0; i < child->ItemCount(); ++i) printEntry("item", *child->Item(i), depth + 1);
    levels.push_back({child, 0, depth + 1});
  }
}

int printSettings(const std::vector<std::string>& lists) {
  TMultipleSettings settings;
  std::printf("files:\n");
  for (const std::string& list : lists) loadReporting(settings, list);
  std::printf("tree:\n");
  printTree(settings.Root());
  return 0;
}

}  // namespace

Command addSettingsCommand(CLI::App& tool) {
  struct Options {
    std::string name, files;
  };
  auto o = std::make_shared<Options>();
  CLI::App* app = tool.add_subcommand("settings", "Prints a layered settings tree: what became of each file, then "
                                                  "every section and item with its values.");
  setUsage(app, "usage: pendrel settings NAME\n       pendrel settings --files FILE[|FILE]...");
  auto* name = app->add_option("NAME", o->name, "a file name relative to this program's four standard folders");
  auto* files = app->add_option("--files", o->files, "these files, in this order, separated by |")->type_name("LIST");
  name->excludes(files);
  return {app, [o, name, files] {
            if (!name->count() && !files->count()) throw UsageError("give a NAME or --files");
            if (name->count()) return printSettings(standardSettingsFiles(text::utf8ToAnsi(o->name)));
            return printSettings({text::utf8ToAnsi(o->files)});
          }};
}

}  // namespace pendrel::tool
