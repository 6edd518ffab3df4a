// Bounded reads of a topic: the request the page sends, the fetch rounds that fill each
// partition's queue (with the read-committed filter), the forward read merged oldest first,
// and the look-back read that pages backwards from the end, newest first.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/errors.hpp"
#include "core/json/json_fwd.hpp"
#include "kafka/message_filter.hpp"
#include "kafka/record_fetch.hpp"

namespace calderix::kafka {

struct KafkaStart {
  enum class Kind : std::uint8_t { latest, earliest, offset, timestamp };
  Kind kind = Kind::latest;
  std::int64_t value = 0;  // the offset or timestampMs
};

struct KafkaReadRequest {
  std::string topic;
  std::optional<std::vector<std::int32_t>> partitions;
  KafkaStart start;
  std::uint64_t limit = 0;
  std::uint64_t preview_bytes = 0;
  std::int8_t isolation = 0;
  std::optional<KafkaFilter> filter;
  std::optional<std::vector<std::pair<std::int32_t, std::int64_t>>> positions;
  std::optional<std::string> key;
};

// A request the readers below refuse; what() is the reader's reason alone ("missing field
// `start`"), which the command puts in the dispatcher's argument refusal for `request`.
class KafkaRequestRefusal : public UserError {
 public:
  using UserError::UserError;
};

// The request object read by the record codec, or a KafkaRequestRefusal with the codec's
// sentence for the field it refuses ("missing field `start`", "invalid value: integer `-1`,
// expected u64"); a topic name the broker would refuse is a UserError of its own.
KafkaReadRequest parse_kafka_read_request(const Json& request);
std::uint64_t preview_limit(std::uint64_t asked);

struct PartitionReadState {
  std::deque<KafkaRecord> pending;
  std::vector<std::pair<std::int64_t, std::int64_t>> aborted;  // first offset, producer id
  std::set<std::int64_t> aborted_producers;
  std::int64_t latest = 0;
  std::int64_t next_offset = 0;
  std::int64_t position = 0;
  std::int32_t partition = 0;
  bool done = false;
  std::uint8_t empty_rounds = 0;

  bool needs_data() const { return !done && pending.empty() && next_offset < latest; }
};

struct ReadCounters {
  std::uint64_t fetched_bytes = 0;
  std::uint64_t scanned_bytes = 0;
  std::uint64_t scanned = 0;
  std::uint64_t rounds = 0;
  bool over_budget() const;
};

bool is_record_visible(PartitionReadState& state, const KafkaRecord& record, bool read_committed);
Task<void> read_fetch_round(KafkaClusterPool& pool, const KafkaTopicMetadata& topic,
                            std::vector<PartitionReadState>& states, ReadCounters& counters, std::int8_t isolation);

std::vector<std::int32_t> select_read_partitions(const KafkaTopicMetadata& topic,
                                                 const std::optional<std::vector<std::int32_t>>& requested);

Task<Json> read_messages(KafkaClusterPool& pool, KafkaReadRequest request);

}  // namespace calderix::kafka
