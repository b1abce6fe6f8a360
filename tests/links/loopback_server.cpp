#include "links/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace pendrel::test {
namespace {

// Binding port 0 makes the kernel pick a free port, which getsockname reads back. Any failing step
// closes the socket before throwing.
int listenOnLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot listen on the loopback address");
  }
  port = ntohs(a.sin_port);
  return fd;
}

}  // namespace

LoopbackServer::LoopbackServer(std::optional<std::string> response, std::optional<Stream> stream)
    : response_(std::move(response)), stream_(std::move(stream)) {
  listener_ = listenOnLoopback(port_);
  thread_ = std::thread([this] { serve(); });
}

// Unanswered sockets in open_ are closed only after the join, when the server thread no longer
// appends to them.
LoopbackServer::~LoopbackServer() {
  stop_ = true;
  thread_.join();
  for (int fd : open_) ::close(fd);
  ::close(listener_);
}

std::vector<std::string> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Content-Length counts the body's bytes, so a body of "ok" gives 2.
std::string LoopbackServer::response(int status, const std::string& reason, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: text/plain\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

void LoopbackServer::serve() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::string request;
    char buf[4096];
    // A 2 s silence or a closed or failed recv ends the read early, and the partial text is still
    // recorded.
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd r{fd, POLLIN, 0};
      if (::poll(&r, 1, 2000) <= 0) break;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, static_cast<std::size_t>(n));
    }
    {
      std::lock_guard lock(mutex_);
      // Without a blank line, find gives npos and substr keeps the whole text.
      requests_.push_back(request.substr(0, request.find("\r\n\r\n")));
    }
    if (response_) {
      if (send(fd, *response_) && stream_)
        while (send(fd, stream_->bytes)) std::this_thread::sleep_for(stream_->pause);
      ::close(fd);
    } else {
      open_.push_back(fd);  // accepted, never answered
    }
  }
}

// MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
bool LoopbackServer::send(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (stop_) return false;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 20) <= 0) continue;  // the client is not reading yet: look at stop_ again
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;  // the client gave up
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The port is listened on and closed at once, so its number is known with nothing behind it.
int closedPort() {
  int port = 0;
  ::close(listenOnLoopback(port));
  return port;
}

}  // namespace pendrel::test
