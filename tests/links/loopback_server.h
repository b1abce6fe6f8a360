// A small HTTP server on 127.0.0.1 for the tests: each connection's request is read to its blank
// line and answered with the bytes the test chose, or never answered at all.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pendrel::test {

class LoopbackServer {
 public:
  // `response` is written as it is; without one, connections are accepted and left unanswered.
  explicit LoopbackServer(std::optional<std::string> response);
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

  std::optional<std::string> response_;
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
