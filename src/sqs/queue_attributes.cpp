/*
 * Converts the text attributes of an SQS queue into typed records. Every lookup goes through
 * queue_attribute, and numbers then go through one shared parser. Bad input never stops the rest:
 * an unreadable attribute becomes none, 0 or false in its own field, so a 0 may mean either a real
 * zero or a value that could not be read.
 */
#include "sqs/queue_attributes.hpp"

#include <limits>

#include "core/json/json.hpp"
#include "core/json/json_reader.hpp"

namespace calderix::sqs {

namespace {

// T sets the upper limit, so the same digits can be a valid 64-bit count and yet read as 0 for a
// 32-bit duration.
template <class T>
T unsigned_text(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return 0;
  T value = 0;
  for (char c : text) {
    // One wrong character voids the whole text: "30s" is 0, not 30, and so are "-5" and " 5".
    if (c < '0' || c > '9') return 0;
    const T digit = static_cast<T>(c - '0');
    // Tested before multiplying, because unsigned arithmetic would wrap silently. For 32 bits,
    // 429496729 followed by 5 is exactly the maximum and passes; followed by 6 the limit drops to
    // 429496728 and the result is 0.
    if (value > (std::numeric_limits<T>::max() - digit) / 10) return 0;
    value = static_cast<T>(value * 10 + digit);
  }
  return value;
}

std::uint32_t attribute_duration(const Json* attributes, std::string_view name) {
  auto text = queue_attribute(attributes, name);
  return text ? duration_text(*text) : 0;
}

}  // namespace

std::optional<std::string> queue_attribute(const Json* attributes, std::string_view name) {
  if (!attributes || !attributes->is_object()) return std::nullopt;
  auto it = attributes->find(name);
  if (it == attributes->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::uint64_t count_text(std::string_view text) { return unsigned_text<std::uint64_t>(text); }

std::uint32_t duration_text(std::string_view text) { return unsigned_text<std::uint32_t>(text); }

std::uint64_t attribute_count(const Json* attributes, std::string_view name) {
  auto text = queue_attribute(attributes, name);
  return text ? count_text(*text) : 0;
}

std::optional<std::string> dead_letter_target(const std::optional<std::string>& redrive_policy) {
  if (!redrive_policy) return std::nullopt;
  Json policy;
  try {
    // The policy is JSON held inside a text attribute, so it needs a parse of its own; a malformed
    // one counts as having no target.
    policy = json::parse(*redrive_policy);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!policy.is_object()) return std::nullopt;
  auto it = policy.find("deadLetterTargetArn");
  if (it == policy.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The name comes from the parsed queue reference and the url from the caller; the remaining fields
// are read from the attributes.
SqsQueueDetail queue_detail(const Json* attributes, std::string url, const QueueRef& queue) {
  SqsQueueDetail d;
  d.name = queue.name;
  d.url = std::move(url);
  d.arn = queue_attribute(attributes, "QueueArn");
  // An absent attribute compares unequal to "true", so it gives false, as does any other spelling
  // such as "True".
  d.fifo = queue_attribute(attributes, "FifoQueue") == "true";
  d.available = attribute_count(attributes, "ApproximateNumberOfMessages");
  d.in_flight = attribute_count(attributes, "ApproximateNumberOfMessagesNotVisible");
  d.delayed = attribute_count(attributes, "ApproximateNumberOfMessagesDelayed");
  d.visibility_timeout = attribute_duration(attributes, "VisibilityTimeout");
  d.retention_seconds = attribute_duration(attributes, "MessageRetentionPeriod");
  d.dead_letter_target_arn = dead_letter_target(queue_attribute(attributes, "RedrivePolicy"));
  return d;
}

// Takes a reference, so there is always a value to read; if it is not an object, all three counts
// are 0.
SqsQueueDepth queue_depth(const Json& attributes, std::string url) {
  SqsQueueDepth d;
  d.url = std::move(url);
  d.available = attribute_count(&attributes, "ApproximateNumberOfMessages");
  d.in_flight = attribute_count(&attributes, "ApproximateNumberOfMessagesNotVisible");
  d.delayed = attribute_count(&attributes, "ApproximateNumberOfMessagesDelayed");
  return d;
}

}  // namespace calderix::sqs
