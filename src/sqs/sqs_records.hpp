// The records the SQS commands answer with, each written with every key (null for an absent
// value) in the order listed here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/codec/describe.hpp"

namespace calderix::sqs {

struct SqsQueueSummary {
  std::string name;
  std::string url;
};

struct SqsQueueList {
  std::string region;
  std::vector<SqsQueueSummary> queues;
  // URLs in the answer that are no queue of this region (malformed, too long): left out, and said.
  std::uint64_t refused = 0;
  std::optional<std::string> note;
};

struct SqsQueueDetail {
  std::string name;
  std::string url;
  std::optional<std::string> arn;
  bool fifo = false;
  std::uint64_t available = 0;
  std::uint64_t in_flight = 0;
  std::uint64_t delayed = 0;
  std::uint32_t visibility_timeout = 0;
  std::uint32_t retention_seconds = 0;
  std::optional<std::string> dead_letter_target_arn;
};

struct SqsQueueDepth {
  std::string url;
  std::uint64_t available = 0;
  std::uint64_t in_flight = 0;
  std::uint64_t delayed = 0;
};

struct SqsMessageAttribute {
  std::string data_type;
  std::optional<std::string> string_value;
  std::optional<std::string> binary_base64;
  std::vector<std::string> string_list_values;
  std::vector<std::string> binary_list_base64;
};

struct SqsMessage {
  std::string id;
  std::string body;
  std::map<std::string, SqsMessageAttribute> attributes;  // by name, in byte order
  std::map<std::string, std::string> system_attributes;
};

struct SqsReceiveResult {
  std::vector<SqsMessage> messages;
};

}  // namespace calderix::sqs

CALDERIX_RECORD(calderix::sqs::SqsQueueSummary, "SqsQueueSummary", false, required("name", &A::name),
                required("url", &A::url));
CALDERIX_RECORD(calderix::sqs::SqsQueueList, "SqsQueueList", false, required("region", &A::region),
                required("queues", &A::queues), optional("note", &A::note).skip_none());
CALDERIX_RECORD(calderix::sqs::SqsQueueDetail, "SqsQueueDetail", false, required("name", &A::name),
                required("url", &A::url), optional("arn", &A::arn), required("fifo", &A::fifo),
                required("available", &A::available), required("inFlight", &A::in_flight),
                required("delayed", &A::delayed), required("visibilityTimeout", &A::visibility_timeout),
                required("retentionSeconds", &A::retention_seconds),
                optional("deadLetterTargetArn", &A::dead_letter_target_arn));
CALDERIX_RECORD(calderix::sqs::SqsQueueDepth, "SqsQueueDepth", false, required("url", &A::url),
                required("available", &A::available), required("inFlight", &A::in_flight),
                required("delayed", &A::delayed));
CALDERIX_RECORD(calderix::sqs::SqsMessageAttribute, "SqsMessageAttribute", false,
                required("dataType", &A::data_type), optional("stringValue", &A::string_value),
                optional("binaryBase64", &A::binary_base64), required("stringListValues", &A::string_list_values),
                required("binaryListBase64", &A::binary_list_base64));
CALDERIX_RECORD(calderix::sqs::SqsMessage, "SqsMessage", false, required("id", &A::id), required("body", &A::body),
                required("attributes", &A::attributes), required("systemAttributes", &A::system_attributes));
CALDERIX_RECORD(calderix::sqs::SqsReceiveResult, "SqsReceiveResult", false, required("messages", &A::messages));
