// The SQS commands of the pages: the queue list, one queue's detail, the depths of many
// queues, and the receive of a few messages to look at. Every request is made once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "aws/loaders.hpp"
#include "core/runtime.hpp"
#include "sqs/sqs_records.hpp"

namespace calderix::sqs {

inline constexpr std::size_t kMaxDepthQueues = 1000;
inline constexpr std::size_t kDepthReadsInFlight = 8;

struct ReceiveRequest {
  std::string profile;
  std::string region;
  std::string queue_url;
  std::int32_t max_messages = 0;
  std::int32_t visibility_timeout = 0;
  std::int32_t wait_seconds = 0;
  bool acknowledged = false;
};

Task<SqsQueueList> list_sqs_queues(std::string profile, std::string region,
                                   aws::ConfigLoader base = aws::new_config_loader());
Task<SqsQueueDetail> get_sqs_queue(std::string profile, std::string region, std::string queue_url,
                                   aws::ConfigLoader base = aws::new_config_loader());
Task<std::vector<SqsQueueDepth>> sqs_queue_depths(std::string profile, std::string region,
                                                  std::vector<std::string> queue_urls,
                                                  aws::ConfigLoader base = aws::new_config_loader());
Task<SqsReceiveResult> receive_sqs_messages(ReceiveRequest request, aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::sqs
