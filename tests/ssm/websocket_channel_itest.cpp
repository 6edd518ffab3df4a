// The WebSocket channel against a server that pings and closes (the C++ bench agent's /v1/ping):
// a ping is answered with its payload and counts as a sign of life, data frames pass both
// ways, and a close from the server ends the reading.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <filesystem>

#include "core/with_timeout.hpp"
#include "ssm/bench_agent.hpp"
#include "ssm/tls_client_config.hpp"
#include "ssm/websocket_channel.hpp"
#include "support/fake_aws.hpp"
#include "support/run_task.hpp"

namespace calderix::ssm {
namespace {

using namespace std::chrono_literals;

TEST(SsmWebSocketChannel, AnswersPingsAndSeesTheServerClose) {
  testing::FakeAws fake;  // for the Node agent's certificate, which the bench agent serves too
  if (!fake.available()) GTEST_SKIP() << "node or the fake endpoint is not available";
  const std::string ca = fake.control("GET", "/ssm/agent")["caFile"].get<std::string>();
  ::setenv("SSL_CERT_FILE", ca.c_str(), 1);
  test::BenchAgent agent(std::filesystem::path(ca).parent_path(), "127.0.0.1:9");
  ASSERT_TRUE(agent.running()) << "calderix-ssm-bench-agent did not start";

  Runtime rt{Runtime::Options{2, 2}};
  auto tls = std::get<0>(build_tls_client_config());
  const std::string port = std::to_string(agent.port());
  WebSocketTarget target{"localhost", port, "localhost:" + port, "/v1/ping", {}};
  std::vector<std::string> seen;
  int signs_of_life = 0;
  testing::run_task(rt, asio::co_spawn(asio::make_strand(rt.executor()), [&]() -> Task<void> {
    auto ws = co_await connect_websocket(target, tls, 5s, 1 << 20);
    if (!ws) co_return;
    ws->on_control_frame([&] { ++signs_of_life; });
    // A frame that does not come within the limit shows as "none".
    auto note = [&](const std::optional<ChannelFrame>& f) {
      static const char* kinds[] = {"binary", "text", "closed", "failed"};
      seen.push_back(f ? std::string(kinds[static_cast<int>(f->kind)]) + ":" + f->bytes.substr(0, 30) : "none");
    };
    note(co_await with_timeout(ws->read(), 10s));  // the answer to our pong
    co_await ws->write_binary(std::string(70000, 'b'));
    const auto echoed = co_await with_timeout(ws->read(), 10s);
    seen.push_back(echoed && echoed->bytes == std::string(70000, 'b') ? "echo" : "bad echo");
    co_await ws->write_text("close-please");
    note(co_await with_timeout(ws->read(), 10s));
  }, asio::use_awaitable));
  EXPECT_EQ(seen, (std::vector<std::string>{"text:pong:are-you-there", "echo", "closed:"}));
  EXPECT_EQ(signs_of_life, 1);
  rt.shutdown();
  EXPECT_EQ(agent.finish().find("error:"), std::string::npos);
  ::unsetenv("SSL_CERT_FILE");
}

}  // namespace
}  // namespace calderix::ssm
