// Settings files applied to a tree, checked against a plain model of the layering rules: the
// input is up to three XML documents separated by NUL bytes, applied in order to one tree. The
// model keeps ordered vectors searched from the front; the tree must hold the same sections,
// items and values in the same order after every document.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "pendrel/text.h"
#include "support/multiple_settings.h"
#include "support/xml_document.h"

namespace {

using namespace pendrel::support;

// A named list of value pairs in the order they were first set, standing for one item of the tree.
struct ModelItem {
  std::string name;
  std::vector<std::pair<std::string, std::string>> values;

  // An empty value removes the named pair and is never stored; an existing name keeps its place.
  // For example, set("a", "") on [(a,1),(b,2)] leaves [(b,2)].
  void set(const std::string& n, const std::string& v) {
    for (auto it = values.begin(); it != values.end(); ++it)
      if (sameName(it->first, n)) {
        if (v.empty()) values.erase(it);
        else it->second = v;
        return;
      }
    if (!v.empty()) values.emplace_back(n, v);
  }
};

// Sections are held by pointer, so a pointer from find or child stays valid while sibling sections
// are added.
struct ModelSection : ModelItem {
  std::vector<std::unique_ptr<ModelSection>> sections;
  std::vector<ModelItem> items;

  ModelSection* child(std::string_view name) {
    for (auto& s : sections)
      if (sameName(s->name, name)) return s.get();
    return nullptr;
  }
  // Walks a backslash path one level at a time: "A\B" finds child A, then B inside it. Any missing
  // level gives null.
  ModelSection* find(std::string_view path) {
    const std::size_t slash = path.find('\\');
    ModelSection* c = child(path.substr(0, slash));
    if (!c || slash == std::string_view::npos) return c;
    return c->find(path.substr(slash + 1));
  }
};

// Names, ids and values enter the model only after utf8ToAnsi, which is the form the tree is
// compared in.
std::string ansi(const char* s) { return pendrel::text::utf8ToAnsi(s); }

// Every attribute becomes a value, including "id" and "load".
void store(pugi::xml_node e, ModelItem& target) {
  for (pugi::xml_attribute a : e.attributes()) target.set(ansi(a.name()), ansi(a.value()));
}

void apply(pugi::xml_node parent, ModelSection& s) {
  for (pugi::xml_node e = parent.first_child(); e; e = e.next_sibling()) {
    // Text, comments and other non-element nodes change nothing.
    if (e.type() != pugi::node_element) continue;
    // Absent attributes read as empty strings, so an element without "load" merges and one without
    // "id" uses the empty name.
    const std::string kind = e.name(), load = e.attribute("load").value(), id = ansi(e.attribute("id").value());
    if (kind == "item") {
      auto it = s.items.begin();
      while (it != s.items.end() && !sameName(it->name, id)) ++it;
      // Deleting an item that is not there is no error and leaves the model as it was.
      if (load == "delete") {
        if (it != s.items.end()) s.items.erase(it);
        continue;
      }
      // A new item goes at the end. "replace" empties the values before the element's attributes
      // are stored, so only the new ones remain.
      if (it == s.items.end()) it = s.items.insert(s.items.end(), ModelItem{id, {}});
      if (load == "replace") it->values.clear();
      store(e, *it);
    } else if (kind == "section") {
      if (load == "delete") {
        for (auto it = s.sections.begin(); it != s.sections.end(); ++it)
          if (sameName((*it)->name, id)) {
            s.sections.erase(it);
            break;
          }
        continue;
      }
      // A path that does not resolve names one child by its whole text.
      ModelSection* t = s.find(id);
      // With no match for the path, a child named by the whole id text is tried before a new
      // section is made.
      if (!t) t = s.child(id);
      if (!t) {
        s.sections.push_back(std::make_unique<ModelSection>());
        t = s.sections.back().get();
        t->name = id;
      }
      // "replace" drops the child sections and items but keeps the section's own values, which
      // store then merges.
      if (load == "replace") t->sections.clear(), t->items.clear();
      store(e, *t);
      // Nested elements apply inside the section they resolved to.
      apply(e, *t);
    }
  }
}

// A mismatch aborts, which the fuzzer reports as a crash.
void check(bool ok) {
  if (!ok) std::abort();
}

// Compares the name, the count, each pair by position, and each value looked up by its name.
void sameValues(const TMSItem& real, const ModelItem& model) {
  check(real.Name() == model.name && real.ValueCount() == model.values.size());
  for (std::size_t i = 0; i < model.values.size(); ++i) {
    check(real.valueNameAt(i) == model.values[i].first && real.valueAt(i) == model.values[i].second);
    check(real.Value(model.values[i].first) == model.values[i].second);
  }
}

void sameTree(const TMSSection& real, const ModelSection& model) {
  sameValues(real, model);
  check(real.ItemCount() == model.items.size() && real.SectionCount() == model.sections.size());
  for (std::size_t i = 0; i < model.items.size(); ++i) {
    sameValues(*real.Item(i), model.items[i]);
    check(real.FindItem(model.items[i].name) != nullptr);
  }
  for (std::size_t i = 0; i < model.sections.size(); ++i) sameTree(*real.Section(i), *model.sections[i]);
  // An index one past the end must give null for both items and sections.
  check(real.Item(model.items.size()) == nullptr && real.Section(model.sections.size()) == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  TMSSection root("");
  ModelSection model;
  std::size_t start = 0;
  // Keeping start <= size lets a trailing NUL yield a final empty document: "a\0" gives "a", then
  // "" with start 2, then stops at start 3.
  for (int document = 0; document < 3 && start <= input.size(); ++document) {
    // With no further NUL, find gives npos and the document runs to the end of the input.
    const std::size_t end = std::min(input.find('\0', start), input.size());
    const std::string bytes(input.substr(start, end - start));
    start = end + 1;
    bool parsed = true;
    try {
      XmlDocument doc(bytes);
      apply(doc.documentElement(), model);
    } catch (const pendrel::Error&) {
      parsed = false;
    }
    bool applied = true;
    try {
      ApplySettingsXml(bytes, root);
    } catch (const pendrel::Error&) {
      applied = false;
    }
    // The model and the tree must agree on whether a document is accepted. The trees are compared
    // after every document, accepted or not.
    check(parsed == applied);
    sameTree(root, model);
  }
  return 0;
}
