#include "links/http_client.h"

#include <curl/curl.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/errors.h"
#include "base/message_text.h"
#include "links/http_client_messages.h"

namespace pendrel::links {
namespace {

struct Body {
  std::string bytes;
  std::size_t limit;
  bool tooLarge = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* body = static_cast<Body*>(user);
  const std::size_t n = size * count;
  if (n > body->limit - body->bytes.size()) {
    body->tooLarge = true;
    return 0;  // makes the client stop the transfer
  }
  body->bytes.append(data, n);
  return n;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

std::string sizeText(std::size_t n) {
  return n % (std::size_t{1} << 20) == 0 ? std::to_string(n >> 20) + " MiB" : std::to_string(n) + " bytes";
}

void check(CURLcode code, const char* what) {
  if (code != CURLE_OK) throw Error(fillMessage(http_messages::kCannotSet, {what, curl_easy_strerror(code)}));
}

}  // namespace

std::chrono::seconds httpTimeLimit() {
  constexpr std::chrono::seconds kDefault{300};
  const char* text = std::getenv("PENDREL_HTTP_TIMEOUT");
  if (!text) return kDefault;
  const std::string_view t(text);
  long seconds = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), seconds);
  if (t.empty() || error != std::errc() || end != t.data() + t.size() || seconds < 1) return kDefault;
  return std::chrono::seconds(seconds);
}

std::string httpGet(const std::string& url, const HttpLimits& limits) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) throw Error(http_messages::kCannotStart);
  CURL* c = curl.get();
  char message[CURL_ERROR_SIZE] = {};
  Body body{{}, limits.maxBody};
  check(curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message), "the error buffer");
  check(curl_easy_setopt(c, CURLOPT_URL, url.c_str()), "the address");
  // Plain HTTP only: an "https" address fails with the client's own message.
  check(curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http"), "the protocols");
  check(curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http"), "the protocols");
  // An empty proxy overrides any proxy named in the environment.
  check(curl_easy_setopt(c, CURLOPT_PROXY, ""), "the proxy");
  check(curl_easy_setopt(c, CURLOPT_USERAGENT, "Pendrel02"), "the user agent");
  check(curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L), "error statuses");
  check(curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L), "signals");
  check(curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L), "the stall limit");
  check(curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall.count())), "the stall limit");
  check(curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(limits.total.count())), "the time limit");
  check(curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect), "the receiver");
  check(curl_easy_setopt(c, CURLOPT_WRITEDATA, &body), "the receiver");

  const auto start = std::chrono::steady_clock::now();
  const CURLcode result = curl_easy_perform(c);
  if (body.tooLarge)
    throw Error(fillMessage(http_messages::kTooLarge, {url, sizeText(limits.maxBody)}));
  // The client says "timed out" for the stall limit too; only the overall limit takes this long.
  if (result == CURLE_OPERATION_TIMEDOUT && std::chrono::steady_clock::now() - start >= limits.total)
    throw Error(fillMessage(http_messages::kTimeLimit, {url, std::to_string(limits.total.count())}));
  if (result != CURLE_OK) throw Error(message[0] ? std::string(message) : std::string(curl_easy_strerror(result)));
  return std::move(body.bytes);
}

}  // namespace pendrel::links
