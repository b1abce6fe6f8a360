/*
 * Makes one temporary sandbox per process on the first call to sandboxFolder, points the registry
 * and folder-root variables into it, and removes it with the other static objects at exit.
 * freshFolder hands out numbered sub-folders of it, and ScopedRegistry switches the registry
 * variable to one of them and puts the old value back when it ends.
 */
#include "harness/sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace pendrel::test {

namespace {
struct Sandbox {
  std::string folder;
  Sandbox() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pendrel-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so the pattern is kept in a writable string.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create the test sandbox");
    folder = pattern;
    setenv("PENDREL_REGISTRY_DIR", (folder + "/registry").c_str(), 1);
    setenv("PENDREL_FOLDER_ROOT", (folder + "/root").c_str(), 1);
    std::filesystem::create_directories(folder + "/registry");
    std::filesystem::create_directories(folder + "/root");
  }
  ~Sandbox() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};
}  // namespace

const std::string& sandboxFolder() {
  static Sandbox sandbox;
  return sandbox.folder;
}

std::string freshFolder(const std::string& name) {
  static int counter = 0;
  std::string path = sandboxFolder() + "/" + name + "-" + std::to_string(++counter);
  std::filesystem::create_directories(path);
  return path;
}

ScopedRegistry::ScopedRegistry(const std::string& name) : folder_(freshFolder(name)) {
  const char* previous = std::getenv("PENDREL_REGISTRY_DIR");
  previous_ = previous ? previous : "";
  setenv("PENDREL_REGISTRY_DIR", folder_.c_str(), 1);
}

ScopedRegistry::~ScopedRegistry() { setenv("PENDREL_REGISTRY_DIR", previous_.c_str(), 1); }

}  // namespace pendrel::test
