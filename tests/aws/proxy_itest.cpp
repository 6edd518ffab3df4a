// Every family's list call through an HTTPS proxy of the test's own, in front of the fake AWS
// endpoint: what the user reads, how many tunnels the proxy was asked for and how many requests
// reached AWS. A proxy's refusal is never taken for AWS's answer, and with the proxy's CA given the
// answers are those without a proxy.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <regex>

#include "aws_test_support.hpp"
#include "family_sentences.hpp"
#include "support/temp_home.hpp"
#include "core/errors.hpp"
#include "support/loopback_listener.hpp"
#include "support/moto_server.hpp"
#include "support/tls_front.hpp"

namespace calderix::aws {
namespace {

using test::families;
using test::Family;
using testing::ConnectProxy;
using testing::FakeAws;
using testing::run_task;

// What the network log would record of each attempt: AWS's heads, and the failures without one.
struct Recorder final : HttpHooks {
  struct Attempt final : AttemptObserver {
    Recorder* r;
    explicit Attempt(Recorder* owner) : r(owner) {}
    void response_head(int status, const Headers&) override { r->heads.push_back(status); }
    void body_chunk(std::string_view) override {}
    void done(bool) override {}
    void failed(const std::string& text) override { r->failures.push_back(text); }
  };
  std::unique_ptr<AttemptObserver> request_built(const HttpRequest&) override { return std::make_unique<Attempt>(this); }
  std::vector<int> heads;
  std::vector<std::string> failures;
};

class ThroughAProxy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fake_ = new FakeAws();
    dir_ = new testing::TempDir("calderix-proxy-");
    corp_ = new testing::TestCertificates(testing::make_test_certificates(dir_->path(), "corp"));
  }
  static void TearDownTestSuite() {
    delete moto_;
    moto_ = nullptr;
    delete corp_;
    delete dir_;
    delete fake_;
  }
  void SetUp() override {
    if (!fake_->available()) GTEST_SKIP() << "the fake AWS endpoint could not start";
    fake_->reset();
  }

  // moto_server, an emulator written apart from this program, where it is installed.
  // Started by the first test that asks, and ended with the suite (a server left running
  // outlives the test process).
  static testing::MotoServer* moto() {
    if (!moto_ && testing::MotoServer::present()) moto_ = new testing::MotoServer();
    return moto_;
  }

  // The family's answer (its JSON, as text) or its sentence, on a client pointed at url.
  std::string outcome(const Family& f, const std::string& url, const std::string& proxy, const std::string& ca,
                      std::chrono::milliseconds connect_timeout = std::chrono::milliseconds(2000),
                      std::shared_ptr<Recorder> recorder = nullptr, const std::string& key_id = FakeAws::kAccessKeyId,
                      const std::string& secret = FakeAws::kSecretKey,
                      std::chrono::milliseconds tunnel_timeout = std::chrono::milliseconds(5000)) const {
    HttpSettings settings{.connect_timeout = connect_timeout, .read_timeout = std::chrono::milliseconds(5000),
                          .proxy_tunnel_timeout = tunnel_timeout};
    auto http = std::make_shared<HttpClient>(&test::transfer_pool(), settings);
    if (recorder) http->set_hooks(recorder);
    SdkConfig config = test::endpoint_config(url, http, sleeps_, key_id, secret);
    auto env = std::make_shared<MapEnvironment>();
    env->set("AWS_ENDPOINT_URL", url);
    if (!proxy.empty()) env->set("HTTPS_PROXY", proxy);
    config.env = env;
    config.ca_bundle = ca;
    config.ca_bundle_setting = "AWS_CA_BUNDLE";
    config.s3_force_path_style = true;
    ServiceClient client(config, *f.service);
    // Request ids (the fake's, moto's) differ from answer to answer; the rest is compared as it came.
    static const std::regex request_id(
        "fake-[0-9a-f]{8}|[0-9A-Za-z]{8}-[0-9A-Za-z]{4}-[0-9A-Za-z]{4}-[0-9A-Za-z]{4}-[0-9A-Za-z]{12}|[0-9A-Za-z]{52}");
    try {
      if (*f.operation) return std::regex_replace(run_task(client.call(f.operation, Json::object())).dump(), request_id, "fake-id");
      auto answer = run_task(client.send(f.rest));
      return std::regex_replace(std::to_string(answer.status) + " " + answer.body, request_id, "fake-id");
    } catch (...) {
      return f.sentence(std::current_exception());
    }
  }

  int aws_requests() const { return static_cast<int>(fake_->requests().size()); }

  static inline FakeAws* fake_ = nullptr;
  static inline testing::TempDir* dir_ = nullptr;
  static inline testing::TestCertificates* corp_ = nullptr;
  static inline testing::MotoServer* moto_ = nullptr;
  test::RecordedSleeps sleeps_;
};

TEST_F(ThroughAProxy, EachRefusalIsTheProxysAndNamedAlikeInEveryFamily) {
  struct Mode {
    const char* mode;
    std::string expected;  // "{action}" and "{proxy}" filled in per family
    std::chrono::milliseconds tunnel_timeout{2000};  // the CONNECT answer and TLS; reaching the proxy: the same
    const char* login = "";  // user:password@ in the proxy's URL
  };
  const Mode modes[] = {
      {"intercept",
       "Could not {action}: the server's TLS certificate could not be verified. If your network inspects TLS through a "
       "proxy, point AWS_CA_BUNDLE (or ca_bundle in the profile) at the proxy's CA bundle (PEM), then try again."},
      {"auth",
       "Could not {action}. The proxy asks for a user name and password (407). Put them in the proxy setting "
       "(HTTPS_PROXY=http://user:password@{proxy}), then try again."},
      {"auth",
       "Could not {action}. The proxy did not accept the user name and password in its URL (407). Check them in the "
       "proxy setting (HTTPS_PROXY), then try again.",
       std::chrono::milliseconds(2000), "ops:s3cr3t-pw@"},
      {"refuse", "Could not {action}. The proxy refused the connection to AWS (403)."},
      {"close", "Could not {action}. The proxy at {proxy} closed the connection before it reached AWS. Try again."},
      {"slow", "Could not {action}. The proxy at {proxy} did not open the connection to AWS in time. Try again.",
       std::chrono::milliseconds(40)},
  };
  const std::string aws_url = "https://127.0.0.1:" + std::to_string(fake_->port());
  int row = 0;
  for (const Mode& m : modes) {
    ConnectProxy proxy(m.mode, fake_->port(), dir_->path() / (std::to_string(++row) + ".log"), corp_);
    ASSERT_TRUE(proxy.available()) << proxy.failure();
    const std::string where = "127.0.0.1:" + std::to_string(proxy.port());
    int connects_before = 0;
    for (const Family& f : families()) {
      SCOPED_TRACE(std::string(m.mode) + " / " + f.name);
      fake_->reset();
      std::string expected = m.expected;
      for (auto [key, value] : {std::pair<std::string, std::string>{"{action}", f.action}, {"{proxy}", where}}) {
        if (auto at = expected.find(key); at != std::string::npos) expected.replace(at, key.size(), value);
      }
      auto recorder = std::make_shared<Recorder>();
      const std::string proxy_url = "http://" + std::string(m.login) + where;
      EXPECT_EQ(outcome(f, aws_url, proxy_url, "", m.tunnel_timeout, recorder, FakeAws::kAccessKeyId,
                        FakeAws::kSecretKey, m.tunnel_timeout),
                expected);
      // Refused by the proxy: nothing reached AWS and no attempt recorded an answer of AWS; no
      // password anywhere. Each of the three attempts asked for a tunnel again, but for a login
      // the proxy refused: that is asked once, and the next calls through the same setting are
      // refused at once without asking it.
      const bool final_login = *m.login != '\0';
      const int asked = final_login ? (std::string(f.name) == families().front().name ? 1 : 0) : 3;
      EXPECT_EQ(aws_requests(), 0);
      EXPECT_TRUE(recorder->heads.empty());
      EXPECT_EQ(recorder->failures.size(), final_login ? 1u : 3u);
      for (const auto& text : recorder->failures) EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
      EXPECT_EQ(proxy.connects() - connects_before, asked);
      connects_before = proxy.connects();
    }
  }
}

TEST_F(ThroughAProxy, WithTheProxysAuthorityGivenTheAnswersAreThoseWithoutIt) {
  ConnectProxy proxy("intercept", fake_->port(), dir_->path() / "trusted.log", corp_);
  ASSERT_TRUE(proxy.available()) << proxy.failure();
  const std::string aws_url = "https://127.0.0.1:" + std::to_string(fake_->port());
  for (const Family& f : families()) {
    SCOPED_TRACE(f.name);
    fake_->reset();
    const std::string direct = outcome(f, fake_->url(), "", "");
    const int direct_requests = aws_requests();
    fake_->reset();
    const int connects_before = proxy.connects();
    EXPECT_EQ(outcome(f, aws_url, proxy.url(), corp_->ca.string()), direct);
    EXPECT_EQ(aws_requests(), direct_requests);
    EXPECT_EQ(proxy.connects() - connects_before, 1);
  }
}

// A write the proxy refused never reached AWS: it reads as the proxy's refusal, not as a write that
// may have been carried out, and (proved unsent) it is tried the usual three times.
TEST_F(ThroughAProxy, ARefusedWriteIsReportedAsNotSent) {
  ConnectProxy proxy("auth", fake_->port(), dir_->path() / "write.log");
  ASSERT_TRUE(proxy.available()) << proxy.failure();
  auto http = std::make_shared<HttpClient>(&test::transfer_pool(), HttpSettings{});
  const std::string url = "https://127.0.0.1:" + std::to_string(fake_->port());
  SdkConfig config = test::endpoint_config(url, http, sleeps_);
  auto env = std::make_shared<MapEnvironment>();
  env->set("AWS_ENDPOINT_URL", url);
  env->set("https_proxy", "http://127.0.0.1:" + std::to_string(proxy.port()));
  config.env = env;
  const Action send{"send the SQS message", "sqs:SendMessage",
                    "The message may have been sent. Check the queue before sending it again."};
  try {
    run_task(call(ServiceClient(config, services::sqs), "SendMessage",
                  {{"QueueUrl", url + "/123456789012/orders"}, {"MessageBody", "hello"}}, send, {},
                  CallOptions{.effects = true}));
    FAIL() << "the proxy let the write through";
  } catch (const UserError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Could not send the SQS message. The proxy asks for a user name and password (407). Put them in the "
              "proxy setting (HTTPS_PROXY=http://user:password@127.0.0.1:" +
                  std::to_string(proxy.port()) + "), then try again.");
  }
  EXPECT_EQ(proxy.connects(), 3);
  EXPECT_EQ(aws_requests(), 0);
}

// A proxy that is not there is named as the proxy, in every family, and nothing reaches AWS.
TEST_F(ThroughAProxy, AProxyThatIsNotThereIsNamed) {
  // A loopback port nothing listens on: bound, then let go.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  ::close(fd);
  const std::string where = "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  for (const Family& f : families()) {
    SCOPED_TRACE(f.name);
    fake_->reset();
    EXPECT_EQ(outcome(f, "https://127.0.0.1:" + std::to_string(fake_->port()), "http://" + where, ""),
              "Could not " + f.action + ". Could not reach the proxy at " + where +
                  ". Check the proxy setting (HTTPS_PROXY) and your network connection, then try again.");
    EXPECT_EQ(aws_requests(), 0);
  }
}

// A proxy whose socket does not answer at all (its queue full, SYNs dropped) is named within the
// short limit for reaching it, not after the long one its tunnel would have.
TEST_F(ThroughAProxy, AProxyThatDoesNotAnswerIsNamedWithinTheShortLimit) {
  testing::LoopbackListener silent;  // never accepts
  silent.stop_answering();
  const std::string where = "127.0.0.1:" + std::to_string(silent.port);
  const auto all = families();
  const Family& f = all.front();
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(outcome(f, "https://127.0.0.1:" + std::to_string(fake_->port()), "http://" + where, "",
                    std::chrono::milliseconds(300), nullptr, FakeAws::kAccessKeyId, FakeAws::kSecretKey,
                    std::chrono::milliseconds(20000)),
            "Could not " + f.action + ". Could not reach the proxy at " + where +
                ". Check the proxy setting (HTTPS_PROXY) and your network connection, then try again.");
  // Three attempts of the short limit and the waits between them, far below the tunnel's 20 s.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
  EXPECT_EQ(aws_requests(), 0);
}

// The same through the intercepting proxy in front of moto_server: every family's answer is the
// one it gives without the proxy, and a refusal of the proxy still never reaches the emulator.
TEST_F(ThroughAProxy, MotoAnswersAlikeWithAndWithoutTheProxy) {
  if (!moto()) GTEST_SKIP() << testing::MotoServer::kAbsent;
  ASSERT_TRUE(moto()->available()) << "moto_server did not start";
  const std::string direct_url = moto()->url(), proxied_url = "https://127.0.0.1:" + std::to_string(moto()->port());
  ConnectProxy trusted("intercept", moto()->port(), dir_->path() / "moto-trusted.log", corp_);
  ConnectProxy refusing("refuse", moto()->port(), dir_->path() / "moto-refuse.log");
  ASSERT_TRUE(trusted.available() && refusing.available()) << trusted.failure() << refusing.failure();
  for (const Family& f : families()) {
    SCOPED_TRACE(f.name);
    const std::string direct = outcome(f, direct_url, "", "", std::chrono::milliseconds(2000), nullptr,
                                       testing::MotoServer::kAccessKeyId, testing::MotoServer::kSecretKey);
    EXPECT_EQ(outcome(f, proxied_url, trusted.url(), corp_->ca.string(), std::chrono::milliseconds(2000), nullptr,
                      testing::MotoServer::kAccessKeyId, testing::MotoServer::kSecretKey),
              direct);
    EXPECT_EQ(outcome(f, proxied_url, refusing.url(), "", std::chrono::milliseconds(2000), nullptr,
                      testing::MotoServer::kAccessKeyId, testing::MotoServer::kSecretKey),
              "Could not " + f.action + ". The proxy refused the connection to AWS (403).");
  }
  EXPECT_EQ(refusing.connects(), 3 * static_cast<int>(families().size()));
}

// A proxy that takes longer to open its tunnel than to be reached (a directory's login check, an
// inspecting proxy minting a certificate) is waited for: every family answers as without it. The
// CONNECT answer comes after four times the limit for reaching the proxy's socket.
TEST_F(ThroughAProxy, AProxySlowToOpenItsTunnelIsWaitedFor) {
  ConnectProxy proxy("intercept", fake_->port(), dir_->path() / "delayed.log", corp_, testing::ProxyExtras{.delay_ms = 1000});
  ASSERT_TRUE(proxy.available()) << proxy.failure();
  const std::string aws_url = "https://127.0.0.1:" + std::to_string(fake_->port());
  const auto reach = std::chrono::milliseconds(250), tunnel = std::chrono::milliseconds(10000);
  for (const Family& f : families()) {
    SCOPED_TRACE(f.name);
    fake_->reset();
    const std::string direct = outcome(f, fake_->url(), "", "", reach);
    fake_->reset();
    const int connects_before = proxy.connects();
    EXPECT_EQ(outcome(f, aws_url, proxy.url(), corp_->ca.string(), reach, nullptr, FakeAws::kAccessKeyId,
                      FakeAws::kSecretKey, tunnel),
              direct);
    EXPECT_EQ(proxy.connects() - connects_before, 1);
  }
}

// A 407 to a login is final: one CONNECT for the first call, none for any later call through the
// same setting (which all read the same sentence), until the setting changes.
TEST_F(ThroughAProxy, ARefusedLoginIsNotSentAgainUntilTheSettingChanges) {
  ConnectProxy proxy("auth", fake_->port(), dir_->path() / "login.log", corp_, testing::ProxyExtras{.login = "ops:r!ght pw"});
  ASSERT_TRUE(proxy.available()) << proxy.failure();
  const std::string aws_url = "https://127.0.0.1:" + std::to_string(fake_->port());
  const std::string where = "127.0.0.1:" + std::to_string(proxy.port());
  int connects_before = 0;
  for (const Family& f : families()) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(outcome(f, aws_url, "http://ops:wr0ng@" + where, corp_->ca.string()),
              "Could not " + f.action + ". The proxy did not accept the user name and password in its URL (407). "
              "Check them in the proxy setting (HTTPS_PROXY), then try again.");
    EXPECT_EQ(proxy.connects() - connects_before, std::string(f.name) == families().front().name ? 1 : 0);
    connects_before = proxy.connects();
  }
  // The setting changed (the password mended, percent-encoded as URLs carry it): asked afresh.
  for (const Family& f : families()) {
    SCOPED_TRACE(std::string("mended / ") + f.name);
    fake_->reset();
    const std::string direct = outcome(f, fake_->url(), "", "");
    EXPECT_EQ(outcome(f, aws_url, "http://ops:r%21ght%20pw@" + where, corp_->ca.string()), direct);
  }
  EXPECT_EQ(proxy.connects() - connects_before, static_cast<int>(families().size()));
}

// A CA bundle that holds no PEM certificate (a DER file) is named as such, before any CONNECT.
TEST_F(ThroughAProxy, ADerBundleIsNamedAsSuch) {
  const auto der = dir_->path() / "corp-ca.der";
  int code = -1;
  testing::capture_output({"openssl", "x509", "-in", corp_->ca.string(), "-outform", "der", "-out", der.string()}, &code);
  ASSERT_EQ(code, 0);
  ConnectProxy proxy("intercept", fake_->port(), dir_->path() / "der.log", corp_);
  ASSERT_TRUE(proxy.available()) << proxy.failure();
  for (const Family& f : families()) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(outcome(f, "https://127.0.0.1:" + std::to_string(fake_->port()), proxy.url(), der.string()),
              "The CA bundle " + der.string() + " (AWS_CA_BUNDLE) holds no PEM certificate (\"-----BEGIN "
              "CERTIFICATE-----\"). If it is a DER file, convert it with `openssl x509 -inform der -in " +
                  der.string() + " -out ca.pem` and point AWS_CA_BUNDLE at ca.pem.");
  }
  EXPECT_EQ(proxy.connects(), 0);
}

// NO_PROXY sends a host straight, its port included when the entry names one.
TEST(NoProxy, EntriesMatchAsTheCliMatchesThem) {
  const struct {
    const char* no_proxy;
    const char* host;
    int port;
    bool bypass;
  } cases[] = {
      {"localhost:21443", "localhost", 21443, true},
      {"localhost:21443", "localhost", 443, false},
      {"localhost", "localhost", 21443, true},
      {".corp.example", "s3.corp.example", 443, true},
      {"corp.example", "s3.corp.example", 443, true},
      {"corp.example", "notcorp.example", 443, false},
      {"*", "sqs.us-east-1.amazonaws.com", 443, true},
      {"10.0.0.0/8", "10.1.2.3", 443, true},
      {"10.0.0.0/8", "11.1.2.3", 443, false},
      {"127.0.0.1:8080, [::1]:9000", "::1", 9000, true},
      {"127.0.0.1:8080, [::1]:9000", "127.0.0.1", 9000, false},
      {"", "localhost", 443, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.no_proxy) + " / " + c.host + ":" + std::to_string(c.port));
    EXPECT_EQ(no_proxy_matches(c.no_proxy, c.host, c.port), c.bypass);
    MapEnvironment env;
    env.set("https_proxy", "http://user:secret@proxy.corp.example:3128");
    env.set("NO_PROXY", c.no_proxy);
    EXPECT_EQ(proxy_route(env, "https", c.host, c.port).url.empty(), c.bypass);
  }
  EXPECT_EQ(proxy_address("http://user:secret@proxy.corp.example:3128/"), "proxy.corp.example:3128");
}

// The variables as the CLIs read them: the lower-case name first, an empty lower-case one turning
// the upper-case one off; ALL_PROXY never.
TEST(ProxySetting, VariablesReadAsTheClisReadThem) {
  const struct {
    std::vector<std::pair<const char*, const char*>> env;
    const char* scheme;
    std::string proxy;
  } cases[] = {
      {{{"HTTPS_PROXY", "http://upper:3128"}}, "https", "http://upper:3128"},
      {{{"HTTPS_PROXY", "http://upper:3128"}, {"https_proxy", "http://lower:3128"}}, "https", "http://lower:3128"},
      {{{"HTTPS_PROXY", "http://upper:3128"}, {"https_proxy", ""}}, "https", ""},
      {{{"HTTPS_PROXY", "http://upper:3128"}, {"NO_PROXY", "aws.example"}}, "https", ""},
      {{{"HTTPS_PROXY", "http://upper:3128"}, {"NO_PROXY", "aws.example"}, {"no_proxy", ""}}, "https", "http://upper:3128"},
      {{{"ALL_PROXY", "http://all:3128"}}, "https", ""},
      {{{"all_proxy", "http://all:3128"}}, "http", ""},
      {{{"HTTP_PROXY", "http://plain:3128"}}, "http", "http://plain:3128"},
      {{{"HTTP_PROXY", "http://plain:3128"}}, "https", ""},
  };
  for (const auto& c : cases) {
    MapEnvironment env;
    std::string trace;
    for (const auto& [name, value] : c.env) {
      env.set(name, value);
      trace += std::string(name) + "=" + value + " ";
    }
    SCOPED_TRACE(trace + c.scheme);
    EXPECT_EQ(proxy_route(env, c.scheme, "s3.aws.example", 0).url, c.proxy);
  }
}

// A proxy URL taken apart once for every transport: the scheme's default port where it names
// none (curl's own would be 1080), the login percent-decoded, and only host and port shown.
TEST(ProxySetting, UrlsTakenApart) {
  const struct {
    const char* url;
    std::optional<std::string> shown;  // proxy_address; none: parse_proxy_url refuses it
    std::string user, password;
  } cases[] = {
      {"http://proxy.corp.example", "proxy.corp.example:80", "", ""},
      {"https://proxy.corp.example/", "proxy.corp.example:443", "", ""},
      {"proxy.corp.example:3128", "proxy.corp.example:3128", "", ""},
      {"http://ops%40corp:p%3Ass%20w@proxy.corp.example:8080", "proxy.corp.example:8080", "ops@corp", "p:ss w"},
      {"http://[fd00::1]:3128", "[fd00::1]:3128", "", ""},
      {"http://[fd00::1]", "[fd00::1]:80", "", ""},
      {"http://proxy:99999", std::nullopt, "", ""},
      {"http://:3128", std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto parsed = parse_proxy_url(c.url);
    EXPECT_EQ(parsed.has_value(), c.shown.has_value());
    if (!parsed || !c.shown) continue;
    EXPECT_EQ(proxy_address(c.url), *c.shown);
    EXPECT_EQ(parsed->user, c.user);
    EXPECT_EQ(parsed->password, c.password);
  }
}

}  // namespace
}  // namespace calderix::aws
