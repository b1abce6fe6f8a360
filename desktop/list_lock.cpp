#include "desktop/list_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace pendrel::desktop {
namespace {

// Opens (creating it when missing) the lock file; only an ordinary file will do, so a link
// to a pipe or a device neither blocks nor gets locked in its place.
int openLockFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
  if (fd < 0) throw std::runtime_error("Cannot lock the recent list: " + path + ": " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw std::runtime_error("Cannot lock the recent list: " + path + " is not a regular file");
  }
  return fd;
}

}  // namespace

ListLock::ListLock(const std::string& listFile) : fd_(openLockFile(listFile + ".lock")) {
  // A holder lets go within milliseconds; one that does not is stuck, and waiting for ever
  // would hang the host with it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      ::close(fd_);
      throw std::runtime_error("The recent list " + listFile +
                               (error == EWOULDBLOCK ? std::string(" is busy (locked by another process)")
                                                     : std::string(" cannot be locked: ") + std::strerror(error)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

ListLock::~ListLock() { ::close(fd_); }  // closing lets go of the lock

}  // namespace pendrel::desktop
