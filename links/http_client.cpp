#include "links/http_client.h"

// The library is called through pointers, which the header's checking macros cannot wrap.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "base/message_text.h"
#include "links/http_client_messages.h"
#include "pendrel/shared_library.h"

namespace pendrel::links {
namespace {

// The transfer library, opened on the first request: linked, it would bring its TLS, Kerberos
// and LDAP libraries into every process that loads the module.
struct Curl {
  SharedLibrary library{"libcurl.so.4"};
  decltype(&::curl_global_init) globalInit = library.symbol("curl_global_init");
  decltype(&::curl_easy_init) init = library.symbol("curl_easy_init");
  decltype(&::curl_easy_cleanup) cleanup = library.symbol("curl_easy_cleanup");
  decltype(&::curl_easy_setopt) setopt = library.symbol("curl_easy_setopt");
  decltype(&::curl_easy_getinfo) getinfo = library.symbol("curl_easy_getinfo");
  decltype(&::curl_easy_perform) perform = library.symbol("curl_easy_perform");
  decltype(&::curl_easy_strerror) strerror = library.symbol("curl_easy_strerror");

  // Global set-up, once and before any transfer (it is not safe beside other threads' calls).
  Curl() {
    if (library.usable()) globalInit(CURL_GLOBAL_DEFAULT);
  }
};

const Curl& curl() {
  static const Curl loaded;
  if (!loaded.library.usable()) throw Error(fillMessage(http_messages::kCannotLoad, {loaded.library.error()}));
  return loaded;
}

// The body as it arrives, in blocks that are filled and never moved: an endless body never has
// more than the limit allocated, where a growing string would double past it first. With a
// Content-Length the limit allows, the one block is the whole body and is handed over as it is.
class Body {
 public:
  Body(const Curl& api, CURL* client, std::size_t limit) : api_(api), client_(client), limit_(limit) {}

  // False (and nothing kept) when the body would pass the limit.
  bool add(const char* data, std::size_t n) {
    if (blocks_.empty() && !announcedFits()) return false;
    if (n > limit_ - size_) return false;
    while (n > 0) {
      if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) newBlock();
      std::string& block = blocks_.back();
      const std::size_t part = std::min(n, block.capacity() - block.size());
      block.append(data, part);
      data += part;
      n -= part;
      size_ += part;
    }
    return true;
  }

  std::string take() {
    if (blocks_.size() == 1) return std::move(blocks_.front());
    std::string whole;
    whole.reserve(size_);
    for (std::string& block : blocks_) {
      whole += block;
      std::string().swap(block);
    }
    return whole;
  }

 private:
  static constexpr std::size_t kFirstBlock = std::size_t{64} << 10;

  // Whether the length the server announced (if any) fits the limit; it sizes the first block.
  bool announcedFits() {
    curl_off_t length = -1;
    if (api_.getinfo(client_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0) return true;
    if (static_cast<std::uint64_t>(length) > limit_) return false;
    announced_ = static_cast<std::size_t>(length);
    return true;
  }

  // The first block holds what was announced; later ones double what arrived, up to the limit.
  void newBlock() {
    std::size_t capacity = blocks_.empty() && announced_ > 0 ? announced_ : std::max(kFirstBlock, size_);
    capacity = std::max<std::size_t>(1, std::min(capacity, limit_ - size_));
    blocks_.emplace_back().reserve(capacity);
  }

  const Curl& api_;
  CURL* client_;
  std::size_t limit_;
  std::size_t size_ = 0, announced_ = 0;
  std::vector<std::string> blocks_;
};

struct Receiver {
  Body body;
  bool tooLarge = false;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  auto* receiver = static_cast<Receiver*>(user);
  if (receiver->body.add(data, size * count)) return size * count;
  receiver->tooLarge = true;
  return 0;  // makes the client stop the transfer
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl().cleanup(c); }
};

std::string sizeText(std::size_t n) {
  return n % (std::size_t{1} << 20) == 0 ? std::to_string(n >> 20) + " MiB" : std::to_string(n) + " bytes";
}

void check(CURLcode code, const char* what) {
  if (code != CURLE_OK) throw Error(fillMessage(http_messages::kCannotSet, {what, curl().strerror(code)}));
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
  const Curl& api = curl();
  std::unique_ptr<CURL, EasyDeleter> client(api.init());
  if (!client) throw Error(http_messages::kCannotStart);
  CURL* c = client.get();
  char message[CURL_ERROR_SIZE] = {};
  Receiver receiver{Body(api, c, limits.maxBody)};
  check(api.setopt(c, CURLOPT_ERRORBUFFER, message), "the error buffer");
  check(api.setopt(c, CURLOPT_URL, url.c_str()), "the address");
  // Plain HTTP only: an "https" address fails with the client's own message.
  check(api.setopt(c, CURLOPT_PROTOCOLS_STR, "http"), "the protocols");
  check(api.setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http"), "the protocols");
  // An empty proxy overrides any proxy named in the environment.
  check(api.setopt(c, CURLOPT_PROXY, ""), "the proxy");
  check(api.setopt(c, CURLOPT_USERAGENT, "Pendrel02"), "the user agent");
  check(api.setopt(c, CURLOPT_FAILONERROR, 1L), "error statuses");
  check(api.setopt(c, CURLOPT_NOSIGNAL, 1L), "signals");
  check(api.setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L), "the stall limit");
  check(api.setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall.count())), "the stall limit");
  check(api.setopt(c, CURLOPT_TIMEOUT, static_cast<long>(limits.total.count())), "the time limit");
  check(api.setopt(c, CURLOPT_WRITEFUNCTION, &collect), "the receiver");
  check(api.setopt(c, CURLOPT_WRITEDATA, &receiver), "the receiver");

  const auto start = std::chrono::steady_clock::now();
  const CURLcode result = api.perform(c);
  if (receiver.tooLarge)
    throw Error(fillMessage(http_messages::kTooLarge, {url, sizeText(limits.maxBody)}));
  // The client says "timed out" for the stall limit too; only the overall limit takes this long.
  if (result == CURLE_OPERATION_TIMEDOUT && std::chrono::steady_clock::now() - start >= limits.total)
    throw Error(fillMessage(http_messages::kTimeLimit, {url, std::to_string(limits.total.count())}));
  if (result != CURLE_OK) throw Error(message[0] ? std::string(message) : std::string(api.strerror(result)));
  return receiver.body.take();
}

}  // namespace pendrel::links
