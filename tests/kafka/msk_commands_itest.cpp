// The MSK commands through the dispatcher against the fake endpoint's MSK module.
#include <gtest/gtest.h>

#include "support/aws_profiles.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws_suite.hpp"

namespace msk_commands_itest {

using namespace calderix;
using namespace calderix::testing;

namespace {

// Each test gets its own temporary home and harness. The profile a test names decides which access
// key the fake endpoint sees, and so which answer comes back.
class MskCommands : public FakeAwsSuite<MskCommands> {
 protected:
  void SetUp() override {
    FakeAwsSuite::SetUp();
    // A skip in the base SetUp only returns from that function, so without this check the set-up
    // would go on.
    if (IsSkipped()) return;
    // All three profiles share a region and differ in their keys; denied and ssorole even share
    // the secret, so the access key id alone tells those two apart.
    use_aws_profiles(home,
                     "[profile dev]\nregion = eu-west-1\n[profile denied]\nregion = eu-west-1\n"
                     "[profile ssorole]\nregion = eu-west-1\n",
                     static_keys("dev", FakeAws::kAccessKeyId, FakeAws::kSecretKey) +
                         static_keys("denied", "AKIDDENIEDMSK", "fake-secret-key") +
                         static_keys("ssorole", "AKIDSSOROLEMSK", "fake-secret-key"),
                     fake().url());
    harness = std::make_unique<CommandHarness>();
  }
  // Also runs after a skipped SetUp, when harness is still null and the reset does nothing. The
  // harness goes before the profiles its commands use.
  void TearDown() override {
    harness.reset();
    forget_aws_profiles();
  }
  // The region can be changed to get an ARN that is well formed but belongs elsewhere, as the
  // us-east-1 refusal row needs.
  static std::string cluster(const std::string& name, const std::string& region = "eu-west-1") {
    return "arn:aws:kafka:" + region + ":123456789012:cluster/" + name + "/0a1b2c3d-4e5f-6789-abcd-ef0123456789-1";
  }
  // The empty region leaves the choice to the profile, which is why the cluster list answers
  // eu-west-1. A key in extra replaces a default of the same name.
  Json args(std::string profile, Json extra = Json::object()) {
    Json a{{"profile", std::move(profile)}, {"region", ""}};
    for (auto it = extra.begin(); it != extra.end(); ++it) a[it.key()] = it.value();
    return a;
  }
  TempHome home;
  std::unique_ptr<CommandHarness> harness;
};

}  // namespace

TEST_F(MskCommands, ClustersArePagedSortedAndSummarised) {
  Json list = harness->ok("list_msk_clusters", args("dev"));
  EXPECT_EQ(list["region"], "eu-west-1");
  std::vector<std::string> names;
  for (const auto& c : list["clusters"]) names.push_back(c["name"]);
  // The order is by byte value, so the capital M puts Missing before big. The fake itself lists
  // orders, events, big, Missing, and the indexes used below rely on the sorting.
  EXPECT_EQ(names, (std::vector<std::string>{"Missing", "big", "events", "orders"}));
  const Json& events = list["clusters"][2];
  EXPECT_EQ(events["kind"], "serverless");
  EXPECT_TRUE(events["kafkaVersion"].is_null());
  EXPECT_TRUE(events["brokerCount"].is_null());
  const Json& orders = list["clusters"][3];
  EXPECT_EQ(orders["kafkaVersion"], "3.6.0");
  EXPECT_EQ(orders["brokerCount"], 3);
  // The last three digits, 678, show that the fraction of a second is kept.
  EXPECT_EQ(orders["createdMs"], 1767323045678);
  EXPECT_TRUE(list["clusters"][1]["kafkaVersion"].is_null());
}

TEST_F(MskCommands, ErrorSentencesAreDecidedByCode) {
  struct Case {
    std::string command, profile;
    Json extra;
    std::string sentence;
  };
  // The first two rows send the same command and differ only in profile: a missing permission
  // names the action to grant, the other refusal gets the general sentence. Topic "old" is a valid
  // name that MSK rejects, while "a/b" breaks the naming rule. The last row passes a valid ARN of
  // the wrong type.
  const Case cases[] = {
      {"list_msk_clusters", "denied", Json::object(),
       "This AWS profile lacks permission to list MSK clusters. Grant kafka:ListClustersV2."},
      {"list_msk_clusters", "ssorole", Json::object(),
       "Could not list MSK clusters. Check the profile, region and permissions."},
      {"describe_msk_cluster", "dev", Json{{"clusterArn", cluster("Missing")}},
       "MSK could not find what was asked for while trying to describe the MSK cluster. Refresh and try again."},
      {"describe_msk_cluster", "dev", Json{{"clusterArn", cluster("orders", "us-east-1")}},
       "That is not an MSK cluster in this region. Refresh the cluster list and try again."},
      {"describe_msk_topic", "dev", Json{{"clusterArn", cluster("orders")}, {"topic", "old"}},
       "MSK rejected the topic request. Topic details need a provisioned cluster running Kafka 3.6 or later."},
      {"describe_msk_topic", "dev", Json{{"clusterArn", cluster("orders")}, {"topic", "a/b"}},
       "That is not a valid Kafka topic name."},
      {"get_msk_configuration", "dev", Json{{"configurationArn", cluster("orders")}, {"revision", 1}},
       "That is not an MSK configuration in this region."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(harness->refused(c.command, args(c.profile, c.extra)), c.sentence) << c.command << " " << c.profile;
}

TEST_F(MskCommands, AClusterWithItsBrokersControllersAndBootstrapStrings) {
  Json d = harness->ok("describe_msk_cluster", args("dev", Json{{"clusterArn", cluster("orders")}}));
  ASSERT_EQ(d["brokers"].size(), 3u);
  // The fake sends the broker ids as 3.5, 1.5 and 2.5; the command answers whole numbers in
  // ascending order, so 1.5 comes first as 1 and 3.5 last as 3.
  EXPECT_EQ(d["brokers"][0]["id"], 1);
  EXPECT_EQ(d["brokers"][2]["id"], 3);
  ASSERT_EQ(d["controllers"].size(), 1u);
  EXPECT_EQ(d["controllers"][0]["kind"], "zookeeper");
  ASSERT_EQ(d["bootstrap"].size(), 2u);
  EXPECT_EQ(d["bootstrap"][0]["auth"], "IAM");
  EXPECT_EQ(d["bootstrap"][1]["auth"], "TLS");
  EXPECT_TRUE(d["nodesError"].is_null());
  const Json& p = d["provisioned"];
  EXPECT_TRUE(p["provisionedThroughputMibps"].is_null());  // throughput disabled
  EXPECT_EQ(p["auth"]["tlsCertificateAuthorities"], Json::array());
  EXPECT_EQ(p["logs"]["cloudWatchLogGroup"], "/msk/orders");
  EXPECT_TRUE(p["logs"]["s3Bucket"].is_null());  // a disabled destination
  EXPECT_EQ(d["tags"].begin().key(), "app");

  // The limit does not cut a page: 600 brokers are too few to stop, so a second page is read and
  // kept whole.
  Json big = harness->ok("describe_msk_cluster", args("dev", Json{{"clusterArn", cluster("big")}}));
  EXPECT_EQ(big["brokers"].size(), 1200u);  // pages of 600 stop after passing 1,000

  // A serverless cluster still has the brokers and provisioned fields, as an empty list and null;
  // its own details are under serverless.
  Json events = harness->ok("describe_msk_cluster", args("dev", Json{{"clusterArn", cluster("events")}}));
  EXPECT_EQ(events["brokers"], Json::array());
  EXPECT_TRUE(events["provisioned"].is_null());
  EXPECT_EQ(events["serverless"]["subnets"], Json::array({"s-1", "s-2"}));
}

TEST_F(MskCommands, TopicsAreCappedAndTopicConfigsDecoded) {
  Json big = harness->ok("list_msk_topics", args("dev", Json{{"clusterArn", cluster("big")}}));
  EXPECT_EQ(big["topics"].size(), 5000u);
  // The flag is how a caller learns that topics are missing from the list.
  EXPECT_TRUE(big["truncated"].get<bool>());
  EXPECT_EQ(big["topics"][0]["name"], "t-0040");  // the first 5,000 the service gave, then sorted

  Json small = harness->ok("list_msk_topics", args("dev", Json{{"clusterArn", cluster("orders")}}));
  ASSERT_EQ(small["topics"].size(), 2u);
  EXPECT_EQ(small["topics"][0]["name"], "audit");
  EXPECT_FALSE(small["truncated"].get<bool>());

  Json topic = harness->ok("describe_msk_topic", args("dev", Json{{"clusterArn", cluster("orders")}, {"topic", "payments"}}));
  EXPECT_EQ(topic["configs"], Json::parse(R"([["cleanup.policy","delete"],["min.insync.replicas","2"],["retention.ms","604800000"]])"));
  ASSERT_EQ(topic["partitions"].size(), 3u);
  EXPECT_EQ(topic["partitions"][0]["partition"], 0);
  // Settings that cannot be decoded leave configs empty; the command still succeeds with the rest
  // of the topic.
  Json bad = harness->ok("describe_msk_topic", args("dev", Json{{"clusterArn", cluster("orders")}, {"topic", "bad64"}}));
  EXPECT_EQ(bad["configs"], Json::array());
}

TEST_F(MskCommands, ConfigurationRevisionsAndOperations) {
  const std::string config =
      "arn:aws:kafka:eu-west-1:123456789012:configuration/orders-config/aaaabbbb-cccc-dddd-eeee-ffff00001111-1";
  Json c = harness->ok("get_msk_configuration", args("dev", Json{{"configurationArn", config}, {"revision", 3}}));
  EXPECT_EQ(c["serverProperties"], "auto.create.topics.enable=false\nlog.retention.hours=168\n");
  ASSERT_EQ(c["revisions"].size(), 3u);
  // The newest revision comes first.
  EXPECT_EQ(c["revisions"][0]["revision"], 3);
  EXPECT_EQ(harness->refused("get_msk_configuration", args("dev", Json{{"configurationArn", config}, {"revision", 0}})),
            "Choose a configuration revision.");

  Json ops = harness->ok("list_msk_operations", args("dev", Json{{"clusterArn", cluster("orders")}}));
  ASSERT_EQ(ops.size(), 3u);
  EXPECT_EQ(ops[0]["arn"], "op-3");
  EXPECT_EQ(ops[1]["arn"], "op-1");
  // An operation without a start time is kept, with null, and comes last.
  EXPECT_TRUE(ops[2]["startMs"].is_null());
}

// Asks the fake through the AWS CLI, an independent client, so that the fake and our own reader
// cannot share the same misreading of the MSK answers unnoticed.
TEST_F(MskCommands, TheAwsCliReadsTheFakesAnswersAsWeDo) {
  if (std::system("command -v aws >/dev/null 2>&1") != 0) GTEST_SKIP() << "the aws CLI is not installed";
  // Keys and region are given for this command alone, and both config files point at /dev/null so
  // that the profiles of the machine's user play no part.
  const std::string env = "AWS_ACCESS_KEY_ID=AKIDEXAMPLE AWS_SECRET_ACCESS_KEY=" + std::string(FakeAws::kSecretKey) +
                          " AWS_DEFAULT_REGION=eu-west-1 AWS_CONFIG_FILE=/dev/null AWS_SHARED_CREDENTIALS_FILE=/dev/null ";
  // Error output is merged into the result, so a failing CLI call leaves text that does not match
  // the expected JSON.
  auto run = [&](const std::string& args) {
    std::string out;
    FILE* pipe = ::popen((env + "aws kafka " + args + " --endpoint-url " + fake().url() + " --output json 2>&1").c_str(), "r");
    char buffer[4096];
    while (pipe && !std::feof(pipe)) out.append(buffer, std::fread(buffer, 1, sizeof buffer, pipe));
    if (pipe) ::pclose(pipe);
    return out;
  };
  auto names = Json::parse(run("list-clusters-v2 --query 'ClusterInfoList[].ClusterName'"));
  // This is the order in which the service side lists the clusters, before our command sorts them.
  EXPECT_EQ(names, Json::parse(R"(["orders","events","big","Missing"])"));
  auto ids = Json::parse(run("list-nodes --cluster-arn " + cluster("orders") + " --query 'NodeInfoList[].BrokerNodeInfo.BrokerId'"));
  EXPECT_EQ(ids, Json::parse("[3.5,1.5,2.5]"));
}

}  // namespace msk_commands_itest
