// A shared library opened on first use instead of at load time: what only some members need
// (the HTTP client, the desktop's launcher, the locale tables, the dialog library) stays out of
// every process that merely loads the module. Each user keeps one in a function-local static,
// which opens it once and safely across threads; a library that is missing, or lacks a symbol,
// leaves the reason in error() for the member to report.
#pragma once

#include <initializer_list>
#include <string>

#include "pendrel/com.h"

namespace pendrel {

class PENDREL_API SharedLibrary {
 public:
  // Opens the first of `names` that loads (a path, or a soname the loader looks for). It stays
  // in the process until exit: libraries with type systems or global state (GLib, ICU, Qt)
  // cannot be unloaded safely, so closing the handle leaves it mapped.
  SharedLibrary(std::initializer_list<std::string> names);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // True when the library loaded (its symbols may still be missing).
  bool loaded() const { return handle_ != nullptr; }
  // True when the library loaded and every symbol asked for was found.
  bool usable() const { return handle_ && error_.empty(); }
  // Why it is not usable: the loader's message, or the name of the missing symbol.
  const std::string& error() const { return error_; }

  // An address that converts to the function pointer type it is assigned to.
  struct Symbol {
    void* address;
    template <class Function>
    operator Function*() const {
      return reinterpret_cast<Function*>(address);
    }
  };

  // A symbol of the library or of the libraries it depends on; a missing one (nullptr) makes
  // the library unusable. Declare the target with decltype of the declared function, so the
  // compiler checks every call against the library's header:
  //   decltype(&::g_free) free = library.symbol("g_free");
  Symbol symbol(const char* name);

 private:

  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace pendrel
