// A request with effects is never sent twice once its bytes may have reached the peer: against a
// loopback server that stalls after reading the request, or dies as it arrives, it is sent
// once; one that never got out (nobody listening) is still tried again, and so is every
// request without effects.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "aws/aws_test_support.hpp"
#include "aws/http/retry.hpp"
#include "support/recording_http_server.hpp"

namespace calderix::aws {
namespace {

using testing::RecordingHttpServer;
using testing::run_task;

TEST(RetryAfterSend, ARequestWithEffectsThatMayHaveArrivedIsNotSentAgain) {
  struct Case {
    const char* name;
    RecordingHttpServer::Mode mode;
    bool effects;
    std::size_t sent;
    AwsErrorKind kind;
  };
  const Case cases[] = {
      {"stalls, effects", RecordingHttpServer::Mode::stall, true, 1, AwsErrorKind::TimedOut},
      {"stalls, no effects", RecordingHttpServer::Mode::stall, false, 3, AwsErrorKind::TimedOut},
      {"dies, effects", RecordingHttpServer::Mode::close, true, 1, AwsErrorKind::DispatchFailure},
      {"dies, no effects", RecordingHttpServer::Mode::close, false, 3, AwsErrorKind::DispatchFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only a stalled peer is waited out; one that dies ends the attempt itself, however late its
    // thread gets to it on a busy machine.
    const auto idle = c.mode == RecordingHttpServer::Mode::stall ? std::chrono::milliseconds(100) : std::chrono::milliseconds(20000);
    auto http = std::make_shared<HttpClient>(
        &test::transfer_pool(), HttpSettings{.connect_timeout = std::chrono::milliseconds(2000), .read_timeout = idle});
    RecordingHttpServer server(c.mode);
    test::RecordedSleeps sleeps;
    const ServiceClient sfn(test::endpoint_config(server.url(), http, sleeps), services::states);
    try {
      run_task(sfn.call("StartExecution", {{"stateMachineArn", "arn:aws:states:us-east-1:1:stateMachine:m"}},
                        CallOptions{.effects = c.effects}));
      ADD_FAILURE() << "answered";
    } catch (const AwsError& e) {
      EXPECT_EQ(e.kind(), c.kind) << e.what();
      EXPECT_TRUE(e.request_sent());
    }
    // The server writes a request down when its thread reads it, which may come after the
    // client gave up; no attempt follows the call's end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.request_lines().size() < c.sent && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(server.request_lines().size(), c.sent);
    EXPECT_EQ(sleeps.waits->size(), c.sent - 1);
  }
}

TEST(RetryRule, WhatAFailureProvesAndWhatItLeavesOpen) {
  using K = AwsErrorKind;
  struct Case {
    const char* name;
    AwsError error;
    bool proves_not_acted_on, unknown;
  };
  const Case cases[] = {
      {"throttled", AwsError(K::Service, "Rate exceeded", "ThrottlingException", 400), true, false},
      {"429 without a code", AwsError(K::Service, "slow down", "", 429), true, false},
      {"503 SlowDown", AwsError(K::Service, "Reduce your request rate.", "SlowDown", 503), true, false},
      {"refused signature", AwsError(K::Service, "bad", "SignatureDoesNotMatch", 403), true, false},
      {"503 ServiceUnavailable", AwsError(K::Service, "down", "ServiceUnavailable", 503), false, true},
      {"500", AwsError(K::Service, "boom", "InternalFailure", 500), false, true},
      {"400 refusal", AwsError(K::Service, "no", "ValidationException", 400), false, false},
      {"400 after an attempt that may have acted",
       AwsError(K::Service, "taken", "ExecutionAlreadyExists", 400).with_earlier_attempt_unknown(), false, true},
      {"connection refused", AwsError(K::DispatchFailure, "io error: Couldn't connect"), true, false},
      {"connection broke after sending", AwsError(K::DispatchFailure, "io error").with_request_sent(), false, true},
      {"connect timed out", AwsError(K::TimedOut, "the request timed out"), true, false},
      {"answer timed out", AwsError(K::TimedOut, "the request timed out").with_request_sent(), false, true},
      {"cut answer", AwsError(K::Response, "the response body was cut short", {}, 200).with_request_sent(), false, true},
      {"credentials", AwsError(K::Credentials, "no keys"), false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(proves_not_acted_on(c.error), c.proves_not_acted_on) << c.name;
    EXPECT_EQ(outcome_unknown(c.error), c.unknown) << c.name;
  }
}

// One rule for every answer: a request with effects is sent again only after an answer that
// proves AWS did not act on it; one without is retried on every transient failure. The outcome
// is unknown exactly where the request may have been carried out.
TEST(RetryAfterSend, ARequestWithEffectsIsResentOnlyWhenTheAnswerProvesItWasNotActedOn) {
  using Mode = RecordingHttpServer::Mode;
  struct Case {
    const char* name;
    Mode mode;
    bool effects;
    std::size_t sent;
    bool unknown;
  };
  const Case cases[] = {
      {"500, effects", Mode::server_error, true, 1, true},
      {"500, no effects", Mode::server_error, false, 3, true},
      {"cut answer, effects", Mode::cut, true, 1, true},
      {"cut answer, no effects", Mode::cut, false, 3, true},
      {"stalls, effects", Mode::stall, true, 1, true},
      {"dies, effects", Mode::close, true, 1, true},
      {"throttled, effects", Mode::throttled, true, 3, false},
      {"throttled, no effects", Mode::throttled, false, 3, false},
      {"503 SlowDown, effects", Mode::slow_down, true, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto idle = c.mode == Mode::stall ? std::chrono::milliseconds(100) : std::chrono::milliseconds(20000);
    auto http = std::make_shared<HttpClient>(
        &test::transfer_pool(), HttpSettings{.connect_timeout = std::chrono::milliseconds(2000), .read_timeout = idle});
    RecordingHttpServer server(c.mode);
    test::RecordedSleeps sleeps;
    const ServiceClient sfn(test::endpoint_config(server.url(), http, sleeps), services::states);
    try {
      run_task(sfn.call("StartExecution", {{"stateMachineArn", "arn:aws:states:us-east-1:1:stateMachine:m"}},
                        CallOptions{.effects = c.effects}));
      ADD_FAILURE() << "answered";
    } catch (const AwsError& e) {
      EXPECT_EQ(outcome_unknown(e), c.unknown) << e.full_text();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server.request_lines().size() < c.sent && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(server.request_lines().size(), c.sent);
    EXPECT_EQ(sleeps.waits->size(), c.sent - 1);
  }
}

TEST(RetryAfterSend, ARequestThatNeverLeftIsTriedAgain) {
  std::string url;
  {
    RecordingHttpServer gone;  // its port, closed again: nobody listens there
    url = gone.url();
  }
  auto http = std::make_shared<HttpClient>(&test::transfer_pool());
  test::RecordedSleeps sleeps;
  const ServiceClient sfn(test::endpoint_config(url, http, sleeps), services::states);
  try {
    run_task(sfn.call("StartExecution", Json::object(), CallOptions{.effects = true}));
    ADD_FAILURE() << "answered";
  } catch (const AwsError& e) {
    EXPECT_EQ(e.kind(), AwsErrorKind::DispatchFailure);
    EXPECT_FALSE(e.request_sent());
    EXPECT_FALSE(outcome_unknown(e)) << "a connection refused proves nothing was done";
  }
  EXPECT_EQ(sleeps.waits->size(), 2u) << "three attempts";
}

}  // namespace
}  // namespace calderix::aws
