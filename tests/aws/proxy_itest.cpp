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
                      const std::string& secret = FakeAws::kSecretKey) const {
    HttpSettings settings{connect_timeout, std::chrono::milliseconds(5000)};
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
    std::chrono::milliseconds connect_timeout{2000};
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
       std::chrono::milliseconds(80)},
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
      EXPECT_EQ(outcome(f, aws_url, proxy_url, "", m.connect_timeout, recorder), expected);
      // Refused by the proxy: nothing reached AWS, each of the three attempts asked for a tunnel
      // again, and no attempt recorded an answer of AWS; no password anywhere.
      EXPECT_EQ(aws_requests(), 0);
      EXPECT_TRUE(recorder->heads.empty());
      EXPECT_EQ(recorder->failures.size(), 3u);
      for (const auto& text : recorder->failures) EXPECT_EQ(text.find("s3cr3t"), std::string::npos) << text;
      EXPECT_EQ(proxy.connects() - connects_before, 3);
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

}  // namespace
}  // namespace calderix::aws
