// The messages of ToolLink's error boxes (standard error without a display). docs/refgen/
// gen_reference.py lists them on the class's reference page: keep one `inline constexpr char`
// per text; "%s" is filled by fillMessage.
#pragma once

namespace pendrel::links::tool_link_messages {

// ExecCommand: an exec:url link's address (%s) could not be opened with the desktop's browser.
inline constexpr char kUrlFailed[] =
    "Unable to start the URL for the link:\r\n\r\n%s\r\n\r\nThis could be due to an error in the link "
    "configuration,\r\nor problems starting the associated application (such as\r\na web browser.";
// ExecCommand: an assist link names no file.
inline constexpr char kAssistantFileMissing[] = "Unable to find assistant file.";
// ExecCommand: an exec link's program could not be started (the launching service's number and
// the command line).
inline constexpr char kLinkUnavailable[] =
    "Unable to link to this item [%s].\r\n\r\nThis software may not be installed on your machine\r\nor may be "
    "unavailable at the moment.\r\n\r\n%s";

}  // namespace pendrel::links::tool_link_messages
