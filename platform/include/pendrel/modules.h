// Loaded modules as the library names them: 32-bit handles (0 = the host program), their files,
// and the version note a module carries (an ELF note ".note.package" of owner "FDO" holding a
// JSON object, written by the build's pendrel_stamp_version).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "pendrel/com.h"

namespace pendrel {

// The handle of the loaded object that contains `address`; 0 for the host program.
PENDREL_API uint32_t moduleHandleOf(const void* address);
// The module's full path (UTF-8), or nothing for an unknown handle.
PENDREL_API std::optional<std::string> moduleFileName(uint32_t handle);
// The version note's fields, empty when the file has none (or is no ELF file).
PENDREL_API std::map<std::string, std::string> readVersionNote(const std::string& file);

}  // namespace pendrel

extern "C" {
// For hosts: the handle of a loaded module by its path, 0 for a null path (the host program
// itself), 0xFFFFFFFF when no module of that path is loaded.
PENDREL_API uint32_t PendrelGetModuleHandle(const char* path);
}
