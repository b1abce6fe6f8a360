// One plain HTTP GET through libcurl: no extra headers, no proxy, no cookies, plain HTTP only.
// The thin wrapper where the client's failures become the library's errors.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace pendrel::links {

// The overall time limit of a request: PENDREL_HTTP_TIMEOUT (a whole number of seconds, 1 or
// more) when it is set to one, else 300 seconds.
std::chrono::seconds httpTimeLimit();

struct HttpLimits {
  // A transfer that moves no data for this long is aborted, so a provider that never answers
  // cannot hold the host forever.
  std::chrono::seconds stall{120};
  // A request still under way after this long is given up, so a provider that answers a few
  // bytes at a time cannot hold the host (often on its user-interface thread) either.
  std::chrono::seconds total = httpTimeLimit();
  // A body larger than this fails instead of exhausting memory; no more than this is ever held.
  std::size_t maxBody = std::size_t{256} << 20;
};

// The whole response body, as bytes. A transport failure or an HTTP error status raises the
// client's message; nothing of a partial body is returned.
std::string httpGet(const std::string& url, const HttpLimits& limits = {});

}  // namespace pendrel::links
