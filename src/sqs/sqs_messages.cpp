#include "sqs/sqs_messages.hpp"

#include "aws/aws_error.hpp"
#include "core/json/json.hpp"
#include "core/text/base64.hpp"

namespace calderix::sqs {

namespace {

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string text_or_empty(const Json& object, const char* key) {
  const Json* v = member(object, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

std::optional<std::string> text_or_none(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// The JSON protocol sends blobs as Base64 already; only the canonical form passes on.
std::string checked_blob(const Json& value) {
  if (value.is_string()) {
    std::string text = value.get<std::string>();
    if (decode_base64_strict(text)) return text;
  }
  throw aws::AwsError(aws::AwsErrorKind::Response, "a binary message attribute is not Base64");
}

std::vector<std::string> texts(const Json* list) {
  std::vector<std::string> out;
  if (!list || !list->is_array()) return out;
  for (const Json& v : *list) {
    if (v.is_string()) out.push_back(v.get<std::string>());
  }
  return out;
}

}  // namespace

std::vector<std::pair<std::string, SqsMessageAttribute>> message_attribute_records(const Json* attributes) {
  std::vector<std::pair<std::string, SqsMessageAttribute>> out;
  if (!attributes || !attributes->is_object()) return out;
  for (const auto& [name, value] : attributes->items()) {
    SqsMessageAttribute a;
    a.data_type = text_or_empty(value, "DataType");
    a.string_value = text_or_none(value, "StringValue");
    if (const Json* b = member(value, "BinaryValue")) a.binary_base64 = checked_blob(*b);
    a.string_list_values = texts(member(value, "StringListValues"));
    if (const Json* list = member(value, "BinaryListValues"); list && list->is_array()) {
      for (const Json& b : *list) a.binary_list_base64.push_back(checked_blob(b));
    }
    out.emplace_back(name, std::move(a));
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> system_attribute_texts(const Json* attributes) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!attributes || !attributes->is_object()) return out;
  for (const auto& [name, value] : attributes->items()) {
    if (value.is_string()) out.emplace_back(name, value.get<std::string>());
  }
  return out;
}

SqsMessage sqs_message(const Json& message) {
  SqsMessage m;
  m.id = text_or_empty(message, "MessageId");
  m.body = text_or_empty(message, "Body");
  for (auto& [name, a] : message_attribute_records(member(message, "MessageAttributes"))) {
    m.attributes.insert_or_assign(std::move(name), std::move(a));
  }
  for (auto& [name, v] : system_attribute_texts(member(message, "Attributes"))) {
    m.system_attributes.insert_or_assign(std::move(name), std::move(v));
  }
  return m;
}

SqsReceiveResult receive_result(const Json& answer) {
  SqsReceiveResult r;
  const Json* list = member(answer, "Messages");
  if (!list || list->is_null()) return r;  // an empty queue leaves the list out
  // Anything else than a list of messages is an answer we cannot read: messages may have been
  // taken, so it must not read as an empty queue.
  if (!list->is_array()) throw aws::AwsError(aws::AwsErrorKind::Response, "the answer's Messages is not a list");
  for (const Json& m : *list) {
    if (!m.is_object()) throw aws::AwsError(aws::AwsErrorKind::Response, "a received message is not an object");
    r.messages.push_back(sqs_message(m));
  }
  return r;
}

}  // namespace calderix::sqs
