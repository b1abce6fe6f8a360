// The sandbox every test process runs in: a fresh temporary registry folder and folder root,
// so that no test reads or writes the real hives or folders.
#pragma once

#include <string>

namespace pendrel::test {

// The sandbox's folder (created on first use, removed at exit).
const std::string& sandboxFolder();
// A fresh sub-folder of the sandbox.
std::string freshFolder(const std::string& name);
// Points the registry at a fresh pair of hives while alive; the previous hives come back after.
class ScopedRegistry {
 public:
  explicit ScopedRegistry(const std::string& name);
  ~ScopedRegistry();
  ScopedRegistry(const ScopedRegistry&) = delete;
  ScopedRegistry& operator=(const ScopedRegistry&) = delete;
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_, previous_;
};

}  // namespace pendrel::test
