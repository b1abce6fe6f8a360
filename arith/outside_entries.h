// A run's record of what it took from outside, in order: at most as many entries as the code has
// outside steps (known at translation), so the usual few stay on the caller's stack and a long
// code takes its room on the heap once, before the run.
#pragma once

#include <cstddef>
#include <vector>

namespace pendrel::arith {

template <class Entry>
class OutsideEntries {
 public:
  explicit OutsideEntries(std::size_t expected) : data_(inline_) {
    if (expected > kInline) {
      heap_.resize(expected);
      data_ = heap_.data();
    }
  }
  OutsideEntries(const OutsideEntries&) = delete;
  OutsideEntries& operator=(const OutsideEntries&) = delete;

  void add(const Entry& e) { data_[count_++] = e; }
  // The room itself, for a run that writes its entries in place and counts them itself.
  Entry* room() { return data_; }
  const Entry* data() const { return data_; }
  std::size_t size() const { return count_; }
  const Entry& operator[](std::size_t i) const { return data_[i]; }

 private:
  static constexpr std::size_t kInline = 16;
  Entry inline_[kInline];
  std::vector<Entry> heap_;
  Entry* data_;
  std::size_t count_ = 0;
};

}  // namespace pendrel::arith
