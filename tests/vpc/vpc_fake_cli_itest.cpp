// The fake endpoint's network world read by an independent client, the AWS CLI: each operation
// the VPC commands use answers in a shape the CLI's own models accept.
#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "support/fake_aws.hpp"

namespace vpc_fake_cli_itest {

using namespace calderix;
using namespace calderix::testing;

// Runs the installed AWS CLI as a child process against the fake endpoint and checks one value in
// each answer, so a response the CLI cannot turn into JSON fails here. A table of independent
// reads goes first. Then a single query is started, read three times and stopped; those calls
// depend on their order, because its status moves on between reads and the stop must come after
// the end. Without the CLI or the fake endpoint the test is skipped.
TEST(VpcFakeWithCli, EveryNewOperationReadsBack) {
  int probe = -1;
  // The exit code lands in probe, which starts at -1, so a launch that leaves it untouched counts
  // as a missing CLI as well.
  capture_output({"aws", "--version"}, &probe);
  if (probe != 0) GTEST_SKIP() << "the AWS CLI is not installed";
  FakeAws fake;
  if (!fake.available()) GTEST_SKIP() << "node or the fake endpoint is not available";
  // Both file variables name a path that does not exist, which keeps a developer's own profiles
  // and region out of the run. The empty AWS_PAGER turns the CLI's pager off, so output goes
  // straight to the capture.
  const std::vector<std::string> env = {"AWS_ACCESS_KEY_ID=AKIDFAKENET", "AWS_SECRET_ACCESS_KEY=fake-secret-key",
                                        "AWS_CONFIG_FILE=/nonexistent", "AWS_SHARED_CREDENTIALS_FILE=/nonexistent",
                                        "AWS_PAGER="};
  auto cli = [&](std::vector<std::string> args, int* code) {
    std::vector<std::string> argv = {"aws"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The empty string holds the place of the endpoint's address, which is known only at run time;
    // the loop swaps fake.url() in there. With --no-paginate the CLI fetches one page and leaves
    // NextToken in the answer, which the "/NextToken" case below relies on.
    for (const char* extra : {"--endpoint-url", "", "--region", "eu-west-1", "--output", "json", "--no-paginate"}) {
      argv.push_back(std::string(extra).empty() ? fake.url() : extra);
    }
    return capture_output(argv, code, env);
  };
  const std::string shop = "vpc-0a1b2c3d4e5f60001";
  struct Case {
    std::vector<std::string> args;
    std::string pointer;   // a value that must be in the answer
    std::string expected;  // its dump
  };
  // Expected values are compared with dump(), so a string keeps its JSON quotes: the name shop is
  // written R"("shop")". Pointer indexes count from zero, so /Vpcs/1 is the second VPC.
  const std::vector<Case> cases = {
      {{"ec2", "describe-vpcs"}, "/Vpcs/1/Tags/0/Value", R"("shop")"},
      {{"ec2", "describe-flow-logs", "--flow-log-ids", "fl-0a000002"}, "/FlowLogs/0/LogFormat", R"("${srcaddr} ${dstaddr}")"},
      {{"ec2", "describe-flow-logs", "--filter", "Name=resource-id,Values=" + shop}, "/FlowLogs/0/LogGroupName",
       R"("/vpc/shop-flows")"},
      {{"ec2", "describe-subnets", "--subnet-ids", "subnet-0a000000000000012"}, "/Subnets/0/VpcId", "\"" + shop + "\""},
      {{"ec2", "describe-network-interfaces", "--filters", "Name=vpc-id,Values=" + shop}, "/NextToken", R"("5")"},
      {{"ec2", "describe-network-interfaces", "--filters", "Name=addresses.private-ip-address,Values=10.0.0.21"},
       "/NetworkInterfaces/0/Description", R"("ELB app/shop-alb/50dc6c495c0c9188")"},
      {{"ec2", "describe-network-interfaces", "--network-interface-ids", "eni-0a00000000000b001"},
       "/NetworkInterfaces/0/Association/PublicIp", R"("3.120.1.1")"},
      {{"ec2", "describe-vpc-peering-connections", "--filters", "Name=status-code,Values=active"},
       "/VpcPeeringConnections/0/AccepterVpcInfo/OwnerId", R"("444455556666")"},
      {{"ec2", "describe-managed-prefix-lists", "--filters", "Name=prefix-list-name,Values=com.amazonaws.eu-west-1.s3"},
       "/PrefixLists/0/PrefixListId", R"("pl-6ea54007")"},
      {{"ec2", "get-managed-prefix-list-entries", "--prefix-list-id", "pl-6fa54006"}, "/Entries/1/Cidr",
       R"("52.119.240.0/21")"},
      {{"ecs", "list-clusters"}, "/clusterArns/1", R"("arn:aws:ecs:eu-west-1:111122223333:cluster/tools")"},
      {{"ecs", "list-tasks", "--cluster", "shop", "--desired-status", "STOPPED"}, "/taskArns/2",
       R"("arn:aws:ecs:eu-west-1:111122223333:task/shop/0a00000000000000000000000000dea3")"},
      {{"ecs", "describe-tasks", "--cluster", "shop", "--tasks",
        "arn:aws:ecs:eu-west-1:111122223333:task/shop/0a0000000000000000000000000000a1"},
       "/tasks/0/attachments/0/details/1/value", R"("eni-0a00000000000a001")"},
      {{"logs", "describe-log-groups", "--log-group-name-prefix", "/vpc/shop-flows", "--limit", "5"},
       "/logGroups/1/logGroupName", R"("/vpc/shop-flows-old")"},
      {{"route53resolver", "list-resolver-query-log-config-associations", "--filters", "Name=ResourceId,Values=" + shop},
       "/ResolverQueryLogConfigAssociations/1/ResolverQueryLogConfigId", R"("rqlc-shop")"},
      {{"route53resolver", "get-resolver-query-log-config", "--resolver-query-log-config-id", "rqlc-busy"},
       "/ResolverQueryLogConfig/DestinationArn",
       R"("arn:aws:logs:eu-west-1:111122223333:log-group:/aws/route53/busy-queries:*:*")"},
  };
  for (const Case& c : cases) {
    int code = -1;
    const std::string out = cli(c.args, &code);
    // Checked before parsing: after a failed call the captured text is an error message, not JSON,
    // and Json::parse would throw instead of showing it.
    ASSERT_EQ(code, 0) << c.args[1] << ": " << out;
    const Json answer = Json::parse(out);
    // at() throws on a pointer that leads nowhere, so presence is asserted first, with the start
    // of the answer as the message.
    ASSERT_TRUE(answer.contains(Json::json_pointer(c.pointer))) << c.args[1] << ": " << out.substr(0, 600);
    EXPECT_EQ(answer.at(Json::json_pointer(c.pointer)).dump(), c.expected) << c.args[1];
  }

  // A query started, read through its script and stopped once it ended.
  int code = -1;
  const Json started = Json::parse(cli({"logs", "start-query", "--log-group-name", "/vpc/shop-flows", "--start-time", "1",
                                        "--end-time", "2", "--query-string", "stats count(*) by bin(5m)"},
                                       &code));
  ASSERT_EQ(code, 0);
  const std::string id = started["queryId"];
  std::vector<std::string> statuses;
  // Each read is a new CLI process, so the progress from Scheduled to Complete is kept by the fake
  // and not by the client.
  for (int i = 0; i < 3; ++i) {
    const Json read = Json::parse(cli({"logs", "get-query-results", "--query-id", id}, &code));
    ASSERT_EQ(code, 0);
    statuses.push_back(read["status"]);
    // Rows are checked on the third read, the one expected to be Complete. The query asks for
    // bin(5m) but the column is bin(1m): the fake's rows do not follow the query text.
    if (i == 2) {
      EXPECT_EQ(read["results"][0][0]["field"], "bin(1m)");
    }
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"Scheduled", "Running", "Complete"}));
  // Stopping it now is refused (InvalidParameterException): it is no longer running.
  cli({"logs", "stop-query", "--query-id", id}, &code);
  EXPECT_NE(code, 0);
}

}  // namespace vpc_fake_cli_itest
