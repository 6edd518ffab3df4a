// Shared pieces of the Session Manager tests: scaled timings on a manual clock, an SSM client
// configuration pointed at an endpoint, agent messages as the agent would send them, and a
// local stream read and written with plain blocking calls.
#pragma once

#include <filesystem>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "aws/aws_test_support.hpp"
#include "aws/client.hpp"
#include "aws/config/environment.hpp"
#include "aws/services.hpp"
#include "ssm/agent_message.hpp"
#include "ssm/session_start.hpp"
#include "ssm/session_stream.hpp"

namespace calderix::ssm::test {

// Every timer of the session in milliseconds of real time; "now" comes from clock when given.
inline SessionTimings fast_timings(const Clock* clock = &system_clock()) {
  using namespace std::chrono_literals;
  SessionTimings t;
  t.connect_limit = 3000ms;
  t.resend_tick = 1ms;
  t.keepalive_tick = 2ms;
  t.backoff = {5ms, 5ms, 5ms, 5ms, 5ms};
  t.close_limit = 500ms;
  t.clock = clock;
  return t;
}

// An SSM client for endpoint, with the given credentials (none: a provider that has none).
inline std::shared_ptr<const aws::ServiceClient> ssm_client(const std::string& endpoint, bool with_credentials = true,
                                                            std::string region = "eu-west-1") {
  auto env = std::make_shared<aws::MapEnvironment>();
  env->set("AWS_ENDPOINT_URL", endpoint);
  aws::SdkConfig c;
  c.region = std::move(region);
  if (with_credentials) {
    c.credentials = aws::static_credentials(
        {testing::FakeAws::kAccessKeyId, testing::FakeAws::kSecretKey, "", std::nullopt, "test"});
  }
  c.http = std::make_shared<aws::HttpClient>(&aws::test::transfer_pool());
  c.env = env;
  c.retry.max_attempts = 1;
  c.skew = std::make_shared<aws::ClockSkew>();
  return std::make_shared<const aws::ServiceClient>(c, aws::services::ssm);
}

inline StartRequest start_request(std::shared_ptr<const aws::ServiceClient> client, SessionTimings timings) {
  StartRequest r;
  r.ssm = std::move(client);
  r.instance_id = "i-0123456789abcdef0";
  r.document_name = std::string(kRemoteHostDocument);
  r.parameters = remote_host_parameters("db.internal", 5432);
  r.timings = timings;
  return r;
}

inline std::string agent_output(std::int64_t seq, std::uint32_t payload_type, std::string payload,
                                std::string type = "output_stream_data") {
  return encode_agent_message(AgentMessage{std::move(type), std::move(payload), seq, 0, random_uuid(), payload_type});
}

inline std::string smux(std::uint8_t cmd, std::uint32_t id, std::string_view data = {}) {
  std::string h(8, '\0');
  h[0] = 1;
  h[1] = static_cast<char>(cmd);
  h[2] = static_cast<char>(data.size() & 0xff);
  h[3] = static_cast<char>(data.size() >> 8);
  for (int i = 0; i < 4; ++i) h[4 + static_cast<std::size_t>(i)] = static_cast<char>(id >> (8 * i));
  return h + std::string(data);
}

// Blocking helpers for the caller's end of a session stream.
// False when the peer went away first.
inline bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}
// Reads until n bytes, end of file or the limit; what arrived.
inline std::string read_some(int fd, std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buf[65536];
  while (out.size() < n) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t got = ::recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
    if (got <= 0) break;
    out.append(buf, static_cast<std::size_t>(got));
  }
  return out;
}
// True when the peer ended the stream (end of file) within the limit.
// How many of this process's open files are in folder (unlinked ones included).
inline std::size_t open_files_in(const std::filesystem::path& folder) {
  std::size_t n = 0;
  std::error_code ec;
  const std::string prefix = folder.string() + "/";
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    const auto target = std::filesystem::read_symlink(fd.path(), ec);
    if (!ec && target.string().starts_with(prefix)) ++n;
  }
  return n;
}

inline bool reads_eof(int fd, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
  char c;
  return ::recv(fd, &c, 1, MSG_PEEK) == 0;
}

// True when the peer reset the connection (ECONNRESET) within the limit: a cut, not an end.
inline bool reads_reset(int fd, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
  char c;
  return ::recv(fd, &c, 1, MSG_PEEK) < 0 && errno == ECONNRESET;
}

// A loopback listener; in echo mode every connection gets back what it sends, and with
// close_on_bye a connection whose bytes end in "bye" is closed after its echo.
class TcpServer {
 public:
  explicit TcpServer(bool echo, bool close_on_bye = false) : echo_(echo) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 64);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    accept_ = std::thread([this, close_on_bye] {
      for (;;) {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        if (!echo_) continue;  // accepted and left silent
        // Detached at once: a finished connection's thread gives its stack back.
        std::thread([c, close_on_bye] {
          char buf[65536];
          for (ssize_t n; (n = ::recv(c, buf, sizeof buf, 0)) > 0;) {
            const std::string_view got(buf, static_cast<std::size_t>(n));
            write_all(c, got);
            if (close_on_bye && got.ends_with("bye")) break;
          }
          ::close(c);
        }).detach();
      }
    });
  }
  TcpServer(const TcpServer&) = delete;
  TcpServer& operator=(const TcpServer&) = delete;
  ~TcpServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    accept_.join();
  }
  int port() const { return port_; }

 private:
  bool echo_;
  int fd_ = -1;
  int port_ = 0;
  std::thread accept_;
};

}  // namespace calderix::ssm::test
