/*
 * Builds the JSON for a topic's detail view and for a broker's configuration. build_topic_detail
 * gathers metadata, offsets, log sizes and configuration one after another, then joins them per
 * partition. Metadata and offsets are required, so their errors reach the caller; a KafkaError
 * while reading sizes or configuration only leaves those parts null or empty. SizeTable carries
 * the sizes from add_broker_sizes to choose_partition_size.
 */
#include "kafka/topic_detail.hpp"

#include <algorithm>

#include "core/json/json.hpp"
#include "kafka/guarded_exchange.hpp"

namespace calderix::kafka {

namespace {

// Adds one broker's replica sizes to table, which is held by reference and so must outlive the
// task; build_topic_detail awaits each call before the next.
Task<void> add_broker_sizes(KafkaClusterPool& pool, std::int32_t broker, const KafkaTopicMetadata& topic,
                            SizeTable& table) {
  DescribeLogDirsRequest request;
  DescribeLogDirsRequest::Topic wanted{topic.name, {}};
  for (const auto& p : topic.partitions) wanted.partitions.push_back(p.partition);
  request.topics = std::vector<DescribeLogDirsRequest::Topic>{wanted};
  std::optional<DescribeLogDirsResponse> answer;
  try {
    auto checkout = pool.connection_for_broker(broker);
    auto held = co_await std::move(checkout);
    auto exchange = guarded_exchange(held, request, kDescribeLogDirsMax, pool.timers(), pool.connector().clock());
    answer = co_await std::move(exchange);
  } catch (const KafkaError&) {
    co_return;  // this broker's sizes stay unknown
  }
  for (const auto& result : answer->results) {
    if (result.error_code != 0) continue;
    table.reported = true;
    for (const auto& t : result.topics) {
      // Sizes are summed because a broker can list a partition in more than one log directory, as
      // while a replica moves between disks: 300 and 200 bytes count as 500.
      if (t.name != topic.name) continue;
      for (const auto& p : t.partitions) table.bytes[p.partition_index][broker] += std::max<std::int64_t>(p.partition_size, 0);
    }
  }
}

Task<std::vector<KafkaConfigEntry>> topic_configs(KafkaClusterPool& pool, std::string topic) {
  try {
    auto bootstrap = pool.connect_bootstrap();
    auto held = co_await std::move(bootstrap);
    auto describe = describe_kafka_configs(pool, held, topic, 2);
    co_return co_await std::move(describe);
  } catch (const KafkaError&) {
  }
  co_return std::vector<KafkaConfigEntry>{};
}

}  // namespace

Json config_entries_json(const std::vector<KafkaConfigEntry>& entries) {
  Json out = Json::array();
  for (const auto& e : entries) {
    out.push_back(Json{{"name", e.name},
                       {"value", e.value ? Json(*e.value) : Json()},
                       {"source", e.source},
                       {"isDefault", e.is_default},
                       {"sensitive", e.sensitive},
                       {"readOnly", e.read_only}});
  }
  return out;
}

// Prefers the leader's replica and falls back to the largest one reported. With 500 bytes on
// broker 1 and 480 on broker 2, leader 2 gives 480 and no leader gives 500. No report gives
// nothing, which is not the same as a size of 0.
std::optional<std::int64_t> choose_partition_size(const SizeTable& table, const KafkaPartitionMetadata& partition) {
  if (!table.reported) return std::nullopt;
  auto it = table.bytes.find(partition.partition);
  if (it == table.bytes.end() || it->second.empty()) return std::nullopt;
  if (partition.leader >= 0)
    if (auto leader = it->second.find(partition.leader); leader != it->second.end()) return leader->second;
  std::int64_t best = 0;
  for (const auto& [broker, bytes] : it->second) best = std::max(best, bytes);
  return best;
}

Task<Json> build_topic_detail(KafkaClusterPool& pool, std::string topic_name) {
  auto find = find_topic_metadata(pool, topic_name);
  auto topic = co_await std::move(find);
  std::vector<std::int32_t> ids;
  for (const auto& p : topic.partitions) ids.push_back(p.partition);
  auto offsets_task = fetch_partition_offsets(pool, topic, ids, 0);
  auto offsets = co_await std::move(offsets_task);
  SizeTable sizes;
  for (auto broker : pool.list_broker_ids()) {
    auto add = add_broker_sizes(pool, broker, topic, sizes);
    co_await std::move(add);
  }
  auto configs_task = topic_configs(pool, topic.name);
  auto configs = co_await std::move(configs_task);

  Json partitions = Json::array();
  std::int64_t total_messages = 0, total_size = 0;
  // A total is given only when each partition has a size: 10, 20 and an unknown one give null, not
  // 30. A topic without partitions gives null too.
  bool every_size = !topic.partitions.empty();
  for (const auto& p : topic.partitions) {
    std::int64_t earliest = 0, latest = 0;
    if (auto it = offsets.find(p.partition); it != offsets.end()) std::tie(earliest, latest) = it->second;
    // Counts offsets, not stored records, so a compacted topic can hold fewer. Earliest 40 and
    // latest 100 give 60; a partition without offsets gives 0.
    std::int64_t messages = std::max<std::int64_t>(latest - earliest, 0);
    auto size = choose_partition_size(sizes, p);
    total_messages += messages;
    if (size) total_size += *size;
    else every_size = false;
    partitions.push_back(Json{{"id", p.partition},
                              {"leader", p.leader >= 0 ? Json(p.leader) : Json()},
                              {"replicas", p.replicas},
                              {"isr", p.isr},
                              {"offline", p.leader < 0},
                              {"earliest", earliest},
                              {"latest", latest},
                              {"messages", messages},
                              {"sizeBytes", size ? Json(*size) : Json()}});
  }
  co_return Json{{"name", topic.name},
                 {"internal", topic.internal},
                 {"partitions", std::move(partitions)},
                 {"configs", config_entries_json(configs)},
                 {"totalMessages", total_messages},
                 {"totalSizeBytes", every_size ? Json(total_size) : Json()}};
}

// Makes sure the pool has had a chance to learn the broker before connecting to it. Unlike in
// topic_configs, a failure to connect or describe reaches the caller.
Task<Json> read_broker_configs(KafkaClusterPool& pool, std::int32_t broker_id) {
  if (pool.list_broker_ids().empty()) {
    try {
      auto learn = fetch_cluster_metadata(pool, std::nullopt);
      co_await std::move(learn);
    } catch (const KafkaError&) {
    }
  }
  auto ids = pool.list_broker_ids();
  // A broker absent from the list may have joined since it was read, so the metadata is fetched
  // once more. An error is not caught here, so a failure ignored above surfaces if it happens
  // again.
  if (std::find(ids.begin(), ids.end(), broker_id) == ids.end()) {
    auto refresh = fetch_cluster_metadata(pool, std::nullopt);
    co_await std::move(refresh);
  }
  auto checkout = pool.connection_for_broker(broker_id);
  auto held = co_await std::move(checkout);
  auto describe = describe_kafka_configs(pool, held, std::to_string(broker_id), 4);
  auto entries = co_await std::move(describe);
  co_return config_entries_json(entries);
}

}  // namespace calderix::kafka
