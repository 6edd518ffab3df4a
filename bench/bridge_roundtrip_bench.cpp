// Page bridge round trip against a bare echo on the same loopback WebSocket transport.
// Each side gets 10,000 sequential calls from a client of its own; median and p99 are printed side
// by side. The two take turns, 500 calls at a time, so that both meet the machine in the same
// states (one side measured after the other gave the echo, run first, a faster turn in some
// runs: its median moved between 28 and 35 us from run to run while the bridge's held at 38).
// Taking turns was not enough: where the scheduler put each host's thread against the client's
// decided it, run by run. So both hosts' threads share one core and the client has another (the
// first two this process may use), the same placement for both.
//   bridge: {"kind":"call",...} -> JSON parse -> allow list -> dispatcher -> reply JSON
//   echo:   the same frame sent straight back by the same host, no bridge
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "shell/page_call.hpp"
#include "shell/headless/headless_shell.hpp"
#include "shell/headless/loopback_host.hpp"
#include "bench_row.hpp"

namespace {

using namespace calderix;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

constexpr int kCalls = 10'000;
constexpr int kWarmup = 500;

// Answers every program command at once with its arguments, so only the bridge is measured.
class EchoDispatcher : public CommandDispatcher {
 public:
  bool dispatch(CommandCall&& call) override {
    call.reply.resolve(call.args ? *call.args : Json());
    return true;
  }
};

struct Stats {
  double median_us;
  double p99_us;
};

constexpr int kTurn = 500;  // calls per turn

// One client's connection and the round trips it has timed.
class Client {
 public:
  Client(std::uint16_t port, const std::string& token) : ws_(io_) {
    tcp::resolver resolver(io_);
    boost::asio::connect(ws_.next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);
    ws_.set_option(websocket::stream_base::decorator(
        [origin](websocket::request_type& req) { req.set(beast::http::field::origin, origin); }));
    ws_.handshake("127.0.0.1:" + std::to_string(port), "/bridge?token=" + token);
    ws_.text(true);
    samples_.reserve(kCalls);
  }
  ~Client() {
    beast::error_code ignored;
    ws_.close(websocket::close_code::normal, ignored);
  }

  // n calls, each timed unless `timed` is false (the warm-up).
  void run(const std::string& frame, int n, bool timed) {
    for (int i = 0; i < n; ++i) {
      const auto start = std::chrono::steady_clock::now();
      ws_.write(boost::asio::buffer(frame));
      buffer_.clear();
      ws_.read(buffer_);
      const auto end = std::chrono::steady_clock::now();
      if (timed) samples_.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
  }

  Stats stats() {
    std::sort(samples_.begin(), samples_.end());
    return {samples_[samples_.size() / 2], samples_[samples_.size() * 99 / 100]};
  }

 private:
  boost::asio::io_context io_;
  websocket::stream<tcp::socket> ws_;
  beast::flat_buffer buffer_;
  std::vector<double> samples_;
};

}  // namespace

int main() {
  const std::string frame =
      R"({"kind":"call","id":1,"cmd":"data_folder_path","args":{"profile":"dev","region":"eu-west-1"}})";

  boost::asio::io_context bridge_io(1), echo_io(1);
  HeadlessShell shell(bridge_io);
  EchoDispatcher dispatcher;
  shell.bridge().set_dispatcher(&dispatcher);
  const std::string token = make_bridge_token();
  LoopbackHost bridge_host(bridge_io, token);
  shell.attach(bridge_host);
  const auto bridge_port = bridge_host.start();

  LoopbackHost echo_host(echo_io, token);
  echo_host.on_message([](std::string text, LoopbackHost::Reply reply, LoopbackHost::Close) { reply(std::move(text)); });
  const auto echo_port = echo_host.start();

  auto bridge_guard = boost::asio::make_work_guard(bridge_io);
  auto echo_guard = boost::asio::make_work_guard(echo_io);
  std::thread bridge_thread([&] { bridge_io.run(); });
  std::thread echo_thread([&] { echo_io.run(); });
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) >= 2) {
    int cores[2], found = 0;
    for (int c = 0; c < CPU_SETSIZE && found < 2; ++c) {
      if (CPU_ISSET(c, &allowed)) cores[found++] = c;
    }
    cpu_set_t hosts, client;
    CPU_ZERO(&hosts);
    CPU_ZERO(&client);
    CPU_SET(cores[0], &hosts);
    CPU_SET(cores[1], &client);
    pthread_setaffinity_np(bridge_thread.native_handle(), sizeof hosts, &hosts);
    pthread_setaffinity_np(echo_thread.native_handle(), sizeof hosts, &hosts);
    pthread_setaffinity_np(pthread_self(), sizeof client, &client);
  }

  Stats echo{}, bridge{};
  {
    Client echo_client(echo_port, token), bridge_client(bridge_port, token);
    echo_client.run(frame, kWarmup, false);
    bridge_client.run(frame, kWarmup, false);
    for (int done = 0; done < kCalls; done += kTurn) {
      echo_client.run(frame, kTurn, true);
      bridge_client.run(frame, kTurn, true);
    }
    echo = echo_client.stats();
    bridge = bridge_client.stats();
  }

  std::printf("round trip over the loopback WebSocket, %d calls each (microseconds)\n", kCalls);
  std::printf("%-28s %10s %10s\n", "", "median", "p99");
  std::printf("%-28s %10.1f %10.1f\n", "bare echo", echo.median_us, echo.p99_us);
  std::printf("%-28s %10.1f %10.1f\n", "command through the bridge", bridge.median_us, bridge.p99_us);
  std::printf("%-28s %9.1f%% %9.1f%%\n", "bridge over echo", 100.0 * (bridge.median_us / echo.median_us - 1),
              100.0 * (bridge.p99_us / echo.p99_us - 1));
  calderix::bench::print_row("page bridge round trip, median (peer: bare WebSocket echo; target 0.83)",
                             calderix::bench::value_text(bridge.median_us, "us"),
                             calderix::bench::value_text(echo.median_us, "us"), echo.median_us / bridge.median_us);

  bridge_host.stop();
  echo_host.stop();
  bridge_guard.reset();
  echo_guard.reset();
  bridge_io.stop();
  echo_io.stop();
  bridge_thread.join();
  echo_thread.join();
  return 0;
}
