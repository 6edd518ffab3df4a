// Calls whose endpoint stays silent wait without holding a thread: with a transfer pool of one
// thread, six calls to a peer that never answers are all open while a seventh, to a peer that
// does, gets its answer; cancelling the six ends each at once with the cancel sentence.
#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include "aws/aws_error.hpp"
#include "aws/http/http_client.hpp"
#include "support/loopback_listener.hpp"
#include "support/recording_http_server.hpp"

namespace calderix::aws {
namespace {

HttpRequest get_from(std::uint16_t port) {
  HttpRequest r;
  r.method = "GET";
  r.scheme = "http";
  r.host = "127.0.0.1";
  r.port = port;
  r.path = "/";
  return r;
}

TEST(SilentEndpoint, OtherCallsAreAnsweredWhileItsCallsWaitAndItsCallsCancelAtOnce) {
  asio::thread_pool pool(1);
  auto http = std::make_shared<HttpClient>(&pool, HttpSettings{.connect_timeout = std::chrono::minutes(2),
                                                               .read_timeout = std::chrono::minutes(2),
                                                               .call_deadline = std::chrono::minutes(2)});
  testing::LoopbackListener silent;  // never accepts: connections queue, then SYNs go unanswered
  testing::RecordingHttpServer answering;

  asio::io_context io;
  constexpr int kSilent = 6;
  std::vector<asio::cancellation_signal> cancels(kSilent);
  std::vector<std::string> silent_errors;
  int silent_answers = 0;
  for (auto& signal : cancels) {
    asio::co_spawn(io, http->send(get_from(silent.port)),
                   asio::bind_cancellation_slot(signal.slot(), [&](std::exception_ptr e, HttpResponse) {
                     if (!e) return void(++silent_answers);
                     try {
                       std::rethrow_exception(e);
                     } catch (const AwsError& error) {
                       EXPECT_EQ(error.kind(), AwsErrorKind::DispatchFailure);
                       silent_errors.push_back(error.what());
                     }
                   }));
  }
  int answered_status = 0;
  std::size_t silent_ended_before_answer = 99;
  asio::co_spawn(io, http->send(get_from(answering.port())), [&](std::exception_ptr e, HttpResponse r) {
    ASSERT_FALSE(e);
    answered_status = r.status;
    silent_ended_before_answer = silent_errors.size() + static_cast<std::size_t>(silent_answers);
    for (auto& signal : cancels) signal.emit(asio::cancellation_type::terminal);
  });
  io.run();

  EXPECT_EQ(answered_status, 200);
  EXPECT_EQ(silent_ended_before_answer, 0u);
  EXPECT_EQ(silent_answers, 0);
  ASSERT_EQ(silent_errors.size(), static_cast<std::size_t>(kSilent));
  for (const auto& text : silent_errors) EXPECT_EQ(text, "io error: the request was cancelled");
  EXPECT_EQ(answering.request_lines().size(), 1u);
}

}  // namespace
}  // namespace calderix::aws
