// The finder's folder tokens: "{$WW}\", "{$ADU}\" and the rest, each standing for a folder of
// this machine and user. Other parts of the library list them (the find-file test dialog) through
// GetFolderTokens.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pendrel::util {

inline constexpr std::size_t kFolderTokenCount = 23;

// Appends the 23 folder tokens to `list`, in their fixed order, each with its trailing "\".
void GetFolderTokens(std::vector<std::string>& list);

// The token at `index` (0 to 22), as GetFolderTokens spells it.
const char* folderToken(std::size_t index);

// The folder that the token at `index` stands for, as a native UTF-8 path with a trailing "/".
// Tokens 6 to 20 create the maker's folders concerned. Raises "Special folder not available."
// when the platform cannot tell the folder.
std::string folderOfToken(std::size_t index);

// Tokens 21 and 22 have no folder of their own: they stand for the root ("/", "/<program>/").
constexpr bool isRootToken(std::size_t index) { return index >= 21; }

}  // namespace pendrel::util
