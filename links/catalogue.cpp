#include "links/catalogue.h"

#include <algorithm>
#include <charconv>

#include "pendrel/ascii.h"
#include "support/launch.h"

namespace pendrel::links {
namespace {

using support::TMSItem;
using support::TMSSection;

// The part before the first ":".
std::string_view kindOf(std::string_view type) { return type.substr(0, type.find(':')); }

bool onPath(const std::vector<const TMSSection*>& path, const TMSSection* s) {
  return std::find(path.begin(), path.end(), s) != path.end();
}

class Counter {
 public:
  explicit Counter(const TMSSection& root) : root_(root) {}

  int topicSections(std::string_view key) {
    int n = 0;
    for (std::size_t i = 0; i < root_.SectionCount(); ++i) {
      const TMSSection* s = root_.Section(i);
      if (ascii::equalFolded(s->Name(), key)) n += sectionLinks(*s);
    }
    return n;
  }

 private:
  int sectionLinks(const TMSSection& s) {
    if (onPath(path_, &s)) return 0;
    path_.push_back(&s);
    int n = 0;
    for (std::size_t i = 0; i < s.ItemCount(); ++i) {
      const TMSItem* item = s.Item(i);
      n += ascii::equalFolded(item->Value("type"), "also") ? topicSections(item->Value("data")) : 1;
    }
    for (std::size_t i = 0; i < s.SectionCount(); ++i) n += sectionLinks(*s.Section(i));
    path_.pop_back();
    return n;
  }

  const TMSSection& root_;
  std::vector<const TMSSection*> path_;
};

std::unique_ptr<CatalogueNode> nodeOf(const TMSItem& source) {
  auto node = std::make_unique<CatalogueNode>();
  node->title = source.Value("title");
  node->command = source.Value("type") + "," + source.Value("data");
  if (node->command == ",") node->command.clear();
  node->name = source.Name();
  return node;
}

class Builder {
 public:
  explicit Builder(const TMSSection& root) : root_(root) {}

  void addTopic(CatalogueNode& tree, const std::string& topic) {
    merge(root_.FindSection(topic), tree);
    const std::size_t dot = topic.find('.');
    if (dot == std::string::npos || dot + 1 == topic.size()) return;
    merge(root_.FindSection(topic.substr(0, dot) + ".*"), tree);
    merge(root_.FindSection("*." + topic.substr(dot + 1)), tree);
  }

  void merge(const TMSSection* s, CatalogueNode& n) {
    if (!s || onPath(path_, s)) return;
    path_.push_back(s);
    for (std::size_t i = 0; i < s->ItemCount(); ++i) {
      const TMSItem& item = *s->Item(i);
      const std::string type = item.Value("type");
      if (ascii::equalFolded(kindOf(type), "also")) continue;
      const bool present = std::any_of(n.children.begin(), n.children.end(), [&](const auto& c) {
        return !c->command.empty() && c->name == item.Name();
      });
      if (present) continue;
      auto child = nodeOf(item);
      child->iconIndex = IconIndexOf(item.Value("icon"), DefaultIconName(type));
      n.children.push_back(std::move(child));
    }
    for (std::size_t i = 0; i < s->SectionCount(); ++i) {
      const TMSSection& section = *s->Section(i);
      const std::string title = section.Value("title");
      auto found = std::find_if(n.children.begin(), n.children.end(), [&](const auto& c) {
        return c->name == section.Name() || ascii::equalFolded(c->title, title);
      });
      if (found != n.children.end()) {
        merge(&section, **found);
        continue;
      }
      auto child = nodeOf(section);
      child->iconIndex = IconIndexOf(section.Value("icon"));
      if (child->iconIndex == -1) child->iconIndex = n.iconIndex != -1 ? n.iconIndex : kFolderIcon;
      CatalogueNode& added = *n.children.emplace_back(std::move(child));
      merge(&section, added);
    }
    for (std::size_t i = 0; i < s->ItemCount(); ++i) {
      const TMSItem& item = *s->Item(i);
      if (ascii::equalFolded(item.Value("type"), "also")) merge(root_.FindSection(item.Value("data")), n);
    }
    path_.pop_back();
  }

 private:
  const TMSSection& root_;
  std::vector<const TMSSection*> path_;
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
  return c.topicSections(p + "." + t) + c.topicSections("*." + t) + c.topicSections(p + ".*") +
         c.topicSections("*");
}

std::unique_ptr<CatalogueNode> BuildCatalogue(const TMSSection& root, const std::string& topics) {
  auto tree = std::make_unique<CatalogueNode>();
  Builder builder(root);
  std::string list = topics;
  while (!list.empty()) {
    const std::string topic = support::NextToken(list);
    if (!topic.empty()) builder.addTopic(*tree, topic);
  }
  builder.merge(root.FindSection("*"), *tree);
  Prune(*tree);
  return tree;
}

void Prune(CatalogueNode& node) {
  for (bool removed = true; removed;) {
    removed = false;
    for (std::size_t i = node.children.size(); i-- > 0;) {
      CatalogueNode& child = *node.children[i];
      Prune(child);
      if (child.children.empty() && child.command.empty()) {
        node.children.erase(node.children.begin() + static_cast<std::ptrdiff_t>(i));
        removed = true;
      }
    }
  }
}

}  // namespace pendrel::links
