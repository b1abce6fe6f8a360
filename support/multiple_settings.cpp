#include "support/multiple_settings.h"

namespace pendrel::support {

std::string TMSItem::Value(std::string_view name) const {
  const NameValue* v = values_.find(name);
  return v ? v->value : std::string();
}

void TMSItem::SetValue(std::string_view name, std::string_view value) {
  if (value.empty()) {
    values_.removeFirst(name);
  } else if (NameValue* v = values_.find(name)) {
    v->value = value;
  } else {
    values_.append(NameValue{std::string(name), std::string(value)});
  }
}

std::string TMSItem::valueNameAt(std::size_t i) const {
  const NameValue* v = values_.at(i);
  return v ? v->name : std::string();
}

std::string TMSItem::valueAt(std::size_t i) const {
  const NameValue* v = values_.at(i);
  return v ? v->value : std::string();
}

TMSSection::~TMSSection() {
  // Each section is destroyed only after its children were moved out, so the destructor never
  // recurses more than one level.
  std::vector<std::unique_ptr<TMSSection>> pending;
  sections_.takeAll(pending);
  while (!pending.empty()) {
    std::unique_ptr<TMSSection> s = std::move(pending.back());
    pending.pop_back();
    s->sections_.takeAll(pending);
  }
}

TMSItem* TMSSection::FindItem(std::string_view id) {
  auto* e = items_.find(id);
  return e ? e->get() : nullptr;
}

const TMSItem* TMSSection::FindItem(std::string_view id) const {
  auto* e = items_.find(id);
  return e ? e->get() : nullptr;
}

TMSItem& TMSSection::FindOrAddItem(std::string_view id) {
  if (TMSItem* found = FindItem(id)) return *found;
  return *items_.append(std::make_unique<TMSItem>(std::string(id)));
}

void TMSSection::DeleteItem(std::string_view id) { items_.removeFirst(id); }

const TMSSection* TMSSection::FindSection(std::string_view path) const {
  const TMSSection* s = this;
  for (;;) {
    const std::size_t slash = path.find('\\');
    auto* child = s->sections_.find(path.substr(0, slash));
    if (!child) return nullptr;
    s = child->get();
    if (slash == std::string_view::npos) return s;
    path.remove_prefix(slash + 1);
  }
}

TMSSection* TMSSection::FindSection(std::string_view path) {
  return const_cast<TMSSection*>(static_cast<const TMSSection*>(this)->FindSection(path));
}

TMSSection& TMSSection::FindOrAddSection(std::string_view path) {
  if (TMSSection* found = FindSection(path)) return *found;
  // A path that did not resolve was added before as one child named by the whole text; the
  // same text finds that child again, so a file naming it twice fills one section.
  if (auto* whole = sections_.find(path)) return **whole;
  return *sections_.append(std::make_unique<TMSSection>(std::string(path)));
}

void TMSSection::DeleteSection(std::string_view id) { sections_.removeFirst(id); }

void TMSSection::Clear() {
  sections_.clear();  // each child takes its own subtree down without recursion
  items_.clear();
}

TMSSection* TMSSection::Section(std::size_t i) {
  auto* e = sections_.at(i);
  return e ? e->get() : nullptr;
}

const TMSSection* TMSSection::Section(std::size_t i) const {
  auto* e = sections_.at(i);
  return e ? e->get() : nullptr;
}

TMSItem* TMSSection::Item(std::size_t i) {
  auto* e = items_.at(i);
  return e ? e->get() : nullptr;
}

const TMSItem* TMSSection::Item(std::size_t i) const {
  auto* e = items_.at(i);
  return e ? e->get() : nullptr;
}

}  // namespace pendrel::support
