// The SQS commands as the pages call them: each reads its arguments record and runs the
// command of sqs_commands.hpp.
#include "dispatch/module.hpp"
#include "sqs/sqs_commands.hpp"

namespace calderix::sqs {
namespace {

using dispatch::CommandContext;

struct RegionArgs {
  std::string profile;
  std::string region;
};

struct QueueArgs {
  std::string profile;
  std::string region;
  std::string queue_url;
};

struct DepthArgs {
  std::string profile;
  std::string region;
  std::vector<std::string> queue_urls;
};

}  // namespace
}  // namespace calderix::sqs

CALDERIX_RECORD(calderix::sqs::RegionArgs, "SqsRegionArgs", false, required("profile", &A::profile),
                required("region", &A::region));
CALDERIX_RECORD(calderix::sqs::QueueArgs, "SqsQueueArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("queueUrl", &A::queue_url));
CALDERIX_RECORD(calderix::sqs::DepthArgs, "SqsDepthArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("queueUrls", &A::queue_urls));
CALDERIX_RECORD(calderix::sqs::ReceiveRequest, "SqsReceiveArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("queueUrl", &A::queue_url),
                required("maxMessages", &A::max_messages), required("visibilityTimeout", &A::visibility_timeout),
                required("waitSeconds", &A::wait_seconds), required("acknowledged", &A::acknowledged));

namespace calderix::sqs {
namespace {

Task<SqsQueueList> list_queues(const RegionArgs& a, CommandContext&) { return list_sqs_queues(a.profile, a.region); }

Task<SqsQueueDetail> queue_detail(const QueueArgs& a, CommandContext&) {
  return get_sqs_queue(a.profile, a.region, a.queue_url);
}

Task<std::vector<SqsQueueDepth>> queue_depths(const DepthArgs& a, CommandContext&) {
  return sqs_queue_depths(a.profile, a.region, a.queue_urls);
}

Task<SqsReceiveResult> receive(const ReceiveRequest& a, CommandContext&) { return receive_sqs_messages(a); }

}  // namespace

void register_module(dispatch::Module& module) {
  module.add("list_sqs_queues", &list_queues);
  module.add("get_sqs_queue", &queue_detail);
  module.add("sqs_queue_depths", &queue_depths);
  module.add("receive_sqs_messages", &receive);
}

}  // namespace calderix::sqs
