#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the update tests: fixed answers by
// path, answers that stall, bodies without a length. One thread accepts, one
// thread per connection answers; everything stops in the destructor.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rodent::test {

struct Reply {
  int status = 200;
  std::string body;
  std::string location;        // a Location header (redirects)
  bool stall = false;          // accept, read the request, never answer
  bool stall_in_body = false;  // send the headers and half of the body, then nothing
  bool no_length = false;      // no Content-Length: the body ends when the connection closes
};

// What both test servers share: a listener on 127.0.0.1 with a port of its
// own, one thread that accepts and one per connection (Serve), the answers
// by path and the requests seen. A derived server calls Stop() in its
// destructor, before its own members go.
class LoopbackServer {
 public:
  LoopbackServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(listener_, 16) == 0) {
      socklen_t len = sizeof addr;
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
      port_ = ntohs(addr.sin_port);
    }
  }
  virtual ~LoopbackServer() { ::close(listener_); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }

  void Set(const std::string& path, Reply a) {
    std::lock_guard lock(mutex_);
    answers_[path] = std::move(a);
  }
  void Set(const std::string& path, const std::string& body) { Set(path, Reply{200, body}); }
  std::vector<std::string> Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 protected:
  virtual void Serve(int fd) = 0;

  // Called by the derived server once it is ready.
  void StartAccepting() { acceptor_ = std::thread([this] { AcceptLoop(); }); }
  void Stop() {
    stop_.store(true);
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> workers;
    {
      std::lock_guard lock(mutex_);
      workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
  }
  bool stopping() const { return stop_.load(); }

  // The path of a request's first line ("GET /x HTTP/1.1" -> "/x"), noted
  // among the requests, and the answer set for it (404 when none is).
  Reply Answer(const std::string& request) {
    const size_t sp1 = request.find(' ');
    const size_t sp2 = request.find(' ', sp1 + 1);
    const std::string path =
        sp1 == std::string::npos || sp2 == std::string::npos ? "" : request.substr(sp1 + 1, sp2 - sp1 - 1);
    std::lock_guard lock(mutex_);
    requests_.push_back(path);
    if (auto it = answers_.find(path); it != answers_.end()) return it->second;
    return Reply{404, "not found\n"};
  }

  // The status line and headers of an answer.
  static std::string Head(const Reply& a) {
    std::string head = "HTTP/1.1 " + std::to_string(a.status) + " X\r\nConnection: close\r\n";
    if (!a.location.empty()) head += "Location: " + a.location + "\r\n";
    if (!a.no_length) head += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
    return head + "\r\n";
  }

 private:
  void AcceptLoop() {
    while (!stop_.load()) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mutex_);
      workers_.emplace_back([this, fd] { Serve(fd); });
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::map<std::string, Reply> answers_;
  std::vector<std::string> requests_;
};

class TestServer final : public LoopbackServer {
 public:
  TestServer() { StartAccepting(); }
  ~TestServer() override { Stop(); }

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port()); }
  std::string Url(const std::string& path) const { return Base() + path; }

 private:
  // Waits until the server stops or the client hangs up.
  void Hold(int fd) {
    while (!stopping()) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) {
        char c;
        if (::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return;
        ::recv(fd, &c, 1, MSG_DONTWAIT);
      }
    }
  }

  void SendAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
      const ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  void Serve(int fd) override {
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos && !stopping()) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    const Reply a = Answer(request);
    if (a.stall) {
      Hold(fd);
      ::close(fd);
      return;
    }
    if (a.stall_in_body) {
      SendAll(fd, Head(a) + a.body.substr(0, a.body.size() / 2));
      Hold(fd);
    } else {
      SendAll(fd, Head(a) + a.body);
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }
};

}  // namespace rodent::test
