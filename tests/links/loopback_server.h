// A small HTTP server on 127.0.0.1 for the tests: each connection's request is read to its blank
// line and answered with the bytes the test chose, or never answered at all.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pendrel::test {

// What a server sends after its response, again and again, until the client goes away.
struct Stream {
  std::string bytes;
  std::chrono::milliseconds pause{0};  // between two sendings
};

class LoopbackServer {
 public:
  // `response` is written as it is, then `stream` (if any) without end; without a response,
  // connections are accepted and left unanswered.
  explicit LoopbackServer(std::optional<std::string> response, std::optional<Stream> stream = std::nullopt);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // The requests received so far, each up to its blank line.
  std::vector<std::string> requests() const;

  // A plain response with a status line and a body.
  static std::string response(int status, const std::string& reason, const std::string& body);

 private:
  void serve();
  // Sends all of `bytes` unless the client goes away or the server stops; false then.
  bool send(int fd, const std::string& bytes);

  std::optional<std::string> response_;
  std::optional<Stream> stream_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<int> open_;
  std::thread thread_;
};

// A loopback port with nothing listening on it.
int closedPort();

}  // namespace pendrel::test
