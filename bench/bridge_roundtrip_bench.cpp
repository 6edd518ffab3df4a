// Page bridge round trip against a bare echo on the same loopback WebSocket transport.
// Each side gets 10,000 sequential calls from one client; median and p99 are printed side by side.
//   bridge: {"kind":"call",...} -> JSON parse -> allow list -> dispatcher -> reply JSON
//   echo:   the same frame sent straight back by the same host, no bridge
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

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

Stats run_client(std::uint16_t port, const std::string& token, const std::string& frame) {
  boost::asio::io_context io;
  tcp::resolver resolver(io);
  websocket::stream<tcp::socket> ws(io);
  boost::asio::connect(ws.next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);
  ws.set_option(websocket::stream_base::decorator(
      [&](websocket::request_type& req) { req.set(beast::http::field::origin, origin); }));
  ws.handshake("127.0.0.1:" + std::to_string(port), "/bridge?token=" + token);
  ws.text(true);
  beast::flat_buffer buffer;
  std::vector<double> samples;
  samples.reserve(kCalls);
  for (int i = 0; i < kWarmup + kCalls; ++i) {
    const auto start = std::chrono::steady_clock::now();
    ws.write(boost::asio::buffer(frame));
    buffer.clear();
    ws.read(buffer);
    const auto end = std::chrono::steady_clock::now();
    if (i >= kWarmup) samples.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  ws.close(websocket::close_code::normal);
  std::sort(samples.begin(), samples.end());
  return {samples[samples.size() / 2], samples[samples.size() * 99 / 100]};
}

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

  const Stats echo = run_client(echo_port, token, frame);
  const Stats bridge = run_client(bridge_port, token, frame);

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
