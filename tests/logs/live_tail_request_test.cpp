// The checks of a Live Tail start, in their order, the log group ARN of a Lambda function and
// the StartLiveTail parameters a start sends.
#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "logs/live_tail.hpp"
#include "logs/live_tail_request.hpp"
#include "logs/logs_texts.hpp"

namespace live_tail_request_test {

using namespace calderix;
using namespace calderix::logs;

namespace {

// A valid ARN that other cases spoil in one place, such as the ":*" ending added to it.
const std::string kArn = "arn:aws:logs:us-east-1:123456789012:log-group:/aws/lambda/x";

// The names differ by their number, so only their count is at stake: many(100, "s") runs from "s0"
// to "s99".
std::vector<std::string> many(std::size_t n, const std::string& stem) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(stem + std::to_string(i));
  return out;
}

}  // namespace

TEST(LiveTailRequest, GroupArns) {
  struct Case {
    std::string arn;
    bool valid;
  };
  // The refused ARNs mostly differ from a valid one in a single part. The partition may be "aws"
  // or carry a suffix like "aws-cn", but "aw" and "gov" fail. The account needs exactly 12 digits,
  // so 11, 13 or a letter among them fail. The region may not be empty, and the group name has 1
  // to 512 characters without blanks.
  const std::vector<Case> cases = {
      {kArn, true},
      {"arn:aws-cn:logs:cn-north-1:123456789012:log-group:a#b-c.d_e/f", true},
      {"arn:aws-us-gov:logs:us-gov-west-1:123456789012:log-group:g", true},
      {kArn + ":*", false},
      {"arn:aws:logs:us-east-1:12345678901:log-group:/aws/lambda/x", false},
      {"arn:aws:logs:us-east-1:1234567890123:log-group:/aws/lambda/x", false},
      {"arn:gov:logs:us-east-1:123456789012:log-group:/aws/lambda/x", false},
      {"arn:aw:logs:us-east-1:123456789012:log-group:/aws/lambda/x", false},
      {"arn:aws:logs::123456789012:log-group:/aws/lambda/x", false},
      {"arn:aws:log:us-east-1:123456789012:log-group:/aws/lambda/x", false},
      {"arn:aws:logs:us-east-1:123456789012:log-stream:/aws/lambda/x", false},
      {"arn:aws:logs:us-east-1:123456789012:log-group:", false},
      {"arn:aws:logs:us-east-1:123456789012:log-group:has space", false},
      {"arn:aws:logs:us-east-1:123456789012:log-group:" + std::string(512, 'a'), true},
      {"arn:aws:logs:us-east-1:123456789012:log-group:" + std::string(513, 'a'), false},
      {"arn:aws:logs:us-east-1:1234567890a2:log-group:x", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_live_tail_group_arn(c.arn), c.valid) << c.arn;
}

TEST(LiveTailRequest, ChecksInOrder) {
  const std::string other = "arn:aws:logs:us-east-1:123456789012:log-group:/other";
  // The filters are filled by position: group ARNs, stream names, stream name prefixes, then the
  // optional pattern. An empty want means that the request is accepted.
  struct Case {
    std::string name;
    LiveTailFilters filters;
    std::optional<std::string> want;
  };
  // Cases with two faults fix the order of the checks: group count, ARN form, names together with
  // prefixes, streams with several groups, the stream rules, the pattern. A new check placed
  // between them changes which text the user gets. Stream names may hold blanks, brackets and "$",
  // while ":" and "*" are refused; 100 names or prefixes pass and 101 do not.
  const std::vector<Case> cases = {
      {"no group", {{}, {}, {}, std::nullopt}, kTailGroupCount},
      {"eleven groups", {std::vector<std::string>(11, kArn), {}, {}, std::nullopt}, kTailGroupCount},
      {"ten groups", {std::vector<std::string>(10, kArn), {}, {}, std::nullopt}, std::nullopt},
      // The count is checked before the form of each ARN.
      {"eleven bad groups", {std::vector<std::string>(11, "x"), {}, {}, std::nullopt}, kTailGroupCount},
      {"bad arn", {{kArn, kArn + ":*"}, {}, {}, std::nullopt}, kTailGroupArns},
      {"names and prefixes", {{kArn}, {"a"}, {"b"}, std::nullopt}, kTailNamesOrPrefixes},
      // Both lists given is refused before the one-group rule.
      {"names and prefixes, two groups", {{kArn, other}, {"a"}, {"b"}, std::nullopt}, kTailNamesOrPrefixes},
      {"prefix with two groups", {{kArn, other}, {}, {"b"}, std::nullopt}, kTailStreamsOneGroup},
      {"name with two groups", {{kArn, other}, {"a"}, {}, std::nullopt}, kTailStreamsOneGroup},
      {"100 names", {{kArn}, many(100, "s"), {}, std::nullopt}, std::nullopt},
      {"101 names", {{kArn}, many(101, "s"), {}, std::nullopt}, kTailStreamNames},
      {"name with colon", {{kArn}, {"a:b"}, {}, std::nullopt}, kTailStreamNames},
      {"name with star", {{kArn}, {"a*"}, {}, std::nullopt}, kTailStreamNames},
      {"empty name", {{kArn}, {""}, {}, std::nullopt}, kTailStreamNames},
      {"name with blanks", {{kArn}, {"2026/01/01/[$LATEST] a"}, {}, std::nullopt}, std::nullopt},
      {"100 prefixes", {{kArn}, {}, many(100, "p"), std::nullopt}, std::nullopt},
      {"101 prefixes", {{kArn}, {}, many(101, "p"), std::nullopt}, kTailStreamPrefixes},
      {"prefix with star", {{kArn}, {}, {"ecs/*"}, std::nullopt}, kTailStreamPrefixes},
      {"bad pattern", {{kArn}, {}, {}, std::string("a\nb")}, kTailPattern},
      // The stream rules come before the pattern.
      {"bad names and pattern", {{kArn}, {"a:b"}, {}, std::string("a\nb")}, kTailStreamNames},
      {"blank pattern", {{kArn}, {}, {}, std::string("   ")}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = validate_live_tail_request(c.filters);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(LiveTailRequest, FilterPatterns) {
  struct Case {
    std::string pattern;
    bool valid;
  };
  // The limit of 1,024 counts bytes, unlike the Insights query limit, which counts characters. A
  // tab is the one control character accepted here; a line break, DEL and the two-byte U+0085 are
  // refused, so looking at single ASCII bytes is not enough.
  const std::vector<Case> cases = {
      {"", true},
      {"   ", true},
      {std::string(1024, 'a'), true},
      {std::string(1025, 'a'), false},
      {std::string(1022, 'a') + "\xC3\xA9", true},   // 1,024 bytes with a two-byte character
      {std::string(1023, 'a') + "\xC3\xA9", false},  // 1,025 bytes
      {"ERROR\t-healthcheck", true},
      {"ERROR\nWARN", false},
      {"x\x7Fy", false},
      {"x\xC2\x85y", false},  // U+0085, a C1 control
      {"{ $.level = \"error\" }", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_live_tail_filter_pattern(c.pattern), c.valid) << c.pattern;
}

TEST(LiveTailRequest, LambdaLogGroupArn) {
  struct Case {
    std::string function_arn;
    std::string group;
    std::optional<std::string> want;
  };
  // Partition, region and account are carried over from the function ARN, and the name comes from
  // the second argument: "arn:aws-cn:lambda:cn-north-1:..." leads to
  // "arn:aws-cn:logs:cn-north-1:...". An alias such as ":live" is ignored. The result is empty
  // when the group is empty, when one of those parts or the function name is empty, or when the
  // ARN is not of a Lambda function.
  const std::vector<Case> cases = {
      {"arn:aws:lambda:eu-west-1:123456789012:function:orders:live", "/aws/lambda/orders",
       "arn:aws:logs:eu-west-1:123456789012:log-group:/aws/lambda/orders"},
      {"arn:aws-cn:lambda:cn-north-1:123456789012:function:f", "/custom/group",
       "arn:aws-cn:logs:cn-north-1:123456789012:log-group:/custom/group"},
      // The group name is used as given.
      {"arn:aws:lambda:eu-west-1:123456789012:function:f", "odd name*", "arn:aws:logs:eu-west-1:123456789012:log-group:odd name*"},
      {"arn:aws:lambda:eu-west-1:123456789012:function:orders", "", std::nullopt},
      {"arn:aws:lambda:eu-west-1:123456789012:function", "/aws/lambda/orders", std::nullopt},
      {"arn:aws:lambda:eu-west-1:123456789012:layer:orders", "/aws/lambda/orders", std::nullopt},
      {"arn:aws:s3:eu-west-1:123456789012:function:orders", "/aws/lambda/orders", std::nullopt},
      {"arn::lambda:eu-west-1:123456789012:function:orders", "/aws/lambda/orders", std::nullopt},
      {"arn:aws:lambda::123456789012:function:orders", "/aws/lambda/orders", std::nullopt},
      {"arn:aws:lambda:eu-west-1::function:orders", "/aws/lambda/orders", std::nullopt},
      {"arn:aws:lambda:eu-west-1:123456789012:function:", "/aws/lambda/orders", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(lambda_log_group_arn(c.function_arn, c.group), c.want) << c.function_arn;
}

TEST(LiveTailRequest, ParametersSayOnlyWhatIsGiven) {
  struct Case {
    std::string name;
    LiveTailFilters filters;
    Json want;
  };
  // A blank pattern counts as no pattern and leaves its key out, but trimming serves only that
  // decision: " ERROR " goes out with its blanks.
  const std::vector<Case> cases = {
      {"groups only", {{kArn}, {}, {}, std::nullopt}, Json{{"logGroupIdentifiers", {kArn}}}},
      {"names", {{kArn}, {"a", "b"}, {}, std::nullopt}, Json{{"logGroupIdentifiers", {kArn}}, {"logStreamNames", {"a", "b"}}}},
      {"prefixes", {{kArn}, {}, {"p"}, std::nullopt}, Json{{"logGroupIdentifiers", {kArn}}, {"logStreamNamePrefixes", {"p"}}}},
      {"blank pattern", {{kArn}, {}, {}, std::string("   ")}, Json{{"logGroupIdentifiers", {kArn}}}},
      {"pattern kept untrimmed", {{kArn}, {}, {}, std::string(" ERROR ")},
       Json{{"logGroupIdentifiers", {kArn}}, {"logEventFilterPattern", " ERROR "}}},
  };
  for (const auto& c : cases) EXPECT_EQ(live_tail_params(c.filters), c.want) << c.name;
}

TEST(LiveTailEvents, LogEventFromResult) {
  struct Case {
    std::string name;
    Json result;
    // Empty when the result is to be dropped and no event made from it.
    std::optional<Json> want;
  };
  // A message and a stream name are required, and a result without either is dropped. Missing
  // times become 0 and a missing group becomes null, so the pages find the same five keys in each
  // event.
  const std::vector<Case> cases = {
      {"whole",
       Json{{"logStreamName", "s"}, {"logGroupIdentifier", "123456789012:/g"}, {"message", "m"}, {"timestamp", 5},
            {"ingestionTime", 7}},
       Json{{"timestamp", 5}, {"ingestionTime", 7}, {"logStreamName", "s"}, {"logGroupIdentifier", "123456789012:/g"},
            {"message", "m"}}},
      {"no times, no group", Json{{"logStreamName", "s"}, {"message", "m"}},
       Json{{"timestamp", 0}, {"ingestionTime", 0}, {"logStreamName", "s"}, {"logGroupIdentifier", nullptr}, {"message", "m"}}},
      {"no message", Json{{"logStreamName", "s"}, {"timestamp", 5}}, std::nullopt},
      {"no stream", Json{{"message", "m"}}, std::nullopt},
      {"not an object", Json("m"), std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = to_live_tail_log_event(c.result);
    // Fatal, because the dump below reads want whenever got has a value.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.name;
    if (got) {
      EXPECT_EQ(got->dump(), c.want->dump()) << c.name;  // key order matters to the pages
    }
  }
}

// Follows the session table through its whole life: filling it, refusing a sixth entry, replacing
// one, ending and stopping. The sizes build on one another, so a step added in the middle shifts
// the numbers after it.
TEST(LiveTailState, FiveSessionsAndReplacement) {
  LambdaTailState state;
  std::vector<std::shared_ptr<LiveTailStop>> stops;
  // An empty ID is an ID like the others and takes a place. The handles are kept in the order of
  // insertion, so stops[0] belongs to "a" and stops[2] to "c".
  for (const char* id : {"a", "b", "c", "d", ""}) stops.push_back(state.insert(id));
  EXPECT_EQ(state.size(), 5u);
  try {
    state.insert("f");
    // Reached only if insert() did not throw; without it, a missing refusal would go unnoticed
    // here.
    ADD_FAILURE() << "a sixth session was let in";
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), kTailLimit);
  }
  EXPECT_EQ(state.size(), 5u);
  // The refused insert has stopped none of the sessions to make room.
  for (const auto& s : stops) EXPECT_FALSE(s->stopped());

  // Reusing an id stops the session that held it and runs the new one.
  auto newer = state.insert("c");
  EXPECT_TRUE(stops[2]->stopped());
  EXPECT_FALSE(newer->stopped());
  // Still five: a replacement is allowed in a full table, because the new entry takes the place of
  // the old one.
  EXPECT_EQ(state.size(), 5u);
  // The older task's end leaves the newer entry alone; the newer one's removes it.
  state.finished("c", stops[2]);
  EXPECT_EQ(state.size(), 5u);
  // The ID alone cannot tell the two sessions apart, so finished() is given the handle too and
  // removes the entry only when it is the one stored.
  state.finished("c", newer);
  EXPECT_EQ(state.size(), 4u);

  // A stop sets the signal and cancels what is registered, once it is registered too.
  int cancels = 0;
  // Registered before the stop, so it runs when the stop comes.
  stops[0]->on_stop([&] { ++cancels; });
  state.stop("a");
  EXPECT_TRUE(stops[0]->stopped());
  EXPECT_EQ(cancels, 1);
  // Registered after the stop, so it runs at once and the count goes to 2. A session that is
  // stopped while still connecting therefore cannot miss the signal by registering late.
  stops[0]->on_stop([&] { ++cancels; });
  EXPECT_EQ(cancels, 2);
  state.stop("nobody");
  // Four were left after "c" ended, and stop("a") removed its entry without waiting for
  // finished(). Stopping the unknown ID changed nothing, so "b", "d" and the empty ID remain.
  EXPECT_EQ(state.size(), 3u);
}

}  // namespace live_tail_request_test
