// The messages of a program or document that cannot be started. docs/refgen/gen_reference.py
// lists them on the reference pages of the classes that start programs: keep one
// `inline constexpr char` per text; "%s" is filled by fillMessage.
#pragma once

namespace pendrel::support::launch_messages {

// The launching service ran out of memory or resources.
inline constexpr char kOutOfResources[] = "[AL020] Out of memory/resources launching program.";
// The program or document (%s) does not exist.
inline constexpr char kFileNotFound[] = "[AL022] File \"%s\" not found.";
// A folder on the way to the program or document (%s) does not exist.
inline constexpr char kPathNotFound[] = "[AL023] Path \"%s\" not found.";
// The file (%s) is not a program that can be run.
inline constexpr char kBadProgram[] = "[AL021] Bad program file \"%s\".";
// Any other failure, with the launching service's number.
inline constexpr char kOtherFailure[] = "[AL024] Error %s launching program";

}  // namespace pendrel::support::launch_messages
