// Runs FindFile's search texts over a small sandboxed tree: the first byte gives the flags, the
// rest is the search text (tokens, lookup arguments, quotes, "|"). Searches that could reach
// outside the sandbox (any entry that does not start with a folder token under the sandbox root)
// run without the flags that write, create folders or walk whole trees.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "pendrel/ascii.h"
#include "support/reg_wrap.h"
#include "util/file_finder.h"
#include "util/folder_tokens.h"

namespace {

namespace fs = std::filesystem;
using namespace pendrel::util;

std::string sandbox() {
  std::string pattern = (fs::temp_directory_path() / "pendrel-find-fuzz-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  return pattern;
}

// Every entry starts with a folder token whose folder lies under the sandbox root, and nothing
// climbs out with "..".
bool confinedToSandbox(std::string_view text) {
  if (text.find("..") != std::string_view::npos) return false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t bar = text.find('|', start);
    if (bar == std::string_view::npos) bar = text.size();
    std::string_view entry = text.substr(start, bar - start);
    start = bar + 1;
    while (!entry.empty() && static_cast<unsigned char>(entry.front()) <= ' ') entry.remove_prefix(1);
    if (entry.empty()) continue;
    bool underRoot = false;
    for (std::size_t i = 0; i <= 20 && !underRoot; ++i) {
      const std::string_view token = folderToken(i);
      underRoot = i != 5 /* the program's own folder */ && entry.size() >= token.size() &&
                  pendrel::ascii::equalFolded(entry.substr(0, token.size() - 1), token.substr(0, token.size() - 1)) &&
                  (entry[token.size() - 1] == '\\' || entry[token.size() - 1] == '/');
    }
    if (!underRoot) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const std::string box = sandbox();
  setenv("PENDREL_REGISTRY_DIR", (box + "/registry").c_str(), 1);
  setenv("PENDREL_FOLDER_ROOT", (box + "/root").c_str(), 1);
  setenv("HOME", (box + "/home").c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");
  const std::string tree = box + "/root/tmp";
  for (const char* f : {"a.txt", "B.TXT", "b.txt", "c.csv", ".hidden", "sub/d.txt", "sub/deeper/e.csv"}) {
    fs::create_directories(fs::path(tree + "/" + f).parent_path());
    std::ofstream(tree + "/" + f) << "x";
  }
  fs::create_directory_symlink(tree, tree + "/sub/loop");
  fs::create_directories(box + "/root/usr");
  std::ofstream(box + "/root/usr/fuzz.ini") << "[Paths]\nTree=" << tree << "\nQuoted='a,b'\n";
  fs::create_directories(box + "/registry");
  pendrel::support::TRegWrap("HKCUB\\Fuzz").WriteValue("Tree", tree);
  setenv("PENDREL_FUZZ_TREE", tree.c_str(), 1);
  std::atexit([] { fs::remove_all(box); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  int flags = data[0] & 0x7F;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!confinedToSandbox(text)) flags &= kFindExists | kFindLatest | kFindFirst | kFindDirectory;
  try {
    const std::string found = findFiles(text, flags);
    // The result is a list of names: no empty name anywhere.
    if (found.starts_with('|') || found.ends_with('|') || found.find("||") != std::string::npos) std::abort();
    if ((flags & (kFindFirst | kFindLatest)) && found.find('|') != std::string::npos) std::abort();
    makeRelative(text);
  } catch (const pendrel::Error&) {
    // The errors a search text may raise: an unknown registry root, a folder the platform cannot tell.
  }
  return 0;
}
