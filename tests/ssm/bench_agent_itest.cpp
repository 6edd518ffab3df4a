// The C++ bench agent against our client: two streams through one session, each carrying bytes
// to a TCP echo and back, byte for byte, with nothing the agent objected to. Keeps the
// benchmark's peer honest (tests/fakes/ssm-agent/bench_agent.cpp).
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "core/text/hash.hpp"
#include "ssm/bench_agent.hpp"
#include "ssm/session_loop.hpp"
#include "ssm/ssm_test_support.hpp"
#include "ssm/websocket_frames.hpp"
#include "support/fake_aws.hpp"
#include "support/run_task.hpp"

namespace calderix::ssm::bench_agent_itest {
namespace {

using namespace test;
using namespace std::chrono_literals;
using calderix::testing::FakeAws;
using calderix::testing::run_task;

struct Carry {
  std::size_t payload;  // stream bytes per agent message
  std::size_t each;     // bytes per stream
  std::size_t piece;    // bytes per local write (0: all at once)
};

void PrintTo(const Carry& c, std::ostream* os) {
  *os << "payload " << c.payload << ", " << c.each << " bytes, written in pieces of " << c.piece;
}

class SsmBenchAgent : public ::testing::TestWithParam<Carry> {};

// Agent payloads of 700 bytes: smux frames straddle agent messages at other places than ours.
// Payloads of 5 bytes: every frame header the agent sends is split across its messages, and
// small local writes make our frames of many sizes, so some of their headers straddle too.
INSTANTIATE_TEST_SUITE_P(Payloads, SsmBenchAgent,
                         ::testing::Values(Carry{700, 3 * 1000 * 1000 + 17, 0}, Carry{5, 100 * 1000 + 3, 997}),
                         [](const auto& info) { return "Payload" + std::to_string(info.param.payload); });

TEST_P(SsmBenchAgent, CarriesStreamsByteForByte) {
  const Carry carry = GetParam();
  FakeAws fake;
  if (!fake.available()) GTEST_SKIP() << "node or the fake endpoint is not available";
  const Json node_agent = fake.control("GET", "/ssm/agent");
  const std::string ca = node_agent["caFile"].get<std::string>();
  ::setenv("SSL_CERT_FILE", ca.c_str(), 1);
  TcpServer echo(true);
  BenchAgent agent(std::filesystem::path(ca).parent_path(), "127.0.0.1:" + std::to_string(echo.port()), carry.payload);
  ASSERT_TRUE(agent.running()) << "calderix-ssm-bench-agent did not start";
  fake.control("POST", "/ssm/faults", {{"streamUrl", agent.stream_url()}});

  Runtime rt{Runtime::Options{2, 2}};
  const auto request = start_request(ssm_client(fake.url()), SessionTimings{});
  auto started = run_task(rt, start_ssm_session(request));
  ASSERT_TRUE(std::holds_alternative<StartedSession>(started)) << std::get<SessionStartError>(started).text;
  auto session = launch_ssm_session(rt.executor(), request, std::get<StartedSession>(std::move(started)), {});
  ASSERT_EQ(run_task(rt, wait_for_handshake(*session.ready, 10s)), std::nullopt);

  const std::size_t kEach = carry.each;
  std::vector<std::thread> clients;
  std::vector<std::string> sent(2), received(2);
  for (std::size_t i = 0; i < 2; ++i) {
    auto opened = open_session_stream(*session.handle);
    ASSERT_TRUE(std::holds_alternative<LocalStream>(opened)) << std::get<std::string>(opened);
    auto stream = std::make_shared<LocalStream>(std::get<LocalStream>(std::move(opened)));
    clients.emplace_back([&, i, stream] {
      std::string data(kEach, '\0');
      for (std::size_t k = 0; k < kEach; ++k) data[k] = static_cast<char>((k * 131 + i * 7) >> 3);
      std::thread writer([&, stream] {
        const std::size_t piece = carry.piece ? carry.piece : data.size();
        for (std::size_t at = 0; at < data.size(); at += piece)
          write_all(stream->fd(), std::string_view(data).substr(at, piece));
      });
      const std::string back = read_some(stream->fd(), kEach, 60s);
      writer.join();
      sent[i] = sha256_hex(data);
      received[i] = sha256_hex(back);
    });
  }
  for (auto& c : clients) c.join();
  EXPECT_EQ(received, sent);

  run_task(rt, terminate_ssm_session(*session.handle));
  // The agent reports a session once its connection has closed; the runtime runs until then, so
  // that the acknowledgements still queued and the terminate flag behind them go out.
  for (int i = 0; i < 2000 && agent.report().find("session ") == std::string::npos; ++i) std::this_thread::sleep_for(5ms);
  rt.shutdown();
  const std::string report = agent.finish();
  EXPECT_EQ(report.find("error:"), std::string::npos) << report;
  EXPECT_NE(report.find("unacked=0 streams=2"), std::string::npos) << report;
  ::unsetenv("SSL_CERT_FILE");
}


// The agent seals and opens its records itself once the handshake is done: a TLS 1.3 client that
// changes its key in the middle of a conversation, and asks the agent to change its own, keeps
// every frame of the echo, both ways (OpenSSL's client checks the agent's records under the
// agent's new key once it has said so).
TEST(SsmBenchAgentRecords, AKeyUpdateOfTheClientsIsTakenAndAnswered) {
  FakeAws fake;
  if (!fake.available()) GTEST_SKIP() << "node or the fake endpoint is not available";
  const std::string ca = fake.control("GET", "/ssm/agent")["caFile"].get<std::string>();
  BenchAgent agent(std::filesystem::path(ca).parent_path(), "127.0.0.1:9");
  ASSERT_TRUE(agent.running()) << "calderix-ssm-bench-agent did not start";

  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(agent.port());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_min_proto_version(ctx, TLS1_3_VERSION);
  ASSERT_EQ(SSL_CTX_load_verify_locations(ctx, ca.c_str(), nullptr), 1);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  SSL_set_tlsext_host_name(ssl, "localhost");
  ASSERT_EQ(SSL_connect(ssl), 1);

  const auto write_text = [&](std::string_view text) {
    std::size_t written = 0;
    return SSL_write_ex(ssl, text.data(), text.size(), &written) == 1 && written == text.size();
  };
  const auto read_exactly = [&](std::size_t n) {
    std::string out(n, '\0');
    for (std::size_t got = 0; got < n;) {
      std::size_t k = 0;
      if (SSL_read_ex(ssl, out.data() + got, n - got, &k) != 1) return std::string();
      got += k;
    }
    return out;
  };
  ASSERT_TRUE(write_text("GET /v1/echo HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"));
  std::string head;
  while (head.find("\r\n\r\n") == std::string::npos) {
    const std::string one = read_exactly(1);
    ASSERT_FALSE(one.empty()) << head;
    head += one;
  }
  ASSERT_EQ(head.rfind("HTTP/1.1 101", 0), 0u) << head;

  constexpr int kFrames = 64;
  int echoed = 0;
  for (int i = 0; i < kFrames; ++i) {
    if (i == kFrames / 2) {
      ASSERT_EQ(SSL_key_update(ssl, SSL_KEY_UPDATE_REQUESTED), 1);
    }
    std::string payload(3000 + i * 517, '\0');
    for (std::size_t k = 0; k < payload.size(); ++k) payload[k] = static_cast<char>(k * 7 + i);
    std::string frame;
    ws::append_client_frame(frame, ws::kBinary, payload, 0x5a5a1234u + static_cast<std::uint32_t>(i));
    if (!write_text(frame)) break;
    const std::string h = read_exactly(2);
    if (h.size() != 2 || static_cast<unsigned char>(h[0]) != 0x82) break;
    std::size_t length = static_cast<unsigned char>(h[1]) & 0x7f;
    if (length == 126) {
      const std::string l = read_exactly(2);
      if (l.size() != 2) break;
      length = (std::size_t{static_cast<unsigned char>(l[0])} << 8) | static_cast<unsigned char>(l[1]);
    }
    if (read_exactly(length) != payload) break;
    ++echoed;
  }
  EXPECT_EQ(echoed, kFrames);
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  ::close(fd);
  const std::string report = agent.finish();
  EXPECT_EQ(report.find("error:"), std::string::npos) << report;
}

}  // namespace
}  // namespace calderix::ssm::bench_agent_itest
