// An advisory lock for one read-change-write of a list file, held on a sibling lock file
// (<list>.lock) rather than on the list itself, which is replaced by renaming a new file over it.
#pragma once

#include <string>

namespace pendrel::desktop {

class ListLock {
 public:
  // Waits up to kWaitSeconds for another holder to let go, then raises std::runtime_error
  // ("The recent list ... is busy"); also raises when the lock file cannot be made.
  explicit ListLock(const std::string& listFile);
  ~ListLock();
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;

  static constexpr int kWaitSeconds = 10;

 private:
  int fd_;
};

}  // namespace pendrel::desktop
