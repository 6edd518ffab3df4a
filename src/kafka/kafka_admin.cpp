/*
 * Builds two JSON views from a fresh Metadata answer: cluster totals and one row per topic. Each
 * call also replaces the pool's broker list as a side effect of the fetch. Topics answered with an
 * error code or without a name are dropped before counting, so no total includes them.
 */
#include "kafka/kafka_admin.hpp"

#include <algorithm>

#include "core/json/json.hpp"
#include "kafka/kafka_client.hpp"

namespace calderix::kafka {

namespace {

struct Health {
  std::uint64_t under_replicated = 0, offline = 0;
};

// A partition counts once at most: without a leader it is offline, and only one with a leader can
// be under-replicated. Leader 2, replicas 1, 2, 3 and in-sync replicas 2, 3 add one
// under-replicated.
Health health_of(const KafkaTopicMetadata& topic) {
  Health h;
  for (const auto& p : topic.partitions) {
    if (p.leader < 0) ++h.offline;
    else if (p.isr.size() < p.replicas.size()) ++h.under_replicated;
  }
  return h;
}

// Missing text becomes JSON null, not an empty string.
Json optional_text(const std::optional<std::string>& s) { return s ? Json(*s) : Json(); }

}  // namespace

Task<Json> build_cluster_overview(KafkaClusterPool& pool) {
  auto fetch = fetch_cluster_metadata(pool, std::nullopt);
  auto answer = co_await std::move(fetch);
  auto topics = topics_of_metadata(answer.topics);
  auto brokers = answer.brokers;
  std::stable_sort(brokers.begin(), brokers.end(), [](const auto& a, const auto& b) { return a.node_id < b.node_id; });
  Json list = Json::array();
  for (const auto& b : brokers) {
    list.push_back(Json{{"id", b.node_id},
                        {"host", b.host},
                        {"port", b.port},
                        {"rack", optional_text(b.rack)},
                        {"controller", b.node_id == answer.controller_id}});
  }
  std::uint64_t partitions = 0;
  Health total;
  for (const auto& t : topics) {
    // Internal topics are counted here, while list_topic_summaries leaves them out unless asked.
    partitions += t.partitions.size();
    auto h = health_of(t);
    total.under_replicated += h.under_replicated;
    total.offline += h.offline;
  }
  co_return Json{{"clusterId", optional_text(answer.cluster_id)},
                 {"controllerId", answer.controller_id >= 0 ? Json(answer.controller_id) : Json()},
                 {"brokers", std::move(list)},
                 {"topicCount", static_cast<std::uint64_t>(topics.size())},
                 {"partitionCount", partitions},
                 {"underReplicatedPartitions", total.under_replicated},
                 {"offlinePartitions", total.offline}};
}

Task<Json> list_topic_summaries(KafkaClusterPool& pool, bool include_internal) {
  auto fetch = fetch_cluster_metadata(pool, std::nullopt);
  auto answer = co_await std::move(fetch);
  auto topics = topics_of_metadata(answer.topics);
  sort_topics_by_name(topics);
  Json rows = Json::array();
  for (const auto& t : topics) {
    if (t.internal && !include_internal) continue;
    auto h = health_of(t);
    // The replication factor is that of the first partition, the one with the lowest index because
    // topics_of_metadata sorts them; a topic without partitions shows 0.
    rows.push_back(Json{{"name", t.name},
                        {"internal", t.internal},
                        {"partitions", static_cast<std::uint64_t>(t.partitions.size())},
                        {"replicationFactor",
                         static_cast<std::uint64_t>(t.partitions.empty() ? 0 : t.partitions.front().replicas.size())},
                        {"underReplicated", h.under_replicated},
                        {"offline", h.offline}});
  }
  co_return rows;
}

}  // namespace calderix::kafka
