// The messages of the HTTP client. docs/refgen/gen_reference.py lists them on the reference
// page of the class that fetches: keep one `inline constexpr char` per text; "%s" is filled by
// fillMessage.
#pragma once

namespace pendrel::links::http_messages {

// The transfer library refused a setting (its name and the library's reason).
inline constexpr char kCannotSet[] = "HTTP client: cannot set %s: %s";
// The transfer library (libcurl) could not be loaded (the loader's reason).
inline constexpr char kCannotLoad[] = "HTTP client: cannot load the transfer library: %s";
// The transfer library could not start a transfer.
inline constexpr char kCannotStart[] = "HTTP client: cannot start a transfer";
// The response (from the address given) is larger than the limit and was dropped unread. A
// transfer that fails otherwise gives the transfer library's own message.
inline constexpr char kTooLarge[] = "The response from %s is larger than %s and was not read.";
// The response (from the address given) had not arrived when the overall time limit (%s
// seconds) was reached.
inline constexpr char kTimeLimit[] =
    "The response from %s did not arrive within %s seconds, the time limit of HTTP requests (PENDREL_HTTP_TIMEOUT).";

}  // namespace pendrel::links::http_messages
