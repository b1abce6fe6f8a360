// Reading one value of an initialisation file ("[section]" lines, "key=value" lines, ";"
// comments), as the platform's profile-string reading does: sections and keys are found without
// regard to letter case, the first section and key of the name count, a value in matching quotes
// loses them, values are at most 255 characters, and the default stands in when the file,
// section or key is missing. Texts are UTF-8; the file is read as UTF-8. Only an ordinary file
// within the bounds below counts as a profile file: a pipe, a device, a folder, a file larger
// than kProfileFileLimit or one with a line longer than kProfileLineLimit gives the default.
#pragma once

#include <cstddef>
#include <string>

namespace pendrel::util {

inline constexpr std::size_t kProfileValueLimit = 255;
// Far beyond any real initialisation file; they bound what a hostile file can cost.
inline constexpr std::size_t kProfileFileLimit = std::size_t{4} << 20;
inline constexpr std::size_t kProfileLineLimit = std::size_t{64} << 10;

// `file` without a folder is looked for in the Windows folder (the platform's rule); "\" and "/"
// both separate folders.
std::string readProfileString(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& defaultValue);

}  // namespace pendrel::util
