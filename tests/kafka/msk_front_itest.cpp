// The whole connection path against the MSK front: TLS checked against the test CA, ApiVersions,
// SASL AWS_MSK_IAM with a payload the front verifies on its own, then the Kafka commands through
// the dispatcher with the mock cluster behind the front.
#include <gtest/gtest.h>

#include "dispatch/app.hpp"
#include "kafka/cluster_pool.hpp"
#include "kafka/kafka_client.hpp"
#include "kafka/mock_cluster.hpp"
#include "kafka/msk_front.hpp"
#include "support/aws_profiles.hpp"
#include "support/command_harness.hpp"
#include "support/run_task.hpp"
#include "support/tunnel_stand_in.hpp"
#include "tunnels/tunnel_manager.hpp"

using namespace calderix;
using namespace calderix::kafka;
using namespace calderix::testing;

namespace {

struct FrontCluster {
  TempHome home;
  std::unique_ptr<MockKafka> mock;
  std::unique_ptr<MskFront> front;
  std::unique_ptr<CommandHarness> harness;
  std::string tunnel_id;

  // False (with a skip message) when a peer is missing.
  std::string start(std::vector<std::string> front_options = {}, std::string credentials = "") {
    if (!have_kcat()) return "kcat is not installed";
    mock = std::make_unique<MockKafka>(std::vector<std::string>{"--brokers", "3", "--topic", "orders:4"});
    if (!mock->running()) return "the mock cluster program is not built";
    front = std::make_unique<MskFront>(mock->bootstrap(), std::move(front_options));
    if (!front->running()) return "node or openssl is missing";
    write_aws_profiles(home, "[profile dev]\nregion = eu-west-1\n",
                       credentials.empty()
                           ? static_keys("dev", "AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY")
                           : credentials);
    reset_kafka_pools();
    set_pool_settings({});
    harness = std::make_unique<CommandHarness>();
    auto& manager = *harness->backend().app().state<tunnels::TunnelManager>();
    tunnel_id = save_msk_tunnel(manager, mock->brokers());
    auto brokers = mock->brokers();
    auto ports = front->ports();
    run_stand_in_tunnel(manager, tunnel_id, [brokers, ports](const tunnels::Forward& f) -> std::optional<std::uint16_t> {
      for (std::size_t i = 0; i < brokers.size(); ++i)
        if (brokers[i].port == f.port) return ports[i];
      return std::nullopt;
    });
    return "";
  }
  ~FrontCluster() {
    reset_kafka_pools();  // while the harness's loop still runs
    harness.reset();
  }
};

}  // namespace

TEST(MskFront, CommandsRunOverTlsAndIamThroughTheFront) {
  FrontCluster c;
  if (auto skip = c.start(); !skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(c.mock->produce("-t orders -K: -X topic.partitioner=murmur2_random",
                              "a:1\nb:2\nc:3\nd:4\ne:5\nf:6\ng:7\nh:8\n"));
  Json overview = c.harness->ok("kafka_overview", Json{{"tunnelId", c.tunnel_id}});
  EXPECT_EQ(overview["brokers"].size(), 3u);
  EXPECT_EQ(overview["topicCount"], 1);
  EXPECT_EQ(overview["partitionCount"], 4);

  Json topics = c.harness->ok("kafka_list_topics", Json{{"tunnelId", c.tunnel_id}, {"includeInternal", false}});
  ASSERT_EQ(topics.size(), 1u);
  EXPECT_EQ(topics[0]["name"], "orders");
  EXPECT_EQ(topics[0]["partitions"], 4);

  Json detail = c.harness->ok("kafka_topic_detail", Json{{"tunnelId", c.tunnel_id}, {"topic", "orders"}});
  EXPECT_EQ(detail["totalMessages"], 8);
  EXPECT_EQ(detail["configs"], Json::array());       // the mock refuses DescribeConfigs
  EXPECT_TRUE(detail["totalSizeBytes"].is_null());  // and DescribeLogDirs

  Json key = c.harness->ok("kafka_key_partition", Json{{"tunnelId", c.tunnel_id}, {"topic", "orders"}, {"key", "abc"}});
  EXPECT_EQ(key["partitioner"], "murmur2");
  EXPECT_EQ(key["partition"], 3);  // murmur2 of "abc" on 4 partitions

  EXPECT_EQ(c.harness->refused("kafka_read_message",
                               Json{{"tunnelId", c.tunnel_id}, {"topic", "orders"}, {"partition", 7}, {"offset", 0}}),
            "The topic orders has no partition 7.");
  EXPECT_FALSE(c.harness->refused("kafka_list_topics", Json{{"tunnelId", c.tunnel_id}}).empty());
}

TEST(MskFront, AuthenticationFailuresGiveTheirSentences) {
  struct Case {
    std::vector<std::string> options;
    std::string credentials, sentence;
  };
  const Case cases[] = {
      {{"--mechanism-error"}, "",
       "The broker does not offer AWS_MSK_IAM authentication. Is this an IAM-enabled MSK cluster on port 9098?"},
      {{}, static_keys("dev", "AKIDEXAMPLE", "a-wrong-secret"),
       "The broker rejected the AWS credentials. Check that the profile may connect to the cluster "
       "(kafka-cluster:Connect) and that its credentials are current."},
  };
  for (const auto& k : cases) {
    FrontCluster c;
    if (auto skip = c.start(k.options, k.credentials); !skip.empty()) GTEST_SKIP() << skip;
    EXPECT_EQ(c.harness->refused("kafka_overview", Json{{"tunnelId", c.tunnel_id}}), k.sentence);
  }
}

TEST(MskFront, ASessionLifetimeRenewsTheConnectionAtFourFifths) {
  FrontCluster c;
  if (auto skip = c.start({"--lifetime", "3600000"}); !skip.empty()) GTEST_SKIP() << skip;
  auto& manager = *c.harness->backend().app().state<tunnels::TunnelManager>();
  run_task(c.harness->backend().runtime(), [&]() -> Task<void> {
    auto pool = kafka_client_for_tunnel(manager, c.tunnel_id);
    auto checkout = pool->connect_bootstrap();
    auto held = co_await std::move(checkout);
    auto* connection = held.connection();
    EXPECT_TRUE(connection->renewal);
    if (connection->renewal) {
      EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(*connection->renewal - connection->last_used).count(),
                2'880'000);
    }
    // ApiVersions 1, SaslHandshake 2, SaslAuthenticate 3: the next request is 4.
    EXPECT_EQ(connection->correlation, 3);
  }());
}
