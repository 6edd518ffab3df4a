// The data channel through a company's proxy: the fake agent's stream host
// (ssmmessages.calderix.test, a name no resolver knows) is reachable only through the test's
// CONNECT proxy, which alone maps it to the agent. A session starts, carries a stream byte for
// byte, resumes after a cut, and the proxy is asked for one tunnel per data-channel connection;
// the same through an inspecting proxy whose CA is given as the profile's CA bundle. The proxy's
// refusals read as the AWS requests' do.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "aws/fault_text.hpp"
#include "aws/http/proxy.hpp"
#include "core/text/hash.hpp"
#include "ssm/session_loop.hpp"
#include "ssm/ssm_test_support.hpp"
#include "support/fake_aws.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"
#include "support/tls_front.hpp"

namespace calderix::ssm {
namespace proxied_channel_itest {

using namespace test;
using namespace std::chrono_literals;
using calderix::testing::ConnectProxy;
using calderix::testing::FakeAws;
using calderix::testing::ProxyExtras;
using calderix::testing::run_task;

constexpr const char* kStreamHost = "ssmmessages.calderix.test";
constexpr const char* kTunnelTarget = "ssmmessages.calderix.test:443";  // what the proxy is asked for

class ProxiedChannel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fake_ = new FakeAws();
    dir_ = new calderix::testing::TempDir("calderix-proxied-channel-");
    corp_ = new calderix::testing::TestCertificates(calderix::testing::make_test_certificates(dir_->path(), "corp"));
  }
  static void TearDownTestSuite() {
    delete corp_;
    delete dir_;
    delete fake_;
  }
  void SetUp() override {
    if (!fake_->available()) GTEST_SKIP() << "node or the fake endpoint is not available";
    fake_->reset();
    fake_->control("POST", "/ssm/destinations", {{"db.internal:5432", "127.0.0.1:" + std::to_string(echo_.port())}});
    fake_->control("POST", "/ssm/faults", {{"streamHost", kStreamHost}});
    timings_.backoff = {50ms, 50ms, 50ms, 50ms, 50ms};
  }

  Json agent() { return fake_->control("GET", "/ssm/agent"); }
  std::string agent_port() { return std::to_string(agent()["port"].get<int>()); }
  std::string agent_ca() { return agent()["caFile"].get<std::string>(); }

  // A start request whose SSM client has the proxy in HTTPS_PROXY and ca as its CA bundle; the API
  // itself is plain http on loopback (HTTPS_PROXY does not apply), so the proxy sees the data
  // channel's connections alone.
  StartRequest request(const std::string& proxy_url, const std::string& ca) {
    auto env = std::make_shared<aws::MapEnvironment>();
    env->set("AWS_ENDPOINT_URL", fake_->url());
    env->set("HTTPS_PROXY", proxy_url);
    aws::SdkConfig c;
    c.region = "eu-west-1";
    c.credentials = aws::static_credentials({FakeAws::kAccessKeyId, FakeAws::kSecretKey, "", std::nullopt, "test"});
    c.http = std::make_shared<aws::HttpClient>(&aws::test::transfer_pool());
    c.env = env;
    c.retry.max_attempts = 1;
    c.skew = std::make_shared<aws::ClockSkew>();
    c.ca_bundle = ca;
    c.ca_bundle_setting = "AWS_CA_BUNDLE";
    return start_request(std::make_shared<const aws::ServiceClient>(c, aws::services::ssm), timings_);
  }

  std::string start_failure(const StartRequest& r) {
    auto started = run_task(rt_, start_ssm_session(r));
    if (auto* error = std::get_if<SessionStartError>(&started)) return error->text;
    return "started";
  }

  // Starts a session through the proxy, carries 3 MB each way, cuts the channel, and carries more
  // once it resumed; the proxy's tunnels are one per data-channel connection.
  void carry_and_resume(const ConnectProxy& proxy, const std::string& ca) {
    const StartRequest r = request(proxy.url(), ca);
    auto started = run_task(rt_, start_ssm_session(r));
    ASSERT_TRUE(std::holds_alternative<StartedSession>(started)) << std::get<SessionStartError>(started).text;
    auto session = launch_ssm_session(rt_.executor(), r, std::get<StartedSession>(std::move(started)), {});
    ASSERT_EQ(run_task(rt_, wait_for_handshake(*session.ready, 10s)), std::nullopt);
    auto stream = std::get<LocalStream>(open_session_stream(*session.handle));

    std::string data(3 * 1000 * 1000, '\0');
    std::mt19937 bits(75);
    for (auto& c : data) c = static_cast<char>(bits());
    std::thread writer([&] { write_all(stream.fd(), data); });
    const std::string back = read_some(stream.fd(), data.size(), 60s);
    writer.join();
    EXPECT_EQ(back.size(), data.size());
    EXPECT_EQ(sha256_hex(back), sha256_hex(data));

    fake_->control("POST", "/ssm/faults", {{"abruptClose", true}});
    const auto until = std::chrono::steady_clock::now() + 30s;  // a bound for a loaded machine, not a wait
    while (session.handle->shared->status().kind != SessionStatus::Kind::Reconnecting &&
           std::chrono::steady_clock::now() < until) {
      run_task(rt_, sleep_for(5ms));
    }
    write_all(stream.fd(), "after the cut");
    EXPECT_EQ(read_some(stream.fd(), 13, 30s), "after the cut");
    EXPECT_EQ(session.handle->shared->status(), SessionStatus::open());

    const Json seen = agent();
    EXPECT_TRUE(seen["errors"].empty()) << seen["errors"].dump();
    ASSERT_EQ(seen["upgrades"].size(), 2u);  // the start and the resume
    EXPECT_EQ(proxy.targets(), std::vector<std::string>(2, kTunnelTarget));
    run_task(rt_, terminate_ssm_session(*session.handle));
  }

  static inline FakeAws* fake_ = nullptr;
  static inline calderix::testing::TempDir* dir_ = nullptr;
  static inline calderix::testing::TestCertificates* corp_ = nullptr;
  Runtime rt_{Runtime::Options{3, 2}};
  TcpServer echo_{true};
  SessionTimings timings_ = fast_timings();
};

TEST_F(ProxiedChannel, ATunnelThroughTheProxyCarriesAndResumes) {
  ConnectProxy proxy("tunnel", 0, dir_->path() / "tunnel.log", nullptr,
                     ProxyExtras{.map = {std::string(kTunnelTarget) + "=127.0.0.1:" + agent_port()}});
  ASSERT_TRUE(proxy.available()) << proxy.failure();
  carry_and_resume(proxy, agent_ca());
}

TEST_F(ProxiedChannel, AnInspectingProxyWithItsCaInTheBundleCarriesAndResumes) {
  ConnectProxy proxy("intercept", 0, dir_->path() / "intercept.log", corp_,
                     ProxyExtras{.map = {std::string(kTunnelTarget) + "=127.0.0.1:" + agent_port()}, .upstream_tls = true});
  ASSERT_TRUE(proxy.available()) << proxy.failure();
  carry_and_resume(proxy, corp_->ca.string());
}

// A proxy slower to open its tunnel than the limit for reaching its socket: the channel waits for
// it as the AWS requests do.
TEST_F(ProxiedChannel, AProxySlowToOpenItsTunnelIsWaitedFor) {
  ConnectProxy proxy("tunnel", 0, dir_->path() / "delayed.log", nullptr,
                     ProxyExtras{.map = {std::string(kTunnelTarget) + "=127.0.0.1:" + agent_port()}, .delay_ms = 1000});
  ASSERT_TRUE(proxy.available()) << proxy.failure();
  timings_.proxy_reach_limit = 200ms;
  timings_.connect_limit = 10s;
  EXPECT_EQ(start_failure(request(proxy.url(), agent_ca())), "started");
  EXPECT_EQ(proxy.connects(), 1);
}

// What the proxy says is told as the AWS requests tell it; a login it refused is not sent again.
TEST_F(ProxiedChannel, TheProxysRefusalsReadAsTheRequestsDo) {
  const std::string map = std::string(kTunnelTarget) + "=127.0.0.1:" + agent_port();
  {
    ConnectProxy inspecting("intercept", 0, dir_->path() / "untrusted.log", corp_, ProxyExtras{.map = {map}, .upstream_tls = true});
    ASSERT_TRUE(inspecting.available()) << inspecting.failure();
    EXPECT_EQ(start_failure(request(inspecting.url(), "")),
              "Could not open the SSM data channel: the server's TLS certificate could not be verified. If your "
              "network inspects TLS through a proxy, point AWS_CA_BUNDLE (or ca_bundle in the profile) at the "
              "proxy's CA bundle (PEM), then try again.");
  }
  {
    ConnectProxy refusing("refuse", 0, dir_->path() / "refuse.log", nullptr, ProxyExtras{.map = {map}});
    ASSERT_TRUE(refusing.available()) << refusing.failure();
    EXPECT_EQ(start_failure(request(refusing.url(), agent_ca())),
              "Could not open the SSM data channel. The proxy refused the connection to AWS (403).");
  }
  ConnectProxy login("auth", 0, dir_->path() / "login.log", nullptr, ProxyExtras{.map = {map}, .login = "ops:right pw"});
  ASSERT_TRUE(login.available()) << login.failure();
  const std::string where = "127.0.0.1:" + std::to_string(login.port());
  const std::string wrong = "http://ops:wrong%20pw@" + where;
  auto r = request(wrong, agent_ca());
  auto started = run_task(rt_, start_ssm_session(r));
  ASSERT_TRUE(std::holds_alternative<SessionStartError>(started));
  EXPECT_EQ(std::get<SessionStartError>(started),
            (SessionStartError{SessionStartError::Class::Final,
                               "Could not open the SSM data channel. The proxy did not accept the user name and "
                               "password in its URL (407). Check them in the proxy setting (HTTPS_PROXY), then try "
                               "again."}));
  EXPECT_EQ(login.connects(), 1);
  // The same setting again: the same sentence, and the proxy is not asked.
  EXPECT_EQ(start_failure(r), std::get<SessionStartError>(started).text);
  EXPECT_EQ(login.connects(), 1);
  // The login mended (percent-encoded as a URL carries it): the tunnel stands.
  EXPECT_EQ(start_failure(request("http://ops:right%20pw@" + where, agent_ca())), "started");
  EXPECT_EQ(login.connects(), 2);
}

// A proxy URL that asks for TLS to the proxy itself serves the AWS requests (curl speaks it) but
// not the data channel, which reaches its proxy over plain HTTP: the tunnel says that, once, and
// the proxy is never asked.
TEST_F(ProxiedChannel, AProxyReachedOverTlsIsNamedAsSuchAndNotRetried) {
  ConnectProxy proxy("tunnel", 0, dir_->path() / "tls.log", nullptr, ProxyExtras{});
  ASSERT_TRUE(proxy.available()) << proxy.failure();
  const std::string where = "127.0.0.1:" + std::to_string(proxy.port());
  for (const std::string& url : {"https://" + where, "https://ops:s3cret@" + where + "/"}) {
    auto started = run_task(rt_, start_ssm_session(request(url, agent_ca())));
    ASSERT_TRUE(std::holds_alternative<SessionStartError>(started)) << url;
    EXPECT_EQ(std::get<SessionStartError>(started),
              (SessionStartError{SessionStartError::Class::Final,
                                 "Could not open the SSM data channel. A tunnel reaches its proxy over plain HTTP, and "
                                 "the proxy setting (HTTPS_PROXY) names https://" + where +
                                     ". Give the proxy's http:// address there, then try again."}))
        << url;
  }
  EXPECT_EQ(proxy.connects(), 0);
}

}  // namespace proxied_channel_itest
}  // namespace calderix::ssm
