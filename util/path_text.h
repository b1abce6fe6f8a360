// Path texts as the finder reads them: "\" and "/" both separate folders; the Windows forms of an
// absolute name (a drive letter and ":", or two backslashes) are recognised but name no place on
// this system, so they are kept as written and never looked for on disk.
#pragma once

#include <string>
#include <string_view>

#include "pendrel/path_form.h"

namespace pendrel::util {

constexpr bool isSeparator(char c) { return c == '\\' || c == '/'; }

// "C:..." or "\\...": a name on another system's drive or share.
inline bool isForeignPath(std::string_view p) {
  const bool drive = p.size() >= 2 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':';
  return drive || p.starts_with("\\\\");
}

// An entry used as it stands: "/..." here, or the Windows forms (more than two characters).
inline bool isAbsoluteEntry(std::string_view p) {
  return p.starts_with('/') || (p.size() > 2 && isForeignPath(p));
}

// The native form: every "\" becomes "/"; foreign names stay as written.
inline std::string nativePath(std::string_view p) {
  return isForeignPath(p) ? std::string(p) : slashPath(p);
}

// Position of the last separator, or npos.
inline std::size_t lastSeparator(std::string_view p) { return p.find_last_of("\\/"); }

}  // namespace pendrel::util
