/*
 * Fetches one partition at one offset and returns the record found there as JSON; an unknown
 * partition, one missing from the result, an offset out of range and a record not found each end
 * in their own error.
 */
#include "kafka/read_one.hpp"

#include <fmt/format.h>

#include "core/json/json.hpp"
#include "kafka/kafka_message.hpp"
#include "kafka/record_fetch.hpp"

namespace calderix::kafka {

namespace {
constexpr std::int32_t kFullBytes = 10'485'760;
constexpr std::int32_t kWaitMs = 500;
}  // namespace

Task<Json> read_one_message(KafkaClusterPool& pool, std::string topic_name, std::int32_t partition,
                            std::int64_t offset) {
  auto find = find_topic_metadata(pool, topic_name);
  auto topic = co_await std::move(find);
  bool known = false;
  for (const auto& p : topic.partitions) known = known || p.partition == partition;
  if (!known) throw kafka_fatal_error(fmt::format(fmt::runtime(texts::kNoSuchPartition), topic_name, partition));
  std::vector<FetchTarget> targets{{partition, offset, kFullBytes}};
  // Isolation 0 reads uncommitted, so records of open or aborted transactions can be loaded too.
  auto fetch = fetch_partition_records(pool, topic, targets, kWaitMs, kFullBytes, 0);
  auto fetched = co_await std::move(fetch);
  auto it = fetched.find(partition);
  if (it == fetched.end()) throw kafka_fatal_error(texts::kNoLeader);
  if (it->second.offset_out_of_range) throw kafka_fatal_error(texts::kOffsetGone);
  // The batch can begin below the offset, and compaction can remove the record itself, so only an
  // exact match counts.
  for (const auto& record : it->second.records)
    if (record.offset == offset && !record.control) co_return to_kafka_message(partition, record, kFullBytes);
  throw kafka_fatal_error(texts::kMessageGone);
}

}  // namespace calderix::kafka
