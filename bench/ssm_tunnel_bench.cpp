// The tunnel byte path side by side in one run, each way at once, with the peak memory of this
// process for each:
//   tunnel:    a session stream -> session loop -> WebSocket over TLS -> the fake agent ->
//              a loopback TCP echo, and back (1 KiB agent messages, acknowledged)
//   websocket: the same agent server's plain WebSocket echo, frames of the same size
//   tcp:       the loopback TCP echo directly
// Usage: bench_ssm_tunnel [megabytes, default 1024]. Needs node (the fake AWS endpoint).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "peak_memory.hpp"
#include "ssm/session_loop.hpp"
#include "ssm/tls_client_config.hpp"
#include "ssm/websocket_channel.hpp"
#include "ssm/ssm_test_support.hpp"
#include "support/fake_aws.hpp"
#include "support/run_task.hpp"

namespace {

using namespace calderix;
using namespace calderix::ssm;
using namespace std::chrono_literals;

using bench::peak_mib;
using bench::reset_peak;

// Writes total bytes on fd from one thread while reading them back on this one; seconds taken.
double pump(int fd, std::size_t total) {
  const std::string block(65536, 'x');
  const auto start = std::chrono::steady_clock::now();
  std::thread writer([&] {
    for (std::size_t sent = 0; sent < total; sent += block.size()) {
      test::write_all(fd, std::string_view(block).substr(0, std::min(block.size(), total - sent)));
    }
  });
  std::size_t got = 0;
  char buf[65536];
  while (got < total) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  writer.join();
  if (got < total) std::fprintf(stderr, "only %zu of %zu bytes came back\n", got, total);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(const char* name, std::size_t bytes, double seconds) {
  std::printf("%-10s %8.1f MB/s each way  %7.2f s  peak %7.1f MiB\n", name, bytes / 1e6 / seconds, seconds, peak_mib());
}

// The plain WebSocket echo: frames of an agent message's size, written and read back at once.
Task<double> websocket_echo(std::uint16_t port, std::size_t total) {
  auto tls = std::get<0>(build_tls_client_config());
  WebSocketTarget target{"localhost", std::to_string(port), "localhost:" + std::to_string(port), "/v1/echo", {}};
  auto ws = co_await connect_websocket(target, tls, 30s, 1 << 20);
  if (!ws) throw std::runtime_error("the echo WebSocket did not open");
  const std::string frame(120 + 1024, 'x');
  const std::size_t frames = total / 1024;
  const auto start = std::chrono::steady_clock::now();
  auto ex = co_await asio::this_coro::executor;
  DataChannel* channel = ws.get();
  // The writer may still be finishing its last write when the last echo arrives: the channel
  // stays until it is done.
  asio::steady_timer writer_done(ex, asio::steady_timer::time_point::max());
  bool written = false;
  asio::co_spawn(ex, [channel, &frame, frames, &writer_done, &written]() -> Task<void> {
    for (std::size_t i = 0; i < frames; ++i) {
      const bool ok = co_await channel->write_binary(frame);
      if (!ok) break;
    }
    written = true;
    writer_done.cancel();
  }, asio::detached);
  for (std::size_t i = 0; i < frames; ++i) {
    const ChannelFrame echoed = co_await ws->read();
    if (echoed.kind != ChannelFrame::Kind::Binary || echoed.bytes.size() != frame.size()) {
      ws->abort();
      std::fprintf(stderr, "the echo WebSocket broke off after %zu frames\n", i);
      break;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!written) {
    boost::system::error_code ec;
    co_await writer_done.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  co_return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t total = (argc > 1 ? std::stoul(argv[1]) : 1024) * 1000 * 1000;
  if (!std::getenv("CALDERIX_SOURCE_DIR")) ::setenv("CALDERIX_SOURCE_DIR", CALDERIX_BENCH_SOURCE_DIR, 1);
  testing::FakeAws fake;
  if (!fake.available()) {
    std::fprintf(stderr, "the fake AWS endpoint did not start\n");
    return 1;
  }
  const Json agent = fake.control("GET", "/ssm/agent");
  ::setenv("SSL_CERT_FILE", agent["caFile"].get<std::string>().c_str(), 1);
  test::TcpServer echo(true);
  const int echo_port = echo.port();
  fake.control("POST", "/ssm/destinations", {{"db.internal:5432", "127.0.0.1:" + std::to_string(echo_port)}});

  Runtime rt{Runtime::Options{2, 2}};
  SessionTimings timings;
  auto request = test::start_request(test::ssm_client(fake.url()), timings);
  std::printf("%zu MB each way\n", total / 1000000);

  {
    auto started = testing::run_task(rt, start_ssm_session(request));
    if (!std::holds_alternative<StartedSession>(started)) {
      std::fprintf(stderr, "%s\n", std::get<SessionStartError>(started).text.c_str());
      return 1;
    }
    auto session = launch_ssm_session(rt.executor(), request, std::get<StartedSession>(std::move(started)), {});
    if (auto failure = testing::run_task(rt, wait_for_handshake(*session.ready, 30s))) {
      std::fprintf(stderr, "%s\n", failure->c_str());
      return 1;
    }
    auto stream = std::get<LocalStream>(open_session_stream(*session.handle));
    reset_peak();
    report("tunnel", total, pump(stream.fd(), total));
    testing::run_task(rt, terminate_ssm_session(*session.handle));
    if (const Json seen = fake.control("GET", "/ssm/agent"); !seen["errors"].empty()) {
      std::fprintf(stderr, "the agent saw: %s\n", seen["errors"].dump().c_str());
    }
  }
  reset_peak();
  // Its reader and writer share the stream: one strand for both, as the session loop has.
  const auto echo_port_ws = static_cast<std::uint16_t>(agent["port"].get<int>());
  report("websocket", total,
         testing::run_task(rt, asio::co_spawn(asio::make_strand(rt.executor()), websocket_echo(echo_port_ws, total),
                                              asio::use_awaitable)));
  {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(echo_port));
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    reset_peak();
    report("tcp", total, pump(fd, total));
    ::close(fd);
  }
  rt.shutdown();
  return 0;
}
