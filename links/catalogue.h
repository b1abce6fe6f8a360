// The tool-link catalogue as plain data: the icon name table, topic names, counting the links of a
// topic and building the tree of folders and links from a layered settings tree. The ToolLink
// object wraps the built tree into items; the dialog and the benchmark use it directly.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/multiple_settings.h"

namespace pendrel::links {

inline constexpr int kIconCount = 26;
inline constexpr std::array<std::string_view, kIconCount> kIconNames = {
    "directory", "book",   "bulb",  "calc",  "sheet", "sheets",  "world",   "graph",     "question",
    "books",     "mail",   "sound", "table", "tool",  "video",   "folder",  "assist",    "extension",
    "search",    "help",   "note",  "winhelp", "handshake", "flask", "hat", "gear"};
inline constexpr int kFolderIcon = 15;

// The icon a link of that command kind shows when its own names none.
std::string_view DefaultIconName(std::string_view type);
// A number 0..25, or a name of the table (any letter case); else the default's index, else -1.
int IconIndexOf(std::string_view text, std::string_view defaultName = {});

// A topic without a "." is placed under the host program's internal name (up to its first ".").
std::string NormaliseTopic(const std::string& topic, const std::string& internalName);

// Catalogues may nest deeper than any thread's stack allows: everything here walks them with
// explicit stacks, destruction included.
struct CatalogueNode {
  CatalogueNode() = default;
  CatalogueNode(const CatalogueNode&) = delete;
  CatalogueNode& operator=(const CatalogueNode&) = delete;
  ~CatalogueNode();

  std::string title;    // working text
  std::string command;  // "type,data"; empty for a pure folder
  std::string name;     // the id of the section or item it was made from
  int iconIndex = -1;
  std::vector<std::unique_ptr<CatalogueNode>> children;
};

// The number of links the topic shows: the links of its sections P.T, *.T, P.* and "*", the
// sections an "also" item names counted in its place. The walk from each of the four counts a
// section once: a reference to a section counted already in that walk adds nothing.
int CountLinks(const support::TMSSection& root, const std::string& topic);

// How much one tree may take. References that fan out into folders can describe a tree far
// larger than the file; building stops with a message instead of exhausting the host.
struct CatalogueLimits {
  // Links and folders made (about half a kilobyte each once the host holds them as items).
  std::size_t entries = 1'000'000;
  // Sections merged, and items and child sections looked at while merging them.
  std::size_t steps = 50'000'000;
};

// The tree for a comma-separated list of topics: each topic's sections P.T, P.* and *.T in
// turn, then "*"; folders without content are pruned. Raises an Error past the limits.
std::unique_ptr<CatalogueNode> BuildCatalogue(const support::TMSSection& root, const std::string& topics,
                                              const CatalogueLimits& limits = {});

// Removes, bottom up, every child that has no children and no command.
void Prune(CatalogueNode& node);

}  // namespace pendrel::links
