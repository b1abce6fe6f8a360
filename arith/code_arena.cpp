#include "arith/code_arena.h"

#include <mutex>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace pendrel::arith {
namespace {

constexpr std::size_t kChunk = 256 * 1024;
constexpr std::size_t kAlign = 64;

// One chunk, mapped writable and executable at two addresses. Places are handed out from its
// start; when none is in use any more, it starts over.
struct Chunk {
  uint8_t* write;
  const uint8_t* execute;
  std::size_t used = 0;
  std::size_t live = 0;
};

class Arena {
 public:
  std::shared_ptr<const CodePlace> take(std::size_t size) {
    size = (size + kAlign - 1) & ~(kAlign - 1);
    if (size > kChunk) return nullptr;
    std::lock_guard lock(mutex_);
    Chunk* chunk = nullptr;
    for (Chunk& c : chunks_) {
      if (kChunk - c.used >= size) {
        chunk = &c;
        break;
      }
    }
    if (!chunk && !(chunk = map())) return nullptr;
    auto* place = new CodePlace{chunk->write + chunk->used, chunk->execute + chunk->used, size};
    chunk->used += size;
    ++chunk->live;
    const std::size_t index = static_cast<std::size_t>(chunk - chunks_.data());
    return std::shared_ptr<const CodePlace>(place, [this, index](const CodePlace* p) {
      give(index);
      delete p;
    });
  }

 private:
  Chunk* map() {
#if defined(__linux__)
    if (failed_) return nullptr;
    const int fd = memfd_create("pendrel-code", MFD_CLOEXEC);
    if (fd < 0) return fail();
    void* write = MAP_FAILED;
    void* execute = MAP_FAILED;
    if (ftruncate(fd, kChunk) == 0) {
      write = mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      execute = mmap(nullptr, kChunk, PROT_READ | PROT_EXEC, MAP_SHARED, fd, 0);
    }
    close(fd);
    if (write == MAP_FAILED || execute == MAP_FAILED) {
      if (write != MAP_FAILED) munmap(write, kChunk);
      if (execute != MAP_FAILED) munmap(execute, kChunk);
      return fail();
    }
    chunks_.reserve(kMaxChunks);  // places keep the chunk's index, never its address
    if (chunks_.size() == kMaxChunks) return nullptr;
    chunks_.push_back({static_cast<uint8_t*>(write), static_cast<const uint8_t*>(execute)});
    return &chunks_.back();
#else
    return nullptr;
#endif
  }
  Chunk* fail() {
    failed_ = true;  // the system refuses: no use asking for every code
    return nullptr;
  }
  void give(std::size_t index) {
    std::lock_guard lock(mutex_);
    Chunk& c = chunks_[index];
    if (--c.live == 0) c.used = 0;
  }

  static constexpr std::size_t kMaxChunks = 1024;  // 256 MB of code at most
  std::mutex mutex_;
  std::vector<Chunk> chunks_;
  bool failed_ = false;
};

// Never destroyed: codes may be given back while the process ends.
Arena& arena() {
  static Arena* instance = new Arena;
  return *instance;
}

}  // namespace

std::shared_ptr<const CodePlace> takeCodePlace(std::size_t size) { return arena().take(size); }

}  // namespace pendrel::arith
