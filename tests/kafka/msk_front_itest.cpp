// The whole connection path against the MSK front: TLS checked against the test CA, ApiVersions,
// SASL AWS_MSK_IAM with a payload the front verifies on its own, then the Kafka commands through
// the dispatcher with the mock cluster behind the front.
#include <gtest/gtest.h>

#include <fstream>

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

namespace msk_front_itest {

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
  std::string start(std::vector<std::string> front_options = {}, std::string credentials = "",
                    KafkaTimers timers = {}, std::chrono::milliseconds answer_limit = std::chrono::seconds(10)) {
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
    set_pool_settings({.opener = {}, .timers = timers});
    harness = std::make_unique<CommandHarness>(CommandHarness::quiet(), answer_limit);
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

// The admin calls the mock lacks, answered by the front from a fixture file: topic and broker
// settings, partition sizes (the leader's), and consumer groups with their members.
TEST(MskFront, AdminCallsAnsweredFromFixtures) {
  TempDir dir;
  const auto fixtures = (dir.path() / "fixtures.json").string();
  Json groups = Json::array();
  for (int i = 0; i < 120; ++i) groups.push_back(Json{{"groupId", "g-" + std::to_string(1000 + i)}, {"state", "Empty"}});
  groups.push_back(Json{{"groupId", "audit"},
                        {"state", "Stable"},
                        {"protocol", "range"},
                        {"members", Json::array({Json{{"memberId", "m-1"},
                                                      {"clientId", "audit-1"},
                                                      {"host", "/10.0.0.7"},
                                                      {"assignment", Json{{"orders", Json::array({0, 2})}}}}})}});
  struct Case {
    Json log_dirs;
    Json total_size;
  };
  const Case cases[] = {
      {Json{{"orders", Json::array({1000, 2000, 3000, 4000})}}, Json(10000)},
      {Json("refused"), Json()},
  };
  for (const auto& k : cases) {
    std::ofstream(fixtures) << Json{{"brokerConfigs", Json::array({Json{{"name", "log.retention.hours"}, {"value", "168"},
                                                                         {"source", "default"}, {"readOnly", true}},
                                                                    Json{{"name", "sasl.jaas.config"}, {"value", "secret"},
                                                                         {"source", "broker"}, {"sensitive", true}}})},
                                     {"topicConfigs", Json{{"orders", Json::array({Json{{"name", "retention.ms"},
                                                                                        {"value", "1000"},
                                                                                        {"source", "topic"}}})}}},
                                     {"groups", groups},
                                     {"logDirs", k.log_dirs}}
                                    .dump();
    FrontCluster c;
    if (auto skip = c.start({"--fixtures", fixtures}); !skip.empty()) GTEST_SKIP() << skip;
    Json detail = c.harness->ok("kafka_topic_detail", Json{{"tunnelId", c.tunnel_id}, {"topic", "orders"}});
    ASSERT_EQ(detail["configs"].size(), 1u);
    EXPECT_EQ(detail["configs"][0]["name"], "retention.ms");
    EXPECT_EQ(detail["configs"][0]["source"], "topic");
    EXPECT_EQ(detail["totalSizeBytes"], k.total_size);
    if (!k.total_size.is_null()) {
      EXPECT_EQ(detail["partitions"][2]["sizeBytes"], 3000);
    }

    Json configs = c.harness->ok("kafka_broker_configs", Json{{"tunnelId", c.tunnel_id}, {"brokerId", 1}});
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_EQ(configs[0]["name"], "log.retention.hours");
    EXPECT_TRUE(configs[0]["isDefault"].get<bool>());
    EXPECT_TRUE(configs[1]["sensitive"].get<bool>());
    EXPECT_TRUE(configs[1]["value"].is_null());  // a sensitive value never comes back

    Json list = c.harness->ok("kafka_list_groups", Json{{"tunnelId", c.tunnel_id}});
    EXPECT_EQ(list.size(), 121u);
    Json group = c.harness->ok("kafka_group_detail", Json{{"tunnelId", c.tunnel_id}, {"groupId", "audit"}});
    EXPECT_EQ(group["state"], "Stable");
    ASSERT_EQ(group["members"].size(), 1u);
    EXPECT_EQ(group["members"][0]["clientId"], "audit-1");
    EXPECT_EQ(group["members"][0]["assignments"], Json::parse(R"([{"topic":"orders","partitions":[0,2]}])"));
  }
}

// Faults in the frames the front writes (here the ApiVersions answer that opens every
// connection) and in what ApiVersions offers, each with the sentence the command ends with. The
// pool's retry meets the same fault on its second connection, so the sentence is final.
TEST(MskFront, FramingAndVersionFaultsGiveTheirSentences) {
  KafkaTimers timers;
  timers.opening = std::chrono::milliseconds(2000);  // bounds the silent front, roomy for a loaded machine
  timers.retry_pause = std::chrono::milliseconds(1);
  const std::string lost = "The connection to the broker was lost.";
  const std::string large = "The broker sent a response that is too large.";
  struct Case {
    std::vector<std::string> options;
    std::string sentence;
  };
  const Case cases[] = {
      {{"--frame-fault", "length-zero"}, "The broker sent a response Calderix could not read."},
      {{"--frame-fault", "oversize"}, large},
      {{"--frame-fault", "top-bit"}, large},
      {{"--frame-fault", "wrong-correlation"}, "The broker answered out of order."},
      {{"--frame-fault", "cut"}, lost},
      {{"--frame-fault", "silence"}, "The broker did not answer in time. Is the tunnel healthy?"},
      {{"--frame-fault", "wrong-correlation:36"}, "The broker answered out of order."},  // SaslAuthenticate
      {{"--versions-fault", "missing:3"}, "The broker does not support a request Calderix needs."},
      {{"--versions-fault", "missing:36"}, "The broker does not support a request Calderix needs."},
      {{"--versions-fault", "error:35"}, "The broker does not support a protocol version Calderix needs."},
  };
  for (const auto& k : cases) {
    FrontCluster c;
    // The silent front costs an opening limit for each forward the bootstrap tries, twice.
    if (auto skip = c.start(k.options, "", timers, std::chrono::seconds(60)); !skip.empty()) GTEST_SKIP() << skip;
    EXPECT_EQ(c.harness->refused("kafka_overview", Json{{"tunnelId", c.tunnel_id}}), k.sentence) << k.options[1];
  }
}

// A key listed twice in ApiVersions keeps its later range: Metadata offered again as 0..1 is
// asked at version 1 at most, and the commands work.
TEST(MskFront, AKeyListedTwiceKeepsItsLaterRange) {
  TempDir dir;
  const auto log = (dir.path() / "requests.log").string();
  FrontCluster c;
  if (auto skip = c.start({"--versions-fault", "twice:3:1", "--request-log", log}); !skip.empty()) GTEST_SKIP() << skip;
  Json overview = c.harness->ok("kafka_overview", Json{{"tunnelId", c.tunnel_id}});
  EXPECT_EQ(overview["brokers"].size(), 3u);
  std::ifstream lines(log);
  int metadata = 0;
  for (int key = 0, version = 0; lines >> key >> version;) {
    if (key != 3) continue;
    ++metadata;
    EXPECT_EQ(version, 1);
  }
  EXPECT_GT(metadata, 0);
}

// Records the mock cannot make, answered by the front for partition 0 (offsets 0 to 3, as many
// as the mock holds there so the read's range matches): an aborted transaction with its
// marker, an old-format message, a bad checksum, an unknown codec and a cut last batch.
TEST(MskFront, FetchedRecordsTheMockCannotMake) {
  const std::string undecodable = "A record batch could not be decoded (unsupported compression or corrupt data).";
  struct Case {
    std::string kind, isolation;
    std::vector<std::string> values;  // empty: the read fails with `sentence`
    std::string sentence;
  };
  const Case cases[] = {
      {"aborted", "readCommitted", {"kept"}, ""},
      {"aborted", "readUncommitted", {"aborted-0", "aborted-1", "kept"}, ""},
      {"truncated", "readUncommitted", {"value-0", "value-1", "value-2", "value-3"}, ""},
      {"bad-crc", "readUncommitted", {}, undecodable},
      {"codec6", "readUncommitted", {}, undecodable},
      {"magic1", "readUncommitted", {}, "This topic uses an old message format (before Kafka 0.11) that Calderix cannot read."},
  };
  for (const auto& k : cases) {
    FrontCluster c;
    if (auto skip = c.start({"--fetch-records", k.kind}); !skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(c.mock->produce("-t orders -p 0", "a\nb\nc\nd\n"));
    Json request{{"topic", "orders"},   {"partitions", Json::array({0})}, {"start", {{"kind", "earliest"}}},
                 {"limit", 100},        {"previewBytes", 1024},          {"isolation", k.isolation},
                 {"filter", nullptr},   {"key", nullptr}};
    Json args{{"tunnelId", c.tunnel_id}, {"request", request}};
    if (k.values.empty()) {
      EXPECT_EQ(c.harness->refused("kafka_read_messages", args), k.sentence) << k.kind;
      continue;
    }
    Json answer = c.harness->ok("kafka_read_messages", args);
    std::vector<std::string> values;
    for (const auto& m : answer["messages"]) values.push_back(m["value"]["text"].get<std::string>());
    EXPECT_EQ(values, k.values) << k.kind << " " << k.isolation;
    EXPECT_TRUE(answer["reachedEnd"].get<bool>()) << k.kind;
  }
}

// One pool reading the same records newest first read-committed, then read-uncommitted, then
// both again: batches kept for one isolation level never answer the other, and do answer their own.
TEST(MskFront, KeptFetchAnswersAreNotSharedAcrossIsolationLevels) {
  FrontCluster c;
  if (auto skip = c.start({"--fetch-records", "aborted"}); !skip.empty()) GTEST_SKIP() << skip;
  ASSERT_TRUE(c.mock->produce("-t orders -p 0", "a\nb\nc\nd\n"));
  auto& manager = *c.harness->backend().app().state<tunnels::TunnelManager>();
  struct Case {
    std::string isolation;
    std::vector<std::string> values;
    bool from_kept;  // answered from batches kept by an earlier read
  };
  const Case cases[] = {{"readCommitted", {"kept"}, false},
                        {"readUncommitted", {"kept", "aborted-1", "aborted-0"}, false},
                        {"readCommitted", {"kept"}, true},
                        {"readUncommitted", {"kept", "aborted-1", "aborted-0"}, true}};
  std::uint64_t hits = 0;
  for (const auto& k : cases) {
    Json request{{"topic", "orders"},   {"partitions", Json::array({0})}, {"start", {{"kind", "latest"}}},
                 {"limit", 100},        {"previewBytes", 1024},          {"isolation", k.isolation},
                 {"filter", nullptr},   {"key", nullptr}};
    Json answer = c.harness->ok("kafka_read_messages", Json{{"tunnelId", c.tunnel_id}, {"request", request}});
    std::vector<std::string> values;
    for (const auto& m : answer["messages"]) values.push_back(m["value"]["text"].get<std::string>());
    EXPECT_EQ(values, k.values) << k.isolation;
    auto now = kafka_client_for_tunnel(manager, c.tunnel_id)->fetch_cache().stats().hits;
    EXPECT_EQ(now > hits, k.from_kept) << k.isolation;
    hits = now;
  }
}

}  // namespace msk_front_itest
