// The freedesktop list of recently used files (recently-used.xbel in the user's data folder),
// which file managers and file dialogs read, written through GLib's bookmark files.
#pragma once

#include <string>

namespace pendrel::desktop {

// The list's file: the local application data folder (XDG_DATA_HOME) + "/recently-used.xbel".
std::string recentListFile();

// Adds (or refreshes) `document` as used by the program `programFile` just now. Paths are UTF-8;
// a relative document path is taken from the working folder. The list is read, changed and
// written under an advisory lock on "<list>.lock", so processes adding at once keep every entry.
// A list that is not an ordinary file (a pipe, a device) or is larger than 32 MiB is neither read
// nor replaced. Raises std::runtime_error.
void addRecentDocument(const std::string& document, const std::string& programFile);

// Adds the program itself, under its name, so that it shows among recently used files too.
void addRecentProgram(const std::string& programFile, const std::string& programName);

}  // namespace pendrel::desktop
