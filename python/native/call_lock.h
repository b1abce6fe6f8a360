// Calls into an object run without the interpreter lock, so other Python threads go on while
// an object works (a server answering it in this process, a window, a long computation). One
// object is still called by one thread at a time: objects are not synchronized inside, and the
// interpreter lock no longer keeps two threads apart.
#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <memory>
#include <mutex>

namespace pendrel::python {

// The lock of the object with this identity (its IUnknown), shared by every wrapper of it.
// Recursive: a callback on the calling thread may call the same object again.
std::shared_ptr<std::recursive_mutex> callLockFor(uintptr_t identity);

// Runs `call` (a call into an object) with the interpreter lock released and the object's
// lock held; the interpreter lock is released first, so a thread waiting for the object holds
// nothing a callback needs.
template <class F>
auto outsideInterpreter(std::recursive_mutex& objectLock, F&& call) {
  pybind11::gil_scoped_release released;
  std::lock_guard<std::recursive_mutex> held(objectLock);
  return call();
}

}  // namespace pendrel::python
