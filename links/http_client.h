// One plain HTTP GET through libcurl: no extra headers, no proxy, no cookies, plain HTTP only.
// The thin wrapper where the client's failures become the library's errors.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace pendrel::links {

struct HttpLimits {
  // A transfer that moves no data for this long is aborted, so a provider that never answers
  // cannot hold the host forever.
  std::chrono::seconds stall{120};
  // A body larger than this fails instead of exhausting memory.
  std::size_t maxBody = std::size_t{256} << 20;
};

// The whole response body, as bytes. A transport failure or an HTTP error status raises the
// client's message; nothing of a partial body is returned.
std::string httpGet(const std::string& url, const HttpLimits& limits = {});

}  // namespace pendrel::links
