// Live tails: a task per tail that fetches a topic's new records in cycles and sends them to
// the pages as "kafka-tail" events (at most one every 250 ms, 500 messages buffered), until it
// is stopped, its tunnel stops or its fetches fail for good. At most 8 tails are open; a start
// holds its place from the check on, so overlapping starts cannot pass the limit together.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/json/json_fwd.hpp"
#include "kafka/message_filter.hpp"
#include "kafka/record_fetch.hpp"

namespace calderix::kafka {

inline constexpr std::size_t kMaxTails = 8;
inline constexpr std::size_t kTailBuffer = 500;

struct KafkaTailRequest {
  std::string topic;
  std::optional<std::vector<std::int32_t>> partitions;
  std::uint64_t preview_bytes = 0;
  std::optional<KafkaFilter> filter;
  std::int8_t isolation = 0;
  std::optional<std::string> key;
};

KafkaTailRequest parse_kafka_tail_request(const Json& request);

struct KafkaTailHandle {
  std::atomic<bool> stop{false};
  std::atomic<bool> paused{false};
};

struct TailBuffer {
  std::deque<Json> messages;
  std::uint64_t dropped = 0;
};
void push_tail_message(TailBuffer& buffer, Json message);
std::int64_t tail_lag(const std::vector<std::pair<std::int32_t, std::int64_t>>& ends,
                      const std::unordered_map<std::int32_t, std::int64_t>& next);

using TailEmitter = std::function<void(const Json& event)>;
// Starts a tail's task through spawn; answers the tail id or throws a KafkaError.
Task<std::string> start_kafka_tail(std::shared_ptr<KafkaClusterPool> pool, KafkaTailRequest request,
                                   TailEmitter emit, std::function<void(std::string, Task<void>)> spawn);
void stop_kafka_tail(const std::string& tail_id);
void set_kafka_tail_paused(const std::string& tail_id, bool paused);
std::size_t open_kafka_tails();

}  // namespace calderix::kafka
