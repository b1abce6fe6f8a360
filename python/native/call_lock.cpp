#include "call_lock.h"

#include <unordered_map>

namespace pendrel::python {

std::shared_ptr<std::recursive_mutex> callLockFor(uintptr_t identity) {
  static std::mutex tableMutex;
  static std::unordered_map<uintptr_t, std::weak_ptr<std::recursive_mutex>> table;
  static std::size_t sweepAt = 64;
  std::lock_guard<std::mutex> guard(tableMutex);
  if (auto existing = table[identity].lock()) return existing;
  auto made = std::make_shared<std::recursive_mutex>();
  table[identity] = made;
  // Objects that are gone leave expired entries; they are swept as the table doubles.
  if (table.size() >= sweepAt) {
    std::erase_if(table, [](const auto& entry) { return entry.second.expired(); });
    sweepAt = std::max<std::size_t>(64, 2 * table.size());
  }
  return made;
}

}  // namespace pendrel::python
