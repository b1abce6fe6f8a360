// Where the tool looks for layered settings files, named without creating any folder: the
// tool reads, and a look must not leave empty folders behind.
#pragma once

#include <string>
#include <vector>

namespace pendrel::tool {

// The four "|"-lists a relative settings name stands for, most general first, as the library
// layers them: beside this program, then in the product folders of the shared application
// data, the shared documents and the user's documents. Names are working text.
std::vector<std::string> standardSettingsFiles(const std::string& relativeName);

// A settings file's "not well-formed XML: ... at offset N" reason with the line and column of
// that offset ("at line 3, column 7 (offset 120)"); other reasons come back as they are.
std::string withLineAndColumn(const std::string& reason, const std::string& fileUtf8);

}  // namespace pendrel::tool
