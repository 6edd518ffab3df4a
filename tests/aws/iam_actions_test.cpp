// The IAM action table and what is derived from it: the counts are the check that no row was
// lost or mistyped.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "aws/iam_actions.hpp"

namespace iam_actions_test {

using namespace calderix::aws;

namespace {

std::size_t count_words(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] != ' ' && (i == 0 || text[i - 1] == ' ')) ++n;
  return n;
}

TEST(IamActions, DerivedCountsMatchTheTable) {
  std::size_t commands = 0;
  std::set<std::string_view> names;
  for (const auto& row : command_permission_table()) {
    commands += count_words(row.commands);
    names.insert(row.commands);
  }
  EXPECT_EQ(commands, 152u);

  const auto& probed = probed_actions();
  EXPECT_EQ(probed.size(), 137u);
  EXPECT_TRUE(std::is_sorted(probed.begin(), probed.end(), [](auto& a, auto& b) { return a.name < b.name; }));

  std::set<std::string> services;
  std::vector<std::string> writes;
  std::size_t account_wide = 0;
  for (const auto& a : probed) {
    services.insert(std::string(action_service(a.name)));
    if (a.write) writes.push_back(a.name);
    if (is_account_wide(a.name)) ++account_wide;
  }
  EXPECT_EQ(services, (std::set<std::string>{"cloudwatch", "dynamodb", "ec2", "ecs", "elasticache",
                                             "elasticloadbalancing", "events", "iam", "kafka", "kafka-cluster", "kms",
                                             "lambda", "logs", "pi", "rds", "rds-db", "route53resolver", "s3",
                                             "secretsmanager", "sns", "sqs", "ssm", "states"}));
  EXPECT_EQ(writes, (std::vector<std::string>{
                        "ec2:RebootInstances", "ec2:StartInstances", "ec2:StopInstances", "ecs:RegisterTaskDefinition",
                        "ecs:UpdateService", "elasticache:Connect", "iam:PassRole", "kms:Encrypt",
                        "kms:GenerateDataKey", "lambda:InvokeFunction", "s3:AbortMultipartUpload", "s3:CreateBucket",
                        "s3:DeleteBucket", "s3:DeleteObject", "s3:PutObject", "secretsmanager:CreateSecret",
                        "secretsmanager:PutSecretValue", "secretsmanager:TagResource", "secretsmanager:UpdateSecret",
                        "sqs:ReceiveMessage", "ssm:ResumeSession", "ssm:StartSession", "ssm:TerminateSession",
                        "states:RedriveExecution", "states:StartExecution", "states:StopExecution"}));
  EXPECT_EQ(account_wide, 30u);
}

TEST(IamActions, ByteOrderAndLookups) {
  const auto& probed = probed_actions();
  auto pos = [&](std::string_view n) {
    return std::find_if(probed.begin(), probed.end(), [&](auto& a) { return a.name == n; }) - probed.begin();
  };
  EXPECT_LT(pos("kafka-cluster:Connect"), pos("kafka:DescribeClusterV2"));
  EXPECT_LT(pos("rds-db:connect"), pos("rds:DescribeDBClusters"));  // '-' sorts before ':'
  ASSERT_NE(find_probed_action("elasticache:Connect"), nullptr);
  EXPECT_TRUE(find_probed_action("elasticache:Connect")->write);
  EXPECT_EQ(find_probed_action("ec2:stopinstances"), nullptr);
  for (auto [name, wide] : std::initializer_list<std::pair<std::string_view, bool>>{
           {"ec2:DescribeVpcs", true}, {"ec2:GetConsoleOutput", false}, {"route53resolver:ListAnything", true},
           {"s3:ListAllMyBuckets", true}, {"s3:ListBucket", false}, {"EC2:DescribeVpcs", false}}) {
    EXPECT_EQ(is_account_wide(name), wide) << name;
  }
}

}  // namespace

}  // namespace iam_actions_test
