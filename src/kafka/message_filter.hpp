// The message filter of reads and tails: an optional text looked for in a record's key, value
// or headers (byte-exact, or after Unicode lower-casing), and an optional exact key. Prepared
// once per read or tail, then tested against every record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kafka/record_batch.hpp"

namespace calderix::kafka {

enum class FilterScope : std::uint8_t { any = 0, key = 1, value = 2, headers = 3 };

struct KafkaFilter {
  std::string text;
  FilterScope scope = FilterScope::any;
  bool caseSensitive = false;
};

struct MessageFilter {
  std::optional<KafkaFilter> text;  // non-empty; lower-cased unless case-sensitive
  std::optional<std::string> key;
};

MessageFilter prepare_message_filter(const std::optional<KafkaFilter>& filter, const std::optional<std::string>& key);
bool bytes_match_filter(const KafkaFilter& filter, std::string_view bytes);
bool record_matches_filter(const MessageFilter& filter, const KafkaRecord& record);

}  // namespace calderix::kafka
