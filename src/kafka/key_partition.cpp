/*
 * Finds the partition a key lands in by working out which partitioner the topic's records agree
 * with. A remembered detection is used when there is one; otherwise the newest records of the
 * partitions with a leader are fetched and their keys handed to detect_partitioner. The
 * partitioner then places the key, and without one the partition stays unset.
 */
#include "kafka/key_partition.hpp"

#include "kafka/record_fetch.hpp"

namespace calderix::kafka {

namespace {
// The sample starts this many offsets before the end, but not before the earliest one: offsets 0
// to 100 start at 95, offsets 0 to 3 start at 0.
constexpr std::int64_t kSampleDepth = 5;
constexpr std::int32_t kSamplePartitionBytes = 262'144;
constexpr std::int32_t kSampleBytes = 8'388'608;
constexpr std::int32_t kSampleWaitMs = 500;
}  // namespace

Task<KafkaKeyPartition> resolve_key_partition(KafkaClusterPool& pool, std::string tunnel_id, std::string topic_name,
                                              std::string key) {
  auto find = find_topic_metadata(pool, topic_name);
  auto topic = co_await std::move(find);
  const auto n = topic.partitions.size();
  KafkaKeyPartition out;
  out.partitions = n;
  // With fewer than two partitions there is nothing to detect, so partitioner and reason stay
  // unset.
  if (n < 2) {
    out.partition = 0;
    co_return out;
  }
  const auto& clock = pool.connector().clock();
  // The partition count is part of the lookup, so a topic that has grown is not answered from its
  // old count.
  auto detection = cached_partitioner(tunnel_id, topic_name, n, clock);
  if (!detection) {
    std::vector<std::int32_t> led;
    for (const auto& p : topic.partitions)
      if (p.leader >= 0) led.push_back(p.partition);
    auto offsets_task = fetch_partition_offsets(pool, topic, led, 0);
    auto offsets = co_await std::move(offsets_task);
    std::vector<FetchTarget> targets;
    for (const auto& [partition, range] : offsets) {
      auto [earliest, latest] = range;
      if (earliest < latest)
        targets.push_back({partition, std::max(latest - kSampleDepth, earliest), kSamplePartitionBytes});
    }
    std::vector<KeySample> samples;
    if (!targets.empty()) {
      auto fetch = fetch_partition_records(pool, topic, targets, kSampleWaitMs, kSampleBytes, 0);
      auto fetched = co_await std::move(fetch);
      for (const auto& target : targets) {
        auto it = fetched.find(target.partition);
        if (it == fetched.end()) continue;
        auto latest = offsets[target.partition].second;
        for (const auto& record : it->second.records) {
          // A fetch returns whole batches, which can begin before the asked offset. Control
          // records and records without a key tell nothing about the partitioner.
          if (record.control || !record.key || record.offset < target.fetch_offset || record.offset >= latest) continue;
          samples.push_back({target.partition, *record.key});
        }
      }
    }
    detection = detect_partitioner(samples, n);
    // These two outcomes are not remembered, so the next call samples again and can use records
    // that arrived since.
    if (detection->reason != KafkaPartitionerReason::empty && detection->reason != KafkaPartitionerReason::tooFewKeys)
      store_partitioner(tunnel_id, topic_name, n, *detection, clock);
  }
  if (detection->partitioner)
    out.partition = partition_for_key(*detection->partitioner, key, static_cast<std::int32_t>(n));
  out.partitioner = detection->partitioner;
  out.sampled = detection->sampled;
  out.matched = detection->matched;
  out.reason = detection->reason;
  co_return out;
}

}  // namespace calderix::kafka
