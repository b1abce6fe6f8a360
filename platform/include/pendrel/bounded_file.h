// Reading a whole file that has to be an ordinary file of bounded size. Pipes, devices, sockets
// and folders are refused without blocking (a pipe nobody writes to would wait for ever, a
// device such as /dev/zero never ends), and a file larger than the bound is refused before it
// is read, or as soon as it grows past the bound while being read. Links are followed.
#pragma once

#include <cstddef>
#include <string>

#include "pendrel/com.h"

namespace pendrel {

enum class FileReadStatus { Read, CannotOpen, NotRegular, TooLarge, CannotRead };

struct BoundedFile {
  FileReadStatus status = FileReadStatus::CannotOpen;
  std::string bytes;  // the whole file when status is Read, else empty
  int error = 0;      // errno for CannotOpen and CannotRead
};

// `path` is a native path (UTF-8, "/"). Never reads more than maxBytes + 1 bytes.
PENDREL_API BoundedFile readBoundedFile(const std::string& path, std::size_t maxBytes);

}  // namespace pendrel
