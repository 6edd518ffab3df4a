/*
 * Turns a decoded record into the message the pages show, then into JSON. The first step copies
 * out of the record, cutting key, value and header values to the preview limit while counting
 * their full sizes; the second consumes the message and moves its texts. Keeping the steps apart
 * lets a caller hold many messages and pay for JSON only on those it returns.
 */
#include "kafka/kafka_message.hpp"

#include <algorithm>

#include "core/json/json.hpp"

namespace calderix::kafka {

namespace {

// An absent value becomes encoding "null" with size 0, while an empty one still goes through the
// encoder, so the two stay distinct. For 250 bytes and a limit of 100, the encoder gets the first
// 100 bytes and the full size 250.
s3::ValuePreview preview(const std::optional<std::string>& bytes, std::uint64_t limit) {
  if (!bytes) return s3::ValuePreview{"null", "", 0, false};
  auto shown = std::string_view(*bytes).substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(limit, bytes->size())));
  return s3::encode_value_preview(shown, bytes->size());
}

// The members in the order the page has always received them, each text moved in. Objects
// reserve their members first: a growing member list copies its members instead of moving them.
Json preview_json(s3::ValuePreview&& p) {
  Json j = Json::object();
  auto& members = j.get_ref<Json::object_t&>();
  members.reserve(4);
  members.emplace_back("encoding", std::move(p.encoding));
  members.emplace_back("text", std::move(p.text));
  members.emplace_back("size", p.size);
  members.emplace_back("truncated", p.truncated);
  return j;
}

std::uint64_t length(const std::optional<std::string>& bytes) { return bytes ? bytes->size() : 0; }

}  // namespace

KafkaMessage make_kafka_message(std::int32_t partition, const KafkaRecord& record, std::uint64_t limit) {
  KafkaMessage m;
  m.partition = partition;
  m.offset = record.offset;
  m.timestamp = record.timestamp;
  // The negative test comes first, so a record without a timestamp reads "none" whatever type it
  // carries.
  m.timestamp_type = record.timestamp < 0                                  ? "none"
                     : record.timestamp_type == TimestampType::LogAppend ? "logAppend"
                                                                          : "create";
  m.key = preview(record.key, limit);
  m.value = preview(record.value, limit);
  m.size_bytes = length(record.key) + length(record.value);
  m.headers.reserve(record.headers.size());
  for (const auto& [name, value] : record.headers) {
    m.headers.emplace_back(name, preview(value, limit));
    // Header names count too: a 5-byte key, no value and a header "id" holding 3 bytes make 10.
    m.size_bytes += name.size() + length(value);
  }
  return m;
}

// Leaves the message's texts moved from, so it must not be read afterwards.
Json to_json(KafkaMessage&& m) {
  Json headers = Json::array();
  auto& items = headers.get_ref<Json::array_t&>();
  items.reserve(m.headers.size());
  for (auto& [name, value] : m.headers) {
    Json header = Json::object();
    auto& members = header.get_ref<Json::object_t&>();
    members.reserve(2);
    members.emplace_back("key", std::move(name));
    members.emplace_back("value", preview_json(std::move(value)));
    items.push_back(std::move(header));
  }
  Json j = Json::object();
  auto& members = j.get_ref<Json::object_t&>();
  // Matches the eight members added below; raise it when adding one.
  members.reserve(8);
  members.emplace_back("partition", m.partition);
  members.emplace_back("offset", m.offset);
  members.emplace_back("timestamp", m.timestamp);
  members.emplace_back("timestampType", m.timestamp_type);
  members.emplace_back("key", preview_json(std::move(m.key)));
  members.emplace_back("value", preview_json(std::move(m.value)));
  members.emplace_back("headers", std::move(headers));
  members.emplace_back("sizeBytes", m.size_bytes);
  return j;
}

Json to_kafka_message(std::int32_t partition, const KafkaRecord& record, std::uint64_t limit) {
  return to_json(make_kafka_message(partition, record, limit));
}

}  // namespace calderix::kafka
