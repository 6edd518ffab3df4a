// Fetching the records of some partitions of one topic: one Fetch per partition leader (in
// ascending broker id), every answer's record batches decoded. Partitions without a leader
// are left out of the result; the first failure ends the whole call.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kafka/fetch_cache.hpp"
#include "kafka/kafka_client.hpp"
#include "kafka/record_batch.hpp"

namespace calderix::kafka {

struct FetchTarget {
  std::int32_t partition = 0;
  std::int64_t fetch_offset = 0;
  std::int32_t partition_max_bytes = 0;
};

// A partition a read will want again soon: its next offset and the end of the read's range there.
struct ReadAhead {
  std::int32_t partition = 0;
  std::int64_t offset = 0;
  std::int64_t end = 0;
};

// Targets that fall inside batches the pool's cache keeps are answered from it; the others go to
// their leaders. When a leader is asked anyway, the same request also asks for the partitions
// of `ahead` it leads that the cache holds too little of, from the end of what it holds; those
// answers only fill the cache (a failure there is left for the fetch that needs them to meet).
// `ahead` names every partition the caller reads; the share of max bytes the cache holds for
// each is counted from it. Answers are kept only for a call with `ahead` (a paged read); other
// calls take from the cache and leave nothing in it.
Task<std::unordered_map<std::int32_t, PartitionFetch>> fetch_partition_records(
    KafkaClusterPool& pool, KafkaTopicMetadata topic, std::vector<FetchTarget> targets, std::int32_t max_wait_ms,
    std::int32_t max_bytes, std::int8_t isolation, std::vector<ReadAhead> ahead = {});

}  // namespace calderix::kafka
