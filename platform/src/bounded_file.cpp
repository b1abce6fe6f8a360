#include "pendrel/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pendrel {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

BoundedFile failed(FileReadStatus status, int error = 0) {
  BoundedFile f;
  f.status = status;
  f.error = error;
  return f;
}

}  // namespace

BoundedFile readBoundedFile(const std::string& path, std::size_t maxBytes) {
  // Without O_NONBLOCK, opening a pipe waits for a writer; the type is known only once it is open.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) return failed(FileReadStatus::CannotOpen, errno);
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return failed(FileReadStatus::CannotRead, errno);
  if (!S_ISREG(st.st_mode)) return failed(FileReadStatus::NotRegular);
  if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) return failed(FileReadStatus::TooLarge);
  // The size is a first guess only: the file may change while it is read, and some files
  // (those of /proc) report none.
  std::string bytes(std::min<std::uintmax_t>(static_cast<std::uintmax_t>(st.st_size), maxBytes) + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      if (bytes.size() > maxBytes) return failed(FileReadStatus::TooLarge);
      bytes.resize(std::min<std::size_t>(std::max<std::size_t>(bytes.size() * 2, 4096), maxBytes + 1));
    }
    const ssize_t got = ::read(file.get(), bytes.data() + used, bytes.size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return failed(FileReadStatus::CannotRead, errno);
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  if (used > maxBytes) return failed(FileReadStatus::TooLarge);
  bytes.resize(used);
  BoundedFile f;
  f.status = FileReadStatus::Read;
  f.bytes = std::move(bytes);
  return f;
}

}  // namespace pendrel
