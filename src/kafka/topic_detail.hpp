// One topic in depth (partitions with offsets and sizes on disk, configuration, totals) and
// one broker's configuration. Sizes and the topic's configuration are optional detail: a
// broker that cannot tell leaves its sizes out, a refused configuration read leaves it empty.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "core/json/json_fwd.hpp"
#include "kafka/kafka_client.hpp"

namespace calderix::kafka {

struct SizeTable {
  std::map<std::int32_t, std::map<std::int32_t, std::int64_t>> bytes;  // partition -> broker -> bytes
  bool reported = false;
};

// The leader's size when it reported, else the largest any broker reported.
std::optional<std::int64_t> choose_partition_size(const SizeTable& table, const KafkaPartitionMetadata& partition);

Task<Json> build_topic_detail(KafkaClusterPool& pool, std::string topic);
Task<Json> read_broker_configs(KafkaClusterPool& pool, std::int32_t broker_id);

Json config_entries_json(const std::vector<KafkaConfigEntry>& entries);

}  // namespace calderix::kafka
