#include "links/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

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
  check(curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect), "the receiver");
  check(curl_easy_setopt(c, CURLOPT_WRITEDATA, &body), "the receiver");

  const CURLcode result = curl_easy_perform(c);
  if (body.tooLarge)
    throw Error(fillMessage(http_messages::kTooLarge, {url, sizeText(limits.maxBody)}));
  if (result != CURLE_OK) throw Error(message[0] ? std::string(message) : std::string(curl_easy_strerror(result)));
  return std::move(body.bytes);
}

}  // namespace pendrel::links
