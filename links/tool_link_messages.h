// The messages of ToolLink: its error boxes (standard error without a display) and the failures
// of RootItem. docs/refgen/gen_reference.py lists them on the class's reference page: keep one
// `inline constexpr char` per text; "%s" is filled by fillMessage.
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

// RootItem: the catalogue describes a tree of more links and folders than the limit (%s).
inline constexpr char kTooManyEntries[] = "The link catalogue for this topic holds more than %s links and folders.";
// RootItem: the catalogue's "also" references lead to more work than the limit (%s steps).
inline constexpr char kTooManySteps[] =
    "The link catalogue for this topic takes more than %s steps to build; its \"also\" references lead to the "
    "same sections too many times.";

}  // namespace pendrel::links::tool_link_messages
