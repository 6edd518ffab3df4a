#include "kafka/kafka_message.hpp"

#include <algorithm>

#include "core/json/json.hpp"
#include "s3/previews/value_preview.hpp"

namespace calderix::kafka {

namespace {

Json preview(const std::optional<std::string>& bytes, std::uint64_t limit) {
  if (!bytes) return Json{{"encoding", "null"}, {"text", ""}, {"size", 0}, {"truncated", false}};
  auto shown = std::string_view(*bytes).substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(limit, bytes->size())));
  return s3::to_json(s3::encode_value_preview(shown, bytes->size()));
}

std::uint64_t length(const std::optional<std::string>& bytes) { return bytes ? bytes->size() : 0; }

}  // namespace

Json to_kafka_message(std::int32_t partition, const KafkaRecord& record, std::uint64_t limit) {
  Json headers = Json::array();
  std::uint64_t size = length(record.key) + length(record.value);
  for (const auto& [name, value] : record.headers) {
    headers.push_back(Json{{"key", name}, {"value", preview(value, limit)}});
    size += name.size() + length(value);
  }
  const char* type = record.timestamp < 0 ? "none"
                     : record.timestamp_type == TimestampType::LogAppend ? "logAppend"
                                                                          : "create";
  return Json{{"partition", partition},
              {"offset", record.offset},
              {"timestamp", record.timestamp},
              {"timestampType", type},
              {"key", preview(record.key, limit)},
              {"value", preview(record.value, limit)},
              {"headers", std::move(headers)},
              {"sizeBytes", size}};
}

}  // namespace calderix::kafka
