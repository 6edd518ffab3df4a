#include "kafka/record_fetch.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "kafka/guarded_exchange.hpp"

namespace calderix::kafka {

Task<std::unordered_map<std::int32_t, PartitionFetch>> fetch_partition_records(
    KafkaClusterPool& pool, KafkaTopicMetadata topic, std::vector<FetchTarget> targets, std::int32_t max_wait_ms,
    std::int32_t max_bytes, std::int8_t isolation) {
  std::map<std::int32_t, std::vector<FetchTarget>> by_leader;
  for (const auto& target : targets) {
    auto it = std::find_if(topic.partitions.begin(), topic.partitions.end(),
                           [&](const auto& p) { return p.partition == target.partition; });
    if (it == topic.partitions.end() || it->leader < 0) continue;
    by_leader[it->leader].push_back(target);
  }
  const auto subject = fmt::format("the topic {}", topic.name);
  std::unordered_map<std::int32_t, PartitionFetch> result;
  for (const auto& [leader, leader_targets] : by_leader) {
    FetchRequest request;
    request.max_wait_ms = max_wait_ms;
    request.min_bytes = 1;
    request.max_bytes = max_bytes;
    request.isolation_level = isolation;
    FetchRequest::Topic t{topic.name, {}};
    for (const auto& target : leader_targets)
      t.partitions.push_back({target.partition, -1, target.fetch_offset, -1, target.partition_max_bytes});
    request.topics.push_back(std::move(t));

    auto checkout = pool.connection_for_broker(leader);
    auto held = co_await std::move(checkout);
    auto exchange = guarded_exchange(held, request, kFetchMax, pool.timers(), pool.connector().clock(),
                                     std::chrono::milliseconds(std::max(0, max_wait_ms)));
    auto answer = co_await std::move(exchange);
    if (answer.error_code != 0) throw kafka_error_text(answer.error_code, subject);
    for (auto& response : answer.responses) {
      for (auto& p : response.partitions) {
        auto code = static_cast<std::uint16_t>(p.error_code);
        if (code != 0 && code != 1) throw kafka_error_text(p.error_code, subject);
        PartitionFetch fetch;
        if (p.aborted_transactions)
          for (const auto& a : *p.aborted_transactions) fetch.aborted_transactions.emplace_back(a.first_offset, a.producer_id);
        fetch.records_bytes = p.records ? p.records->size() : 0;
        fetch.high_watermark = p.high_watermark;
        fetch.last_stable_offset = p.last_stable_offset;
        fetch.log_start_offset = p.log_start_offset;
        fetch.offset_out_of_range = code == 1;
        if (p.records) {
          fetch.records = decode_record_batches(*p.records);
          p.records.reset();
        }
        result[p.partition_index] = std::move(fetch);
      }
    }
  }
  co_return result;
}

}  // namespace calderix::kafka
