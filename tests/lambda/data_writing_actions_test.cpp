// Which data-writing actions an IAM action pattern grants.
#include <gtest/gtest.h>

#include "lambda/data_writing_actions.hpp"

namespace data_writing_actions_test {

using namespace calderix::lambda;

TEST(DataWritingActions, PatternsGrant) {
  using List = std::vector<std::string>;
  // The vectors are compared element by element, so each expected list follows the order of
  // kDataWritingActions; reordering that table breaks these cases.
  const List all(kDataWritingActions.begin(), kDataWritingActions.end());
  struct Case {
    std::string pattern;
    List want;
  };
  // Matching ignores case and outer spaces. "?" stands for exactly one character, so "PutRecord?"
  // finds PutRecords but not PutRecord, while "*" may stand for none and finds both. A blank
  // pattern grants nothing, and actions outside the table, such as iam:PassRole, give an empty
  // list.
  const std::vector<Case> cases = {
      {"*", all},
      {"*:*", all},
      {"s3:*", {"s3:PutObject"}},
      {"SQS:Send*", {"sqs:SendMessage", "sqs:SendMessageBatch"}},
      {"sqs:SendMessage", {"sqs:SendMessage"}},
      {"kinesis:PutRecord?", {"kinesis:PutRecords"}},
      {"kinesis:PutRecord*", {"kinesis:PutRecord", "kinesis:PutRecords"}},
      {"states:Start*Execution", {"states:StartExecution", "states:StartSyncExecution"}},
      {"dynamodb:*Item", {"dynamodb:PutItem", "dynamodb:BatchWriteItem", "dynamodb:UpdateItem"}},
      {"*:Put*", {"s3:PutObject", "dynamodb:PutItem", "events:PutEvents", "kinesis:PutRecord", "kinesis:PutRecords",
                  "firehose:PutRecord", "firehose:PutRecordBatch"}},
      {"  lambda:InvokeFunction ", {"lambda:InvokeFunction"}},
      {"   ", {}},
      {"iam:PassRole", {}},
      {"s3:GetObject", {}},
      {"rds-db:*", {"rds-db:connect"}},
  };
  for (const auto& c : cases) EXPECT_EQ(match_write_actions(c.pattern), c.want) << c.pattern;
}

TEST(DataWritingActions, StarBacktracks) {
  EXPECT_TRUE(matches_action_pattern("aab", "*ab"));
  // With the star taking nothing, "bc" matches at once but leaves "bc" unread. The matcher has to
  // go back and let the star take the first "bc" so that the second one ends the text.
  EXPECT_TRUE(matches_action_pattern("abcbc", "a*bc"));
  EXPECT_FALSE(matches_action_pattern("abc", "a*d"));
  EXPECT_TRUE(matches_action_pattern("", "**"));
  EXPECT_FALSE(matches_action_pattern("", "?"));
}

}  // namespace data_writing_actions_test
