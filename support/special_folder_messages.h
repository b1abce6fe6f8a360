// The messages of the special folders. docs/refgen/gen_reference.py lists them on the reference
// pages of the classes that use the folders: keep one `inline constexpr char` per text.
#pragma once

namespace pendrel::support::special_folder_messages {

// A special folder (a {$...} folder token) cannot be determined, for instance without a home folder.
inline constexpr char kNotAvailable[] = "Special folder not available.";

}  // namespace pendrel::support::special_folder_messages
