// The file finder: search texts of "|"-separated entries, each an absolute name or a name that
// starts with a folder or lookup token, found on disk with wildcards and optionally in every
// sub-folder, filtered by the flags, and joined with "|". Texts are UTF-8; results are native
// paths ("/"), except names in the Windows forms, which are kept as written.
#pragma once

#include <string>
#include <string_view>

namespace pendrel::util {

// The flag bits, as the published enumeration EFindFlags numbers them.
inline constexpr int kFindExists = 1;
inline constexpr int kFindWriteable = 2;
inline constexpr int kFindLatest = 4;
inline constexpr int kFindFirst = 8;
inline constexpr int kFindRecurse = 16;
inline constexpr int kFindDirectory = 32;
inline constexpr int kFindForcePath = 64;

// The names that the search text finds, joined with "|"; empty when none is found.
std::string findFiles(std::string_view searchText, int flags);

// The name with the first folder token whose folder begins it (letter case ignored), the rest
// written with "\" separators so the text reads the same on every system; the name unchanged
// when no folder fits.
std::string makeRelative(std::string_view name);

}  // namespace pendrel::util
