// NamedList: entries in the order they were added, found by name without regard to letter case,
// the first match winning. Duplicate names are allowed; removing the first of a name uncovers
// the next. Lists past a handful of entries keep a hash index beside the order, so finding,
// adding and removing cost the same in a list of 100,000 entries as in a list of ten.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pendrel/western_case.h"

namespace pendrel::support {

// Settings names are working text (Windows-1252), compared in that code page's letter case.
inline std::string foldName(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = westernLowerByte(c);
  return out;
}

inline bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (westernLowerByte(a[i]) != westernLowerByte(b[i])) return false;
  return true;
}

// Entry is movable; NameOf(const Entry&) gives its name (std::string_view).
template <class Entry, class NameOf>
class NamedList {
 public:
  std::size_t size() const { return live_; }
  bool empty() const { return live_ == 0; }

  // The first entry with that name, or null.
  Entry* find(std::string_view name) { return slotEntry(firstSlot(name)); }
  const Entry* find(std::string_view name) const { return slotEntry(firstSlot(name)); }

  Entry& append(Entry entry) {
    const std::size_t at = slots_.size();
    slots_.push_back(Slot{std::move(entry), kNone, true});
    ++live_;
    if (index_) link(at);
    else if (live_ > kIndexFrom) buildIndex();
    return slots_[at].entry;
  }

  // Destroys the first entry with that name; false when there is none.
  bool removeFirst(std::string_view name) {
    const std::size_t at = firstSlot(name);
    if (at == kNone) return false;
    if (index_) {
      auto chain = index_->find(foldName(name));
      chain->second.first = slots_[at].next;
      if (chain->second.first == kNone) index_->erase(chain);
    }
    Slot& s = slots_[at];
    s.live = false;
    --live_;
    ++dead_;
    s.entry = Entry();  // destroyed while the list is consistent
    if (dead_ > kCompactFrom && dead_ > live_) compact();
    return true;
  }

  // Moves every entry, in order, to the end of `out`; the list is left empty.
  void takeAll(std::vector<Entry>& out) {
    for (Slot& s : slots_)
      if (s.live) out.push_back(std::move(s.entry));
    clear();
  }

  void clear() {
    slots_.clear();
    index_.reset();
    live_ = dead_ = 0;
  }

  // The entry at a position counted over the live entries, or null outside the range.
  // Reading by position first drops the slots of removed entries (the list stays the same list).
  Entry* at(std::size_t i) {
    if (i >= live_) return nullptr;
    if (dead_) compact();
    return &slots_[i].entry;
  }
  const Entry* at(std::size_t i) const {
    if (i >= live_) return nullptr;
    if (dead_) compact();
    return &slots_[i].entry;
  }

  // Calls f(entry) for each entry in order, without reshaping the list.
  template <class F>
  void forEach(F&& f) const {
    for (const Slot& s : slots_)
      if (s.live) f(s.entry);
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  static constexpr std::size_t kIndexFrom = 8;     // shorter lists are scanned
  static constexpr std::size_t kCompactFrom = 16;  // removed slots tolerated before compacting

  struct Slot {
    Entry entry;
    std::size_t next;  // the next slot with the same folded name (indexed lists only)
    bool live;
  };
  struct Chain {
    std::size_t first, last;
  };

  static std::string_view nameOf(const Entry& e) { return NameOf{}(e); }

  Entry* slotEntry(std::size_t at) { return at == kNone ? nullptr : &slots_[at].entry; }
  const Entry* slotEntry(std::size_t at) const { return at == kNone ? nullptr : &slots_[at].entry; }

  std::size_t firstSlot(std::string_view name) const {
    if (index_) {
      auto chain = index_->find(foldName(name));
      return chain == index_->end() ? kNone : chain->second.first;
    }
    for (std::size_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].live && sameName(nameOf(slots_[i].entry), name)) return i;
    return kNone;
  }

  void link(std::size_t at) const {
    auto [chain, added] = index_->try_emplace(foldName(nameOf(slots_[at].entry)), Chain{at, at});
    if (!added) {
      slots_[chain->second.last].next = at;
      chain->second.last = at;
    }
  }

  void buildIndex() const {
    index_ = std::make_unique<Index>();
    index_->reserve(live_ * 2);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      slots_[i].next = kNone;
      if (slots_[i].live) link(i);
    }
  }

  // Drops the removed slots; positions change, so the index is rebuilt.
  void compact() const {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].live) {
        if (kept != i) slots_[kept] = std::move(slots_[i]);
        ++kept;
      }
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(kept), slots_.end());
    dead_ = 0;
    if (live_ > kIndexFrom) buildIndex();
    else {
      index_.reset();
    }
  }

  // Compacting reshapes the storage but not the list, so a const reader may do it.
  mutable std::vector<Slot> slots_;
  // Folded name -> its slots, in order; only for lists past kIndexFrom entries, so the many
  // short lists (the values of every item) carry no empty table.
  using Index = std::unordered_map<std::string, Chain>;
  mutable std::unique_ptr<Index> index_;
  mutable std::size_t dead_ = 0;
  std::size_t live_ = 0;
};

}  // namespace pendrel::support
