// The messages of TagInterfaceList's errors. docs/refgen/gen_reference.py lists them on the
// class's reference page: keep one `inline constexpr char` per text.
#pragma once

namespace pendrel::util::tag_list_messages {

// Add: every reference number up to the largest has been handed out in this process.
inline constexpr char kNoReferencesLeft[] = "No tag list references are left.";
// Add: memory for the tag or the list's new item ran out (status E_OUTOFMEMORY); the list is unchanged.
inline constexpr char kOutOfMemory[] = "[CD060] Out of memory.";

}  // namespace pendrel::util::tag_list_messages
