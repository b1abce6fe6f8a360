// Names of files and folders as callers write them, with "\" or "/" between folders, turned into
// the form this system's file functions take.
#pragma once

#include <string>
#include <string_view>

namespace pendrel {

// Every "\" becomes "/"; nothing else changes (the text keeps its encoding).
inline std::string slashPath(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

}  // namespace pendrel
