/*
 * Checks the parts of the Step Functions code that work on plain values: validating ARNs, status
 * filters, start requests and stop causes, testing JSON text, and turning AWS answers into the
 * program's own structs. No request is sent and no fixture is needed. Validators return the
 * cleaned value or throw a UserError, and refusal() folds both outcomes into one string so that
 * tables can list the expected text. Many rows sit one step either side of a limit.
 */
#include "sfn/sfn_names.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/json/json_check.hpp"
#include "sfn/sfn_answers.hpp"
#include "sfn/sfn_commands.hpp"

namespace sfn_names_test {

using namespace calderix;
using namespace calderix::sfn;

namespace {
// Gives "ok" when f returns and the user's sentence when it throws a UserError. Any other
// exception passes through and fails the test.
std::string refusal(const std::function<void()>& f) {
  try {
    f();
    return "ok";
  } catch (const UserError& e) {
    return e.what();
  }
}
}  // namespace

TEST(SfnArn, StateMachinesAndExecutions) {
  const std::string machine = "arn:aws:states:eu-west-1:123456789012:stateMachine:Orders";
  // Trimming covers more than ASCII blanks: the no-break space in front goes as well as the
  // newline behind, and the cleaned ARN is returned.
  EXPECT_EQ(check_state_machine_arn(" \u00a0" + machine + "\n"), machine);
  struct Case {
    std::string arn;
    bool machine, execution;
  };
  // Besides plain names, a machine ARN may end in an alias (:prod) or a version number (:7), and
  // an execution ARN may be of the express kind with one more part. Account numbers of 11 and 13
  // digits are both refused. The prefix up to and including "stateMachine:" is 51 characters, so
  // the last two rows are exactly 2048 characters, accepted, and 2049, refused.
  for (const auto& c : std::vector<Case>{
           {machine, true, false},
           {"arn:aws-cn:states:cn-north-1:123456789012:stateMachine:Orders", true, false},
           {"arn:aws-us-gov:states:us-gov-west-1:123456789012:stateMachine:Orders", true, false},
           {machine + ":prod", true, false},
           {machine + ":7", true, false},
           {"arn:aws:states:eu-west-1:123456789012:execution:Orders:run-42", false, true},
           {"arn:aws:states:eu-west-1:123456789012:express:Orders:run-42:0a1b-2c", false, true},
           {"arn:aws:states::123456789012:stateMachine:Orders", false, false},
           {"arn:aws:states:EU-WEST-1:123456789012:stateMachine:Orders", false, false},
           {"arn:aws:states:" + std::string(33, 'a') + ":123456789012:stateMachine:Orders", false, false},
           {"arn:aws:states:-eu:123456789012:stateMachine:Orders", false, false},
           {"arn:aws:states:eu-:123456789012:stateMachine:Orders", false, false},
           {"arn:aws:states:eu-west-1:12345678901:stateMachine:Orders", false, false},
           {"arn:aws:states:eu-west-1:1234567890123:stateMachine:Orders", false, false},
           {"arn:aws:states:eu-west-1:12345678901a:stateMachine:Orders", false, false},
           {"arn:aws:states:eu-west-1:123456789012:stateMachine:", false, false},
           {"arn:aws:states:eu-west-1:123456789012:stateMachine:Or ders", false, false},
           {"arn:aws:states:eu-west-1:123456789012:stateMachine:Or#ders", false, false},
           {"arn:aws:states:eu-west-1:123456789012:stateMachine:Orderś", false, false},
           {"arn:aws:states:eu-west-1:123456789012:stateMachine:Orders_v2.final/a-b", true, false},
           {"arn:aws:states:eu-west-1:123456789012:statemachine:Orders", false, false},
           {"arn:aw:states:eu-west-1:123456789012:stateMachine:Orders", false, false},
           {"arn:aws:lambda:eu-west-1:123456789012:stateMachine:Orders", false, false},
           {machine.substr(0, 51) + std::string(2048 - 51, 'a'), true, false},
           {machine.substr(0, 51) + std::string(2049 - 51, 'a'), false, false},
       }) {
    // Every ARN goes through both checks, so a row also shows that a machine is not accepted as an
    // execution or the other way round.
    EXPECT_EQ(refusal([&] { check_state_machine_arn(c.arn); }), c.machine ? "ok" : "Choose a valid state machine.") << c.arn;
    EXPECT_EQ(refusal([&] { check_execution_arn(c.arn); }), c.execution ? "ok" : "Choose a valid execution.") << c.arn;
  }
}

TEST(SfnStatus, FilterNames) {
  // An empty status and ALL both come back as no filter, which is why a listing for either carries
  // no statusFilter.
  EXPECT_EQ(parse_execution_status(""), std::nullopt);
  EXPECT_EQ(parse_execution_status("ALL"), std::nullopt);
  EXPECT_EQ(parse_execution_status("PENDING_REDRIVE"), "PENDING_REDRIVE");
  // Statuses are matched exactly. Unlike ARNs and names they are not trimmed, so " RUNNING" is
  // refused, and so is any other letter case.
  for (const char* bad : {"running", "Failed", " RUNNING", "all", "UNKNOWN"}) {
    EXPECT_EQ(refusal([&] { parse_execution_status(bad); }), "Choose a valid execution status.") << bad;
  }
}

TEST(SfnStart, ChecksInOrder) {
  const std::string arn = "arn:aws:states:eu-west-1:123456789012:stateMachine:Orders";
  // Each of these characters takes three bytes in UTF-8, so the name is 80 characters but 240
  // bytes. It passes, and one more is refused, which shows that the limit counts characters.
  std::string eighty;
  for (int i = 0; i < 80; ++i) eighty += "注";
  const std::string name_refusal =
      "Execution names are 1–80 characters without spaces, brackets, wildcards or punctuation such as : / , ;.";
  // The two quotes count towards the size: 2 + (kMaxInputBytes - 2) is exactly the limit. The
  // second text is one byte longer and still valid JSON, so only its size can get it refused.
  const std::string big_ok = "\"" + std::string(kMaxInputBytes - 2, 'x') + "\"";
  const std::string big_bad = "\"" + std::string(kMaxInputBytes - 1, 'x') + "\"";
  struct Case {
    StartRequest r;
    std::string text;
  };
  // A blank name is accepted as no name. Control characters are refused even outside ASCII, as
  // with U+0085. The input may have blanks around it but must hold exactly one JSON value: an
  // empty text fails, and so do two objects in a row.
  for (const auto& c : std::vector<Case>{
           {{"p", "", "bad", "run", "{}"}, "Choose a valid state machine."},
           {{"p", "", arn, eighty, "{}"}, "ok"},
           {{"p", "", arn, eighty + "注", "{}"}, name_refusal},
           {{"p", "", arn, "  run-1  ", "{}"}, "ok"},
           {{"p", "", arn, "   ", "{}"}, "ok"},
           {{"p", "", arn, std::nullopt, "{}"}, "ok"},
           {{"p", "", arn, "a b", "{}"}, name_refusal},
           {{"p", "", arn, "a:b", "{}"}, name_refusal},
           {{"p", "", arn, "a\u0085b", "{}"}, name_refusal},
           {{"p", "", arn, "a\x7f", "{}"}, name_refusal},
           {{"p", "", arn, "run.1_ok-x", big_ok}, "ok"},
           {{"p", "", arn, "run", big_bad}, "Execution input is limited to 256 KiB."},
           {{"p", "", arn, "run", " [1, {\"a\": null}] \n"}, "ok"},
           {{"p", "", arn, "run", "{} {}"}, "Execution input must be valid JSON."},
           {{"p", "", arn, "run", ""}, "Execution input must be valid JSON."},
           {{"p", "", arn, "run", "{\"a\":}"}, "Execution input must be valid JSON."},
       }) {
    // Only the first 20 bytes of the input are printed, since two rows carry inputs of about the
    // maximum size.
    EXPECT_EQ(refusal([&] { check_start(c.r); }), c.text) << c.r.input.substr(0, 20) << " " << c.r.name.value_or("-");
  }
  // The check hands back the name to send: trimmed, or nothing at all when it was blank.
  EXPECT_EQ(check_start({"p", "", arn, "  run-1  ", "{}"}), "run-1");
  EXPECT_EQ(check_start({"p", "", arn, "  ", "{}"}), std::nullopt);
}

TEST(SfnJsonCheck, DeepAndOddTextsWithoutATree) {
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_TRUE(json::is_json_text(deep));  // no recursion: depth costs heap, not stack
  // One closing bracket short, so the check has to keep exact count over the whole depth.
  EXPECT_FALSE(json::is_json_text(std::string(100000, '[') + std::string(99999, ']')));
  for (const char* good : {"0", "-1.5e3", "\"\\u00e9\"", "{\"a\":[true,false,null]}", "[]", "{}", " {} "}) {
    EXPECT_TRUE(json::is_json_text(good)) << good;
  }
  // Among these are a leading zero, trailing commas, a raw control character inside a string and a
  // closing bracket that nothing opened.
  for (const char* bad : {"", " ", "01", "[1,]", "{\"a\"}", "{,}", "[1 2]", "tru", "\"\x01\"", "{\"a\":1,}", "]"}) {
    EXPECT_FALSE(json::is_json_text(bad)) << bad;
  }
}

TEST(SfnStop, CauseAndToken) {
  EXPECT_EQ(stop_cause(std::nullopt), std::nullopt);
  EXPECT_EQ(stop_cause("   "), std::nullopt);
  EXPECT_EQ(stop_cause("  why  "), "why");
  std::string long_cause;
  // Two bytes each, so the cause is 32001 characters and 64002 bytes. The result of 64000 bytes is
  // 32000 whole characters: an overlong cause is shortened, not refused, and no character is
  // split.
  for (int i = 0; i < 32001; ++i) long_cause += "é";
  EXPECT_EQ(stop_cause(long_cause)->size(), 64000u);
  const std::string a = random_uuid_v4(), b = random_uuid_v4();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 36u);
  // In the 8-4-4-4-12 layout index 14 is the version digit, and index 19 holds the variant, whose
  // top two bits 10 leave only 8, 9, a or b.
  EXPECT_EQ(a[14], '4');
  EXPECT_NE(std::string("89ab").find(a[19]), std::string::npos);
}

TEST(SfnAnswers, DatesSortingAndDetails) {
  Json t = 1714564800.123;
  // A fraction like .123 has no exact binary form, so the conversion must land on 123 and not be
  // cut to 122.
  EXPECT_EQ(epoch_millis(&t), 1714564800123);
  Json whole = 1714564800;
  EXPECT_EQ(epoch_millis(&whole), 1714564800000);
  // Too large for 64-bit milliseconds: the result is empty instead of an overflowing conversion. A
  // missing field, passed as a null pointer, is empty too.
  Json huge = 1e300;
  EXPECT_EQ(epoch_millis(&huge), std::nullopt);
  EXPECT_EQ(epoch_millis(nullptr), std::nullopt);

  std::vector<StateMachineSummary> list;
  for (const char* n : {"alpha", "beta", "Alpha", "ab", "a_b", "a1"}) list.push_back({n, n, "STANDARD", std::nullopt});
  sort_state_machines(list);
  std::vector<std::string> names;
  for (auto& s : list) names.push_back(s.name);
  // The order is that of lower-cased names: '_' sorts before 'b' but after 'B', so folding to
  // capitals would swap a_b and ab. Names equal but for case stay next to each other, here with
  // alpha first.
  EXPECT_EQ(names, (std::vector<std::string>{"a1", "a_b", "ab", "alpha", "Alpha", "beta"}));

  // A type the program does not know is kept as text, and missing logging and tracing blocks read
  // as empty or false instead of failing.
  StateMachineDetail bare = state_machine_detail(Json::parse(R"({"stateMachineArn":"a","name":"n","type":"FUTURE","definition":"{}","roleArn":"r"})"));
  EXPECT_EQ(bare.type, "FUTURE");
  EXPECT_EQ(bare.log_level, std::nullopt);
  EXPECT_TRUE(bare.log_groups.empty());
  EXPECT_FALSE(bare.tracing);
  // The first destination has no log group and is skipped, so one entry remains. The ARN, name and
  // definition are missing here, and that does not throw.
  StateMachineDetail logged = state_machine_detail(Json::parse(
      R"({"loggingConfiguration":{"level":"OFF","includeExecutionData":true,"destinations":[{},{"cloudWatchLogsLogGroup":{"logGroupArn":"g"}}]},"tracingConfiguration":{"enabled":true}})"));
  EXPECT_EQ(logged.log_level, "OFF");
  EXPECT_EQ(logged.log_groups, std::vector<std::string>{"g"});
  EXPECT_TRUE(logged.include_execution_data && logged.tracing);

  // AWS says whether data was included; the struct says whether it was truncated, so the flag is
  // inverted: included false gives input_truncated true. The start of 1.5 seconds becomes 1500 ms,
  // and with a null second argument the definition stays empty.
  ExecutionDetail d = execution_detail(Json::parse(R"({"executionArn":"e","stateMachineArn":"m","status":"RUNNING","startDate":1.5,
      "inputDetails":{"included":false},"outputDetails":{"included":true}})"), Json(nullptr));
  EXPECT_EQ(d.started_at, 1500);
  EXPECT_EQ(d.stopped_at, std::nullopt);
  EXPECT_TRUE(d.input_truncated);
  EXPECT_FALSE(d.output_truncated);
  EXPECT_EQ(d.redrive_count, 0);
  EXPECT_EQ(d.definition, std::nullopt);
}

}  // namespace sfn_names_test
