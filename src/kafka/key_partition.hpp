// The body of kafka_key_partition: the topic's partition count, the partitioner its producers
// used (sampled from the newest records, or remembered), and where the key lands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kafka/cluster_pool.hpp"
#include "kafka/partitioner.hpp"

namespace calderix::kafka {

struct KafkaKeyPartition {
  std::optional<std::int32_t> partition;
  std::uint64_t partitions = 0;
  std::optional<KafkaPartitioner> partitioner;
  std::uint64_t sampled = 0;
  std::uint64_t matched = 0;
  std::optional<KafkaPartitionerReason> reason;
};

Task<KafkaKeyPartition> resolve_key_partition(KafkaClusterPool& pool, std::string tunnel_id, std::string topic,
                                              std::string key);

}  // namespace calderix::kafka
