// Fetching the records of some partitions of one topic: one Fetch per partition leader (in
// ascending broker id), every answer's record batches decoded. Partitions without a leader
// are left out of the result; the first failure ends the whole call.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kafka/kafka_client.hpp"
#include "kafka/record_batch.hpp"

namespace calderix::kafka {

struct FetchTarget {
  std::int32_t partition = 0;
  std::int64_t fetch_offset = 0;
  std::int32_t partition_max_bytes = 0;
};

struct PartitionFetch {
  std::vector<KafkaRecord> records;
  std::vector<std::pair<std::int64_t, std::int64_t>> aborted_transactions;  // first offset, producer id
  std::uint64_t records_bytes = 0;
  std::int64_t log_start_offset = -1;
  std::int64_t high_watermark = -1;
  std::int64_t last_stable_offset = -1;
  bool offset_out_of_range = false;
};

Task<std::unordered_map<std::int32_t, PartitionFetch>> fetch_partition_records(
    KafkaClusterPool& pool, KafkaTopicMetadata topic, std::vector<FetchTarget> targets, std::int32_t max_wait_ms,
    std::int32_t max_bytes, std::int8_t isolation);

}  // namespace calderix::kafka
