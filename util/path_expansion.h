// Expanding one entry of a search text that starts with a token: a folder token ("{$ADU}\...")
// or a lookup token ("{$REG:", "{$INI:", "{$ENV:", "{$EXT:") with its arguments up to "}".
#pragma once

#include <string>
#include <string_view>

namespace pendrel::util {

// The entry with its token replaced, or empty when it expands to nothing (no token, an unknown
// token, a lookup without "}", a lookup that finds nothing). "\" and "/" are kept as written.
// Raises "Special folder not available." for a folder the platform cannot tell, and the
// registry's "[AL080]" message for a lookup key text with an unknown root.
std::string expandEntry(std::string_view entry);

}  // namespace pendrel::util
