// The shell's "open" on Linux. Programs start with an argument vector (never through /bin/sh,
// so no text is interpreted by a shell), with default signal dispositions, an empty signal
// mask and no descriptor of the host above 2. A bare name is a program on PATH (never one in
// the current folder) or a document in the working folder. Documents (any file whose
// extension is not a program's, executable or not) and addresses open with the desktop's
// default application (GIO), never by exec. Results are the shell's numbers: above 32 success, 0 out of
// resources, 2 file not found, 3 path not found, 5 access denied, 11 bad program file,
// 31 no application for the kind of document. Texts are UTF-8.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pendrel/com.h"

namespace pendrel {

PENDREL_API int shellOpen(const std::string& file, const std::string& parameters, const std::string& directory);
// The same with the program's arguments as they are to arrive, each one whole.
PENDREL_API int shellOpen(const std::string& file, const std::vector<std::string>& arguments,
                          const std::string& directory);

// Opens a document or an address with the desktop's default application for its kind and never
// runs it, even when it names an executable file: for callers that exist to show a page or a
// document. A bare name is a file in `directory` (the working folder when empty), never a
// program on PATH. Results as shellOpen's.
PENDREL_API int shellOpenDocument(const std::string& target, const std::string& directory = "");

// Splits parameters into arguments: blanks separate, double quotes group and are dropped.
PENDREL_API std::vector<std::string> splitParameters(const std::string& parameters);

// The full path of the program the desktop's MIME database gives for the file's kind.
PENDREL_API std::optional<std::string> programForFile(const std::string& path);

}  // namespace pendrel
