// The asynchronous transport for long answers: an event stream read from the fake endpoint's
// StartLiveTail (tests/fakes/aws/services/logs.mjs) piece by piece, paused for a slow reader,
// cancelled while waiting, limited before its head, and error answers read whole.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <future>
#include <memory>

#include "aws/aws_test_support.hpp"
#include "aws/http/sigv4.hpp"
#include "aws/http/stream_transfer.hpp"
#include "aws/protocol/protocol.hpp"
#include "aws/stream_call.hpp"
#include "logs/event_stream.hpp"
#include "support/fake_aws_suite.hpp"
#include "support/loopback_listener.hpp"

namespace stream_transfer_itest {

using namespace calderix;
using namespace calderix::aws;
using calderix::testing::FakeAws;

namespace {

const std::string kGroup = "arn:aws:logs:us-east-1:123456789012:log-group:/ecs/web";

class StreamTransferTest : public calderix::testing::FakeAwsSuite<StreamTransferTest> {
 protected:
  void SetUp() override {
    FakeAwsSuite::SetUp();
    if (IsSkipped()) return;
    fake().control("POST", "/logs/livetail", {{"tickMs", 60000}});
  }

  void script(const Json& steps) { fake().control("POST", "/logs/livetail", {{"script", steps}}); }

  // A signed StartLiveTail request for the fake.
  HttpRequest start_request(bool sign = true) {
    HttpRequest r;
    r.scheme = "http";
    r.host = "127.0.0.1";
    r.port = fake().port();
    build_rpc_request(r, services::logs, "StartLiveTail", Json{{"logGroupIdentifiers", {kGroup}}});
    if (sign) {
      SigningParams p;
      p.service = "logs";
      p.region = "us-east-1";
      p.time = std::chrono::system_clock::now();
      sign_request(r, Credentials{FakeAws::kAccessKeyId, FakeAws::kSecretKey, "", std::nullopt, "test"}, p);
    }
    return r;
  }

  ServiceClient logs_client() {
    auto http = std::make_shared<HttpClient>(&test::transfer_pool());
    return ServiceClient(test::fake_config(fake(), http, {}), services::logs);
  }

  Runtime rt{Runtime::Options{2, 2}};
};

// Reads the whole body and decodes it; the number of messages.
Task<std::size_t> read_messages(StreamTransfer& t) {
  logs::EventStreamDecoder decoder;
  std::vector<logs::EventStreamMessage> out;
  while (auto piece = co_await t.next()) decoder.feed(*piece, out);
  EXPECT_EQ(decoder.pending(), 0u);
  co_return out.size();
}

}  // namespace

TEST_F(StreamTransferTest, ReadsALargeStreamThroughPauses) {
  script(Json::array({{{"bulk", 3 << 20}}, {{"end", true}}}));
  StreamOptions options;
  options.buffer_limit = 1;  // every piece but one waits for the reader
  const std::size_t messages = calderix::testing::run_task(rt, [&]() -> Task<std::size_t> {
    auto t = co_await StreamTransfer::open(start_request(), options);
    EXPECT_EQ(t->status(), 200);
    EXPECT_EQ(*find_header(t->headers(), "content-type"), "application/vnd.amazon.eventstream");
    co_return co_await read_messages(*t);
  }());
  EXPECT_GT(messages, 3000u);  // sessionStart and the bulk updates, each a few hundred bytes
}

TEST_F(StreamTransferTest, CancelEndsAWaitingRead) {
  // The test owns the transfer, so cancelling it again after the read has ended is still safe.
  std::unique_ptr<StreamTransfer> transfer;
  std::promise<void> opened;
  auto opened_future = opened.get_future();
  std::promise<std::string> ended;
  auto ended_future = ended.get_future();
  asio::co_spawn(rt.executor(), [&]() -> Task<void> {
    // Any failure ends both waits below, so the test fails instead of hanging.
    bool is_open = false;
    try {
      auto t = co_await StreamTransfer::open(start_request());
      co_await t->next();  // the sessionStart message comes at once
      StreamTransfer& stream = *t;
      transfer = std::move(t);
      opened.set_value();
      is_open = true;
      std::string what = "read on";
      try {
        while (co_await stream.next()) {
        }
        what = "ended";
      } catch (const AwsError& e) {
        what = AwsError::kind_name(e.kind()) + std::string(" ") + e.message();
      }
      ended.set_value(what);
    } catch (...) {
      if (!is_open) opened.set_exception(std::current_exception());
      ended.set_exception(std::current_exception());
    }
  }, asio::detached);
  try {
    opened_future.get();
  } catch (const AwsError& e) {
    FAIL() << "the stream did not open: " << e.message();
  }
  transfer->cancel();
  transfer->cancel();
  EXPECT_EQ(ended_future.get(), std::string(AwsError::kind_name(AwsErrorKind::DispatchFailure)) +
                                    " io error: the request was cancelled");
  transfer.reset();
}

TEST_F(StreamTransferTest, FailuresBeforeTheHead) {
  struct Case {
    std::string name;
    std::function<HttpRequest()> request;
    StreamOptions options;
    AwsErrorKind want;
  };
  fake().fault({{"kind", "slow"}, {"operation", "StartLiveTail"}, {"delayMs", 2000}, {"count", 1}});
  StreamOptions quick;
  quick.head_timeout = std::chrono::milliseconds(100);
  const std::vector<Case> cases = {
      {"silent server", [&] { return start_request(); }, quick, AwsErrorKind::TimedOut},
      {"nobody listening", [&] {
         HttpRequest r = start_request();
         r.port = 1;  // a privileged port nothing here listens on
         return r;
       }, {}, AwsErrorKind::DispatchFailure},
  };
  for (const auto& c : cases) {
    try {
      calderix::testing::run_task(rt, StreamTransfer::open(c.request(), c.options));
      ADD_FAILURE() << c.name << ": opened";
    } catch (const AwsError& e) {
      EXPECT_EQ(e.kind(), c.want) << c.name << ": " << e.what();
    }
  }
}

// Through a proxy whose socket does not answer at all, the stream is refused as the proxy's
// within the short limit for reaching it, not after the long one its tunnel would have.
TEST_F(StreamTransferTest, AProxyThatDoesNotAnswerIsNamedWithinTheShortLimit) {
  calderix::testing::LoopbackListener silent;
  silent.stop_answering();
  StreamOptions options;
  options.connect_timeout = std::chrono::milliseconds(300);
  options.proxy_tunnel_timeout = std::chrono::milliseconds(20000);
  options.proxy = ProxyRoute{"http://127.0.0.1:" + std::to_string(silent.port)};
  const auto began = std::chrono::steady_clock::now();
  try {
    calderix::testing::run_task(rt, StreamTransfer::open(start_request(), options));
    ADD_FAILURE() << "opened";
  } catch (const AwsError& e) {
    EXPECT_EQ(e.fault(), AwsFault::ProxyUnreachable) << e.what();
    EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(silent.port)), std::string::npos) << e.what();
  }
  // Far below the tunnel's 20 s: the short limit and the loop's turn.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
}

TEST_F(StreamTransferTest, ErrorAnswersAreReadWholeAndThrown) {
  // Unsigned: the fake refuses it with a JSON error document.
  std::string body = calderix::testing::run_task(rt, [&]() -> Task<std::string> {
    auto t = co_await StreamTransfer::open(start_request(false));
    EXPECT_EQ(t->status(), 403);
    co_return co_await t->rest(1 << 20);
  }());
  EXPECT_NE(body.find("MissingAuthenticationToken"), std::string::npos) << body;

  fake().fail_next("StartLiveTail", "LimitExceededException");
  try {
    calderix::testing::run_task(rt, open_event_stream(logs_client(), "StartLiveTail", Json{{"logGroupIdentifiers", {kGroup}}},
                                                      "stream-"));
    ADD_FAILURE() << "opened";
  } catch (const AwsError& e) {
    EXPECT_EQ(e.kind(), AwsErrorKind::Service);
    EXPECT_EQ(e.code(), "LimitExceededException");
  }
}

TEST_F(StreamTransferTest, TheStreamPrefixIsForThePublicEndpointOnly) {
  // A hook sees the request as it would go on the wire, and stops it there: nothing is sent.
  struct Seen : HttpHooks {
    std::vector<std::string> hosts;
    std::unique_ptr<AttemptObserver> request_built(const HttpRequest& r) override {
      hosts.push_back(r.host);
      throw std::runtime_error("seen");
    }
  };
  auto seen = std::make_shared<Seen>();
  auto http = std::make_shared<HttpClient>(&test::transfer_pool());
  http->set_hooks(seen);
  SdkConfig config = test::fake_config(fake(), http, {});
  auto env = std::make_shared<MapEnvironment>();
  env->set("AWS_ENDPOINT_URL", "http://127.0.0.1:1");
  config.env = env;
  ServiceClient overridden(config, services::logs);
  config.env = std::make_shared<MapEnvironment>();
  ServiceClient public_endpoint(config, services::logs);
  for (auto* client : {&overridden, &public_endpoint}) {
    try {
      calderix::testing::run_task(rt, open_event_stream(*client, "StartLiveTail", Json{{"logGroupIdentifiers", {kGroup}}},
                                                        "stream-"));
    } catch (const std::runtime_error&) {
    }
  }
  EXPECT_EQ(seen->hosts, (std::vector<std::string>{"127.0.0.1", "stream-logs.us-east-1.amazonaws.com"}));
}

}  // namespace stream_transfer_itest
