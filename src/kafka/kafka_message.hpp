// A decoded record as the pages show it: partition, offset, timestamp and its type, previews
// of key, value and header values cut at a limit, and the record's full size. A read keeps
// its messages in this plain form and makes JSON of the page it answers only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/json/json_fwd.hpp"
#include "kafka/record_batch.hpp"
#include "s3/previews/value_preview.hpp"

namespace calderix::kafka {

struct KafkaMessage {
  std::int32_t partition = 0;
  std::int64_t offset = 0;
  std::int64_t timestamp = 0;
  const char* timestamp_type = "create";  // "create", "logAppend" or "none"
  s3::ValuePreview key, value;            // encoding "null" for an absent key or value
  std::vector<std::pair<std::string, s3::ValuePreview>> headers;
  std::uint64_t size_bytes = 0;
};

KafkaMessage make_kafka_message(std::int32_t partition, const KafkaRecord& record, std::uint64_t preview_limit);
// Moves the message's texts into the JSON value.
Json to_json(KafkaMessage&& message);

Json to_kafka_message(std::int32_t partition, const KafkaRecord& record, std::uint64_t preview_limit);

}  // namespace calderix::kafka
