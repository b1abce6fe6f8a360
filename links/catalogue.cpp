#include "links/catalogue.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "base/errors.h"
#include "base/message_text.h"
#include "links/tool_link_messages.h"
#include "pendrel/ascii.h"
#include "support/launch.h"

namespace pendrel::links {
namespace {

using support::TMSItem;
using support::TMSSection;

// The part before the first ":".
std::string_view kindOf(std::string_view type) { return type.substr(0, type.find(':')); }

// Counts the links of top-level sections, and of the sections their "also" items name, with an
// explicit stack. Each walk from one name counts a section once, however many references lead
// to it: a reference back into the walk, or to a section counted already, adds nothing.
class Counter {
 public:
  explicit Counter(const TMSSection& root) : root_(root) {}

  std::int64_t topicSections(std::string_view key) {
    std::int64_t n = 0;
    visited_.clear();
    stack_.push_back(Frame{nullptr, std::string(key)});
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      if (!f.section) {
        nextTopicSection(f);
        continue;
      }
      if (f.item < f.section->ItemCount()) {
        const TMSItem& item = *f.section->Item(f.item++);
        if (ascii::equalFolded(item.Value("type"), "also"))
          stack_.push_back(Frame{nullptr, item.Value("data")});
        else
          ++n;
      } else if (f.child < f.section->SectionCount()) {
        enter(f.section->Section(f.child++));
      } else {
        stack_.pop_back();
      }
    }
    return n;
  }

 private:
  // A section whose items and child sections are counted, or (section null) the top-level
  // sections of one name whose counts are summed.
  struct Frame {
    const TMSSection* section;
    std::string key;
    std::size_t item = 0, child = 0;
  };

  // Moves a topic frame to its next top-level section of that name; pops it after the last.
  void nextTopicSection(Frame& f) {
    while (f.child < root_.SectionCount()) {
      const TMSSection* s = root_.Section(f.child++);
      if (ascii::equalFolded(s->Name(), f.key)) {
        enter(s);  // may move the stack: f is not used after this
        return;
      }
    }
    stack_.pop_back();
  }

  void enter(const TMSSection* s) {
    if (visited_.insert(s).second) stack_.push_back(Frame{s, {}});
  }

  const TMSSection& root_;
  std::vector<Frame> stack_;
  std::unordered_set<const TMSSection*> visited_;
};

std::unique_ptr<CatalogueNode> nodeOf(const TMSItem& source) {
  auto node = std::make_unique<CatalogueNode>();
  node->title = source.Value("title");
  node->command = source.Value("type") + "," + source.Value("data");
  if (node->command == ",") node->command.clear();
  node->name = source.Name();
  return node;
}

// Merges sections into the tree with an explicit stack: each step of the stack is one section
// being merged into one node, in the order of the three passes over its content. A section
// already on the path being merged is not merged again inside itself, and a section merged
// into a node once is not merged into it again (a second merge would add nothing), so
// references that fan out and meet again cost one merge each.
class Builder {
 public:
  Builder(const TMSSection& root, const CatalogueLimits& limits) : root_(root), limits_(limits) {}

  void addTopic(CatalogueNode& tree, const std::string& topic) {
    merge(root_.FindSection(topic), tree);
    const std::size_t dot = topic.find('.');
    if (dot == std::string::npos || dot + 1 == topic.size()) return;
    merge(root_.FindSection(topic.substr(0, dot) + ".*"), tree);
    merge(root_.FindSection("*." + topic.substr(dot + 1)), tree);
  }

  void merge(const TMSSection* s, CatalogueNode& n) {
    enter(s, n);
    while (!stack_.empty()) {
      Frame& f = stack_.back();
      if (f.child < f.section->SectionCount()) {
        const TMSSection& section = *f.section->Section(f.child++);
        spend(1);
        enter(&section, folderFor(section, *f.node));
      } else if (f.item < f.section->ItemCount()) {
        const TMSItem& item = *f.section->Item(f.item++);
        spend(1);
        if (ascii::equalFolded(item.Value("type"), "also")) enter(root_.FindSection(item.Value("data")), *f.node);
      } else {
        onPath_.erase(f.section);
        stack_.pop_back();
      }
    }
  }

 private:
  struct Frame {
    const TMSSection* section;
    CatalogueNode* node;
    std::size_t child = 0, item = 0;  // the next child section, then the next "also" item
  };

  struct PairHash {
    std::size_t operator()(const std::pair<const TMSSection*, const CatalogueNode*>& p) const {
      const std::hash<const void*> h;
      return h(p.first) * 31 + h(p.second);
    }
  };

  // Starts merging a section into a node: its links join at once, its folders and references
  // follow from the stack.
  void enter(const TMSSection* s, CatalogueNode& n) {
    if (!s || onPath_.count(s) || !merged_.emplace(s, &n).second) return;
    onPath_.insert(s);
    addLinks(*s, n);
    stack_.push_back(Frame{s, &n});
  }

  void addLinks(const TMSSection& s, CatalogueNode& n) {
    spend(1 + s.ItemCount());
    for (std::size_t i = 0; i < s.ItemCount(); ++i) {
      const TMSItem& item = *s.Item(i);
      const std::string type = item.Value("type");
      if (ascii::equalFolded(kindOf(type), "also")) continue;
      if (hasLink(n, item.Name())) continue;
      auto& child = add(n, nodeOf(item));
      child.iconIndex = IconIndexOf(item.Value("icon"), DefaultIconName(type));
    }
  }

  // The child of n that a child section merges into: the first of the same name or title, or a
  // new folder.
  CatalogueNode& folderFor(const TMSSection& section, CatalogueNode& n) {
    if (CatalogueNode* found = firstOf(n, section.Name(), section.Value("title"))) return *found;
    CatalogueNode& child = add(n, nodeOf(section));
    child.iconIndex = IconIndexOf(section.Value("icon"));
    if (child.iconIndex == -1) child.iconIndex = n.iconIndex != -1 ? n.iconIndex : kFolderIcon;
    return child;
  }

  CatalogueNode& add(CatalogueNode& n, std::unique_ptr<CatalogueNode> child) {
    if (++entries_ > limits_.entries)
      throw Error(fillMessage(tool_link_messages::kTooManyEntries, {std::to_string(limits_.entries)}));
    CatalogueNode& added = *n.children.emplace_back(std::move(child));
    if (auto index = indexes_.find(&n); index != indexes_.end()) note(index->second, added, n.children.size() - 1);
    return added;
  }

  // What the merge looks up among a node's children: the names of its links, and the first
  // child of each name and of each title (letter case aside), by position.
  struct ChildIndex {
    std::unordered_set<std::string> linkNames;
    std::unordered_map<std::string, std::size_t> byName, byTitle;
  };

  static void note(ChildIndex& index, const CatalogueNode& child, std::size_t position) {
    if (!child.command.empty()) index.linkNames.insert(child.name);
    index.byName.emplace(child.name, position);
    index.byTitle.emplace(ascii::lowered(child.title), position);
  }

  // Whether n has a link (a child with a command) of that name.
  bool hasLink(CatalogueNode& n, const std::string& name) {
    if (ChildIndex* index = indexOf(n)) return index->linkNames.count(name) != 0;
    return std::any_of(n.children.begin(), n.children.end(),
                       [&](const auto& c) { return !c->command.empty() && c->name == name; });
  }

  // The first child of n with that name, or with that title letter case aside; null if none.
  CatalogueNode* firstOf(CatalogueNode& n, const std::string& name, const std::string& title) {
    if (ChildIndex* index = indexOf(n)) {
      const auto byName = index->byName.find(name);
      const auto byTitle = index->byTitle.find(ascii::lowered(title));
      std::size_t first = n.children.size();
      if (byName != index->byName.end()) first = byName->second;
      if (byTitle != index->byTitle.end()) first = std::min(first, byTitle->second);
      return first < n.children.size() ? n.children[first].get() : nullptr;
    }
    for (const auto& c : n.children)
      if (c->name == name || ascii::equalFolded(c->title, title)) return c.get();
    return nullptr;
  }

  // Nodes with a few children are searched; a node's index is made when it passes that and is
  // kept up to date as children are added.
  ChildIndex* indexOf(CatalogueNode& n) {
    constexpr std::size_t kSearched = 8;
    if (n.children.size() <= kSearched) return nullptr;
    auto [index, made] = indexes_.try_emplace(&n);
    if (made)
      for (std::size_t i = 0; i < n.children.size(); ++i) note(index->second, *n.children[i], i);
    return &index->second;
  }

  void spend(std::size_t steps) {
    steps_ += steps;
    if (steps_ > limits_.steps)
      throw Error(fillMessage(tool_link_messages::kTooManySteps, {std::to_string(limits_.steps)}));
  }

  const TMSSection& root_;
  const CatalogueLimits limits_;
  std::vector<Frame> stack_;
  std::unordered_set<const TMSSection*> onPath_;
  std::unordered_set<std::pair<const TMSSection*, const CatalogueNode*>, PairHash> merged_;
  std::unordered_map<const CatalogueNode*, ChildIndex> indexes_;
  std::size_t entries_ = 0, steps_ = 0;
};

}  // namespace

std::string_view DefaultIconName(std::string_view type) {
  const std::string t = ascii::lowered(type);
  if (t == "tv") return "book";
  if (t == "assist") return "assist";
  if (t == "exec:url") return "world";
  return "tool";
}

int IconIndexOf(std::string_view text, std::string_view defaultName) {
  int number = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (!text.empty() && error == std::errc() && end == text.data() + text.size() && number >= 0 &&
      number < kIconCount)
    return number;
  const std::string lowered = ascii::lowered(text);
  for (int i = 0; i < kIconCount; ++i)
    if (kIconNames[static_cast<std::size_t>(i)] == lowered) return i;
  return defaultName.empty() ? -1 : IconIndexOf(defaultName);
}

std::string NormaliseTopic(const std::string& topic, const std::string& internalName) {
  if (topic.find('.') != std::string::npos) return topic;
  return internalName.substr(0, internalName.find('.')) + "." + topic;
}

int CountLinks(const TMSSection& root, const std::string& topic) {
  const std::size_t dot = topic.find('.');
  const std::string p = topic.substr(0, dot);
  const std::string t = dot == std::string::npos ? std::string() : topic.substr(dot + 1);
  Counter c(root);
  const std::int64_t n = c.topicSections(p + "." + t) + c.topicSections("*." + t) + c.topicSections(p + ".*") +
                         c.topicSections("*");
  return static_cast<int>(std::min<std::int64_t>(n, std::numeric_limits<int>::max()));
}

std::unique_ptr<CatalogueNode> BuildCatalogue(const TMSSection& root, const std::string& topics,
                                              const CatalogueLimits& limits) {
  auto tree = std::make_unique<CatalogueNode>();
  Builder builder(root, limits);
  std::string list = topics;
  while (!list.empty()) {
    const std::string topic = support::NextToken(list);
    if (!topic.empty()) builder.addTopic(*tree, topic);
  }
  builder.merge(root.FindSection("*"), *tree);
  Prune(*tree);
  return tree;
}

CatalogueNode::~CatalogueNode() {
  // Each node is destroyed only after its children were moved out, so the destructor never
  // recurses more than one level.
  std::vector<std::unique_ptr<CatalogueNode>> pending = std::move(children);
  while (!pending.empty()) {
    std::unique_ptr<CatalogueNode> n = std::move(pending.back());
    pending.pop_back();
    for (auto& c : n->children) pending.push_back(std::move(c));
    n->children.clear();
  }
}

// One pass after the children: a child is pruned before its parent looks at it, so a folder that
// only became empty through pruning goes too, and nothing is left for a second pass.
void Prune(CatalogueNode& node) {
  struct Frame {
    CatalogueNode* node;
    std::size_t next = 0;
  };
  std::vector<Frame> stack{{&node}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < f.node->children.size()) {
      CatalogueNode* child = f.node->children[f.next++].get();
      stack.push_back({child});
      continue;
    }
    auto& children = f.node->children;
    children.erase(std::remove_if(children.begin(), children.end(),
                                  [](const auto& c) { return c->children.empty() && c->command.empty(); }),
                   children.end());
    stack.pop_back();
  }
}

}  // namespace pendrel::links
