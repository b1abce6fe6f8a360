// The finder's view of the disk: the names in one folder that match a pattern, and the same
// through every folder below it. Hidden names (starting with ".") are never seen; matches come
// in name order (byte order of the UTF-8 names), folder by folder, depth first. Links to folders
// are followed, but no folder is entered twice, so a link cycle ends; a folder that cannot be
// read contributes nothing.
#pragma once

#include <functional>
#include <string>

#include "util/wildcard.h"

namespace pendrel::util {

enum class EntryKind { File, Folder };

struct SearchRequest {
  std::string folder;  // native, with or without a trailing "/"; "" is the current folder
  WildcardPattern pattern;
  bool withFolders = false;  // folders match as well as files
  bool recurse = false;
};

// Calls `found` with each match's full path (the folder as given, a "/" and the name) and kind.
void searchFolders(const SearchRequest& request, const std::function<void(std::string&&, EntryKind)>& found);

}  // namespace pendrel::util
