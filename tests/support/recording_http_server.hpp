// A plain HTTP/1.1 server on a free loopback port that writes down each request's first line and
// then behaves as the test asks: answers "200 OK" with an empty body, stays silent with the
// connection open (a peer that stalls), closes the connection once the request is in (a peer
// that dies), answers a JSON-protocol error (500 InternalFailure, 400 ThrottlingException,
// 503 SlowDown), sends the head of a 200 answer and half its body before closing (a cut
// answer), or answers "200 OK" with a body that never ends (zeros, no length) until the client
// goes. One connection at a time, on a thread of its own; stopped with the object.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_listener.hpp"

namespace calderix::testing {

class RecordingHttpServer {
 public:
  enum class Mode { answer, stall, close, server_error, throttled, slow_down, cut, endless };

  explicit RecordingHttpServer(Mode mode = Mode::answer) : mode_(mode) {
    thread_ = std::thread([this] { serve(); });
  }
  ~RecordingHttpServer() {
    stop_ = true;
    thread_.join();
  }
  RecordingHttpServer(const RecordingHttpServer&) = delete;
  RecordingHttpServer& operator=(const RecordingHttpServer&) = delete;

  std::uint16_t port() const { return listener_.port; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port()); }
  void set_mode(Mode mode) { mode_ = mode; }

  // Body bytes sent in endless mode, and whether a client is connected now.
  std::uint64_t bytes_sent() const { return sent_.load(); }
  bool connected() const { return connected_.load(); }

  // The first line of every request received so far ("PUT /b/a/../k HTTP/1.1").
  std::vector<std::string> request_lines() const {
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  // Waits up to 20 ms for fd to become readable; false while it is not.
  static bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 20) > 0;
  }

  void serve() {
    while (!stop_) {
      if (!readable(listener_.fd)) continue;
      const int fd = ::accept4(listener_.fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      connected_ = true;
      talk(fd);
      ::close(fd);
      connected_ = false;
    }
  }

  // Serves the requests of one connection until the client closes it or the mode ends it.
  void talk(int fd) {
    std::string in;
    while (!stop_) {
      const auto head_end = in.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        {
          std::lock_guard lock(mu_);
          lines_.push_back(in.substr(0, in.find("\r\n")));
        }
        const std::size_t body = content_length(in.substr(0, head_end));
        if (!read_at_least(fd, in, head_end + 4 + body)) return;
        in.erase(0, head_end + 4 + body);
        switch (mode_.load()) {
          case Mode::close:
            return;
          case Mode::stall:
            while (!stop_ && !readable(fd)) {
            }
            return;
          case Mode::endless: {
            static const std::string kHead = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
            if (::send(fd, kHead.data(), kHead.size(), MSG_NOSIGNAL) < 0) return;
            static const std::string kZeros(1 << 16, '\0');
            while (!stop_) {
              pollfd p{fd, POLLOUT, 0};
              if (::poll(&p, 1, 20) <= 0) continue;
              if (p.revents & (POLLERR | POLLHUP)) return;
              const ssize_t n = ::send(fd, kZeros.data(), kZeros.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
              if (n < 0 && errno != EAGAIN) return;
              if (n > 0) sent_ += static_cast<std::uint64_t>(n);
            }
            return;
          }
          case Mode::answer: {
            static const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
            if (::send(fd, kOk.data(), kOk.size(), MSG_NOSIGNAL) < 0) return;
            continue;
          }
          case Mode::server_error:
            if (!answer_error(fd, "500 Internal Server Error", "InternalFailure")) return;
            continue;
          case Mode::throttled:
            if (!answer_error(fd, "400 Bad Request", "ThrottlingException")) return;
            continue;
          case Mode::slow_down:
            if (!answer_error(fd, "503 Service Unavailable", "SlowDown")) return;
            continue;
          case Mode::cut: {
            static const std::string kHalf =
                "HTTP/1.1 200 OK\r\nContent-Type: application/x-amz-json-1.0\r\nContent-Length: 40\r\n\r\n{\"executionArn\":";
            (void)::send(fd, kHalf.data(), kHalf.size(), MSG_NOSIGNAL);
            return;
          }
        }
      }
      if (!read_some(fd, in)) return;
    }
  }

  static bool answer_error(int fd, const std::string& status, const std::string& code) {
    const std::string body = "{\"__type\":\"" + code + "\",\"message\":\"injected\"}";
    const std::string answer = "HTTP/1.1 " + status + "\r\nContent-Type: application/x-amz-json-1.0\r\nx-amzn-ErrorType: " +
                               code + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) >= 0;
  }

  bool read_some(int fd, std::string& in) {
    while (!stop_) {
      if (!readable(fd)) continue;
      char buf[4096];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return false;
      in.append(buf, static_cast<std::size_t>(n));
      return true;
    }
    return false;
  }

  bool read_at_least(int fd, std::string& in, std::size_t size) {
    while (in.size() < size) {
      if (!read_some(fd, in)) return false;
    }
    return true;
  }

  static std::size_t content_length(const std::string& head) {
    std::string lower;
    for (char c : head) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    const auto at = lower.find("\r\ncontent-length:");
    return at == std::string::npos ? 0 : std::stoul(lower.substr(at + 17));
  }

  LoopbackListener listener_;
  std::atomic<Mode> mode_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> sent_{0};
  std::atomic<bool> connected_{false};
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
  std::thread thread_;
};

}  // namespace calderix::testing
