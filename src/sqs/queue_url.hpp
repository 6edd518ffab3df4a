// Whether a queue URL belongs to a region, and the ARN the queue behind it must carry.
//
// A queue URL passes only as SQS writes it for that region:
//   https://sqs.<region>.<domain>/<12-digit account>/<name>
// with the China partition's domain for "cn-" regions and the standard one for every other
// (the "us-gov-" ones included); the name is 1 to 80 letters, digits, "-", "_" or ".". The URL
// is read as received: nothing is trimmed, decoded or case-folded.
//
// When the SQS endpoint is overridden (an emulator, a proxy), the queues it serves are written
// on its own host as well: a URL with the override's scheme, host and port (the scheme's own
// port when neither names one) and the override's base path passes too, with the account and
// name from its path as above.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "aws/endpoints.hpp"

namespace calderix::sqs {

struct QueueRef {
  std::string account;  // the 12 digits
  std::string name;
};

// The queue named by the URL when it is an SQS queue URL of the region, or one on the endpoint
// override's host when `endpoint` is overridden, else none.
std::optional<QueueRef> parse_queue_url(std::string_view url, std::string_view region,
                                        const aws::Endpoint* endpoint = nullptr);

// The queue name alone, as parse_queue_url.
std::optional<std::string> check_queue_url_region(std::string_view url, std::string_view region,
                                                  const aws::Endpoint* endpoint = nullptr);

// "aws-cn" for "cn-" regions, "aws-us-gov" for "us-gov-" ones, "aws" otherwise.
std::string_view partition_of(std::string_view region);

// "arn:<partition>:sqs:<region>:<account>:<name>"
std::string expected_queue_arn(std::string_view region, const QueueRef& queue);

}  // namespace calderix::sqs
