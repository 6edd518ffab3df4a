// The recent streams and events of a function's log group, and their 30-second cache, against
// the fake endpoint's Logs world on a clock the test moves.
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "lambda/lambda_log_streams.hpp"
#include "lambda_fake_loader.hpp"
#include "support/fake_aws_suite.hpp"

namespace lambda_log_streams_itest {

using namespace calderix;
using namespace calderix::lambda;
using calderix::testing::FakeAws;
using calderix::testing::run_task;

namespace {

// Runs the stream and event queries to completion against the fake, with one cache per test. The
// clock is declared before the cache because members are initialised in declaration order and the
// cache is built from the clock. Moving that clock is what ages the entries.
class LambdaLogStreams : public calderix::testing::FakeAwsSuite<LambdaLogStreams> {
 protected:
  void SetUp() override {
    FakeAwsSuite::SetUp();
    if (IsSkipped()) return;
  }
  Json streams(const std::string& group, bool force = false, const std::string& profile = "test") {
    return run_task(list_lambda_log_streams(clients, cache, profile, group, force, loader()));
  }
  Json events(const std::string& group, const std::string& stream, bool force = false) {
    return run_task(get_lambda_log_stream(clients, cache, "test", group, stream, force, loader()));
  }
  // Counts the requests the fake recorded for one operation. A cached answer leaves the count
  // unchanged, which is how the tests tell a hit from a load.
  std::size_t calls(const std::string& operation) {
    std::size_t n = 0;
    for (auto& r : fake().requests()) n += r["operation"] == operation;
    return n;
  }
  aws::ConfigLoader loader() { return test::fake_loader(fake(), home, clock); }

  calderix::testing::TempHome home;
  ManualClock clock{std::chrono::system_clock::now()};
  aws::AwsProfileClientState clients;
  LambdaLogCacheState cache{clock};
};

}  // namespace

TEST_F(LambdaLogStreams, StreamsCachedFor30Seconds) {
  Json first = streams("/ecs/web");
  ASSERT_EQ(first["streams"].size(), 2u);
  EXPECT_EQ(first["streams"][0]["name"], "web/app/1");
  Json sent = fake().requests().back()["params"];
  EXPECT_EQ(sent.dump(), R"({"logGroupName":"/ecs/web","orderBy":"LastEventTime","descending":true,"limit":20})");
  // An entry aged 29 seconds still answers; one more second makes it exactly 30, and that already
  // counts as expired.
  clock.advance(std::chrono::seconds(29));
  EXPECT_EQ(streams("/ecs/web"), first);
  EXPECT_EQ(calls("DescribeLogStreams"), 1u);
  clock.advance(std::chrono::seconds(1));
  streams("/ecs/web");
  EXPECT_EQ(calls("DescribeLogStreams"), 2u);
  // The entry was loaded a moment ago and is still fresh, so only the force flag can cause this
  // third request.
  streams("/ecs/web", true);
  EXPECT_EQ(calls("DescribeLogStreams"), 3u);
  streams("/ECS/web");
  EXPECT_EQ(calls("DescribeLogStreams"), 4u);  // another key

  // A missing group answers no streams and is not kept.
  EXPECT_EQ(streams("/aws/lambda/none")["streams"], Json::array());
  // Neither the clock nor the force flag is involved here, so the count going from 4 to 6 shows
  // that both calls reached the endpoint.
  streams("/aws/lambda/none");
  EXPECT_EQ(calls("DescribeLogStreams"), 6u);
}

TEST_F(LambdaLogStreams, StreamsWithoutEventsComeLast) {
  // The entry without a name is dropped even though its time, 9, is the newest. The rest sort by
  // time descending: b at 7, then a and c, which tie at 5 and keep their given order. The stream
  // without a time moves from first to last.
  fake().fixture("logs", "DescribeLogStreams",
                        {{"response", {{"logStreams", Json::array({{{"logStreamName", "quiet"}},
                                                                   {{"logStreamName", "a"}, {"lastEventTimestamp", 5}},
                                                                   {{"lastEventTimestamp", 9}},
                                                                   {{"logStreamName", "b"}, {"lastEventTimestamp", 7}},
                                                                   {{"logStreamName", "c"}, {"lastEventTimestamp", 5}}})}}}});
  std::vector<std::string> names;
  Json got = streams("g");
  for (auto& s : got["streams"]) names.push_back(s["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "c", "quiet"}));
}

TEST_F(LambdaLogStreams, NewestEventsOldestFirst) {
  // Entries lacking a timestamp or a message are dropped, which leaves three of five. At the
  // shared time 10, the event with no ingestion time, reported as 0, comes before the one with
  // ingestion time 2, although the reply had them the other way round.
  fake().fixture("logs", "GetLogEvents",
                        {{"response", {{"events", Json::array({{{"timestamp", 20}, {"message", "late"}, {"ingestionTime", 3}},
                                                              {{"timestamp", 10}, {"message", "b"}, {"ingestionTime", 2}},
                                                              {{"timestamp", 10}, {"message", "a"}},
                                                              {{"message", "no time"}},
                                                              {{"timestamp", 5}}})}}}});
  // The spaces around the stream name must survive into both the request and the records, since
  // they are part of the name.
  Json r = events("g", " s ");
  EXPECT_EQ(r.dump(),
            R"({"records":[{"timestamp":10,"ingestionTime":0,"logStreamName":" s ","message":"a"},)"
            R"({"timestamp":10,"ingestionTime":2,"logStreamName":" s ","message":"b"},)"
            R"({"timestamp":20,"ingestionTime":3,"logStreamName":" s ","message":"late"}]})");
  // startFromHead false asks for the newest 200 events. The ascending order of the records is
  // therefore made after the reply.
  EXPECT_EQ(fake().requests().back()["params"].dump(),
            R"({"logGroupName":"g","logStreamName":" s ","limit":200,"startFromHead":false})");
  clock.advance(std::chrono::seconds(29));
  events("g", " s ");
  EXPECT_EQ(calls("GetLogEvents"), 1u);

  // The reset drops the fixture, so the next call meets the fake's own groups. A missing group is
  // an error for events, whereas the stream list answers it with an empty array.
  fake().reset();
  try {
    events("/aws/lambda/none", "s", true);
    ADD_FAILURE() << "a missing group answered";
  } catch (const UserError& e) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and leaves the rest of the message open.
    EXPECT_EQ(std::string(e.what()).rfind("Could not load Lambda log stream for AWS profile 'test'", 0), 0u) << e.what();
  }
}

}  // namespace lambda_log_streams_itest
