/*
 * Wraps the dynamic loader: the constructor tries each name in turn and keeps the first handle
 * that loads, otherwise recording the loader's message, and symbol looks names up in that handle.
 */
#include "pendrel/shared_library.h"

#include <dlfcn.h>

namespace pendrel {

SharedLibrary::SharedLibrary(std::initializer_list<std::string> names) {
  for (const std::string& name : names) {
    handle_ = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle_) {
      error_.clear();
      return;
    }
    const char* why = ::dlerror();  // the loader's reason for the last name tried is reported
    error_ = why ? why : name + ": cannot be loaded";
  }
  if (error_.empty()) error_ = "no library named";
}

SharedLibrary::~SharedLibrary() {
  if (handle_) ::dlclose(handle_);
}

SharedLibrary::Symbol SharedLibrary::symbol(const char* name) {
  if (!handle_) return {nullptr};
  ::dlerror();
  void* found = ::dlsym(handle_, name);
  // A missing symbol is recorded only when no earlier message is kept.
  if (!found && error_.empty()) error_ = std::string(name) + ": symbol not found";
  return {found};
}

}  // namespace pendrel
