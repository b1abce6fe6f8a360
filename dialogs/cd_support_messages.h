// The messages of CDSupport's errors. docs/refgen/gen_reference.py lists them on the class's
// reference page: keep one `inline constexpr char` per text.
#pragma once

namespace pendrel::dialogs::cd_support_messages {

// A window handle below 0, or a module handle or test action outside the 16-bit range.
inline constexpr char kRangeCheck[] = "Range check error";

}  // namespace pendrel::dialogs::cd_support_messages
