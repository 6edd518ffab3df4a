// Reading a GetQueueAttributes answer: attribute texts, the counts and durations in them, the
// dead-letter target of the redrive policy, and the queue detail made of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json_fwd.hpp"
#include "sqs/queue_url.hpp"
#include "sqs/sqs_records.hpp"

namespace calderix::sqs {

// The attribute's text; none when there is no map (null or not an object) or the map lacks
// it or holds something other than a text under that name.
std::optional<std::string> queue_attribute(const Json* attributes, std::string_view name);

// The text read as an unsigned number: one optional leading "+", then ASCII digits only, and
// the value within the type; anything else is 0.
std::uint64_t count_text(std::string_view text);
std::uint32_t duration_text(std::string_view text);

// The attribute read by count_text; 0 when absent.
std::uint64_t attribute_count(const Json* attributes, std::string_view name);

// The deadLetterTargetArn text of a RedrivePolicy that parses as JSON, else none.
std::optional<std::string> dead_letter_target(const std::optional<std::string>& redrive_policy);

// The detail of a queue whose identity has been confirmed; url as the page sent it.
SqsQueueDetail queue_detail(const Json* attributes, std::string url, const QueueRef& queue);

// The three counts of a depth read.
SqsQueueDepth queue_depth(const Json& attributes, std::string url);

}  // namespace calderix::sqs
