// Facts about the module's own file, and the library-wide lock.
#pragma once

#include <mutex>
#include <string>

namespace pendrel::frame {

// The module's full path (symbolic links resolved) and its folder.
std::string modulePath();
std::string moduleFolder();

// The library-wide lock (guards the reference counter of the tag lists).
std::mutex& libraryLock();

}  // namespace pendrel::frame
