#include "sqs/sqs_commands.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>

#include <fmt/format.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>

#include "aws/client.hpp"
#include "aws/endpoints.hpp"
#include "aws/http/http_client.hpp"
#include "core/errors.hpp"
#include "core/files/app_log.hpp"
#include "core/json/json.hpp"
#include "core/text/white_space.hpp"
#include "sqs/queue_attributes.hpp"
#include "sqs/queue_url.hpp"
#include "sqs/sqs_messages.hpp"
#include "sqs/sqs_texts.hpp"

namespace calderix::sqs {

namespace {

Task<aws::ClientAndRegion> connect(const std::string& profile, const std::string& region, aws::ConfigLoader base) {
  co_return co_await aws::sqs_client(std::string(trim_whitespace(profile)), std::string(trim_whitespace(region)),
                                     std::move(base));
}

// Where the client's requests go, for the queue URL check; a client whose endpoint cannot be
// resolved fails at its first call with the SQS sentence, so here it is only not overridden.
aws::Endpoint queue_endpoint(const aws::ServiceClient& client) {
  try {
    return aws::resolve_endpoint(client.config(), client.service());
  } catch (const std::exception&) {
    return {};
  }
}

// Calls the operation; a failure becomes the SQS sentence for the action.
Task<Json> call(const aws::ServiceClient& client, std::string_view operation, Json params, std::string_view action) {
  std::exception_ptr failure;
  try {
    co_return co_await client.call(operation, std::move(params));
  } catch (...) {
    failure = std::current_exception();
  }
  throw UserError(sqs_error_text(action, failure));
}

Json names(std::initializer_list<const char*> list) {
  Json a = Json::array();
  for (const char* n : list) a.push_back(n);
  return a;
}

// The depth of one queue, or none when the read failed or the answer has no attribute map.
Task<std::optional<SqsQueueDepth>> read_queue_depth(const aws::ServiceClient& client, const std::string& url) {
  Json params = Json::object();
  params["QueueUrl"] = url;
  params["AttributeNames"] =
      names({"ApproximateNumberOfMessages", "ApproximateNumberOfMessagesNotVisible", "ApproximateNumberOfMessagesDelayed"});
  try {
    Json answer = co_await client.call("GetQueueAttributes", std::move(params));
    auto it = answer.find("Attributes");
    if (it == answer.end() || !it->is_object()) co_return std::nullopt;
    co_return queue_depth(*it, url);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

// The reads of one depth command: each worker takes the next URL in order until none is left,
// so at most kDepthReadsInFlight reads are outstanding. All workers run on one strand.
struct DepthReads {
  const aws::ServiceClient& client;
  const std::vector<std::string>& urls;
  std::size_t next = 0;
  std::vector<SqsQueueDepth> done;

  Task<void> worker() {
    while (next < urls.size()) {
      const std::string& url = urls[next++];
      if (auto depth = co_await read_queue_depth(client, url)) done.push_back(std::move(*depth));
    }
  }

  Task<void> run() {
    using namespace asio::experimental::awaitable_operators;
    static_assert(kDepthReadsInFlight == 8);
    co_await (worker() && worker() && worker() && worker() && worker() && worker() && worker() && worker());
  }
};

bool receive_numbers_ok(const ReceiveRequest& r) {
  return r.max_messages >= 1 && r.max_messages <= 10 && r.visibility_timeout >= 0 && r.visibility_timeout <= 43200 &&
         r.wait_seconds >= 0 && r.wait_seconds <= 20;
}

}  // namespace

Task<SqsQueueList> list_sqs_queues(std::string profile, std::string region, aws::ConfigLoader base) {
  auto [client, resolved] = co_await connect(profile, region, std::move(base));
  const aws::Endpoint endpoint = queue_endpoint(client);
  SqsQueueList list;
  list.region = resolved;
  Json params = Json::object();
  params["MaxResults"] = 1000;
  std::function<bool(const Json&)> on_page = [&](const Json& page) {
    auto urls = page.find("QueueUrls");
    if (urls == page.end() || !urls->is_array()) return true;
    for (const Json& u : *urls) {
      if (!u.is_string()) continue;
      std::string url = u.get<std::string>();
      if (auto name = check_queue_url_region(url, resolved, &endpoint)) {
        list.queues.push_back({std::move(*name), std::move(url)});
      } else {
        ++list.refused;
      }
    }
    return true;
  };
  std::exception_ptr failure;
  try {
    co_await aws::paginate(client, "ListQueues", std::move(params), "NextToken", "NextToken", on_page);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) throw UserError(sqs_error_text(actions::kListQueues, failure));
  std::stable_sort(list.queues.begin(), list.queues.end(),
                   [](const SqsQueueSummary& a, const SqsQueueSummary& b) { return a.name < b.name; });
  if (list.refused > 0) {
    list.note = fmt::format(fmt::runtime(kQueueUrlsRefused), list.refused);
    app_log_warn("sqs", *list.note);
  }
  co_return list;
}

Task<SqsQueueDetail> get_sqs_queue(std::string profile, std::string region, std::string queue_url,
                                   aws::ConfigLoader base) {
  auto [client, resolved] = co_await connect(profile, region, std::move(base));
  const aws::Endpoint endpoint = queue_endpoint(client);
  auto queue = parse_queue_url(queue_url, resolved, &endpoint);
  if (!queue) throw UserError(kInvalidQueueUrl);
  Json params = Json::object();
  params["QueueUrl"] = queue_url;
  params["AttributeNames"] = names({"All"});
  Json answer = co_await call(client, "GetQueueAttributes", std::move(params), actions::kReadQueue);
  const Json* attributes = answer.contains("Attributes") ? &answer["Attributes"] : nullptr;
  if (queue_attribute(attributes, "QueueArn") != expected_queue_arn(resolved, *queue)) throw UserError(kIdentityMismatch);
  co_return queue_detail(attributes, std::move(queue_url), *queue);
}

Task<std::vector<SqsQueueDepth>> sqs_queue_depths(std::string profile, std::string region,
                                                  std::vector<std::string> queue_urls, aws::ConfigLoader base) {
  if (queue_urls.size() > kMaxDepthQueues) throw UserError(kTooManyQueues);
  auto [client, resolved] = co_await connect(profile, region, std::move(base));
  const aws::Endpoint endpoint = queue_endpoint(client);
  std::vector<std::string> kept;
  for (auto& url : queue_urls) {
    if (check_queue_url_region(url, resolved, &endpoint)) kept.push_back(std::move(url));
  }
  DepthReads reads{client, kept};
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  co_await asio::co_spawn(strand, reads.run(), asio::use_awaitable);
  co_return std::move(reads.done);
}

Task<SqsReceiveResult> receive_sqs_messages(ReceiveRequest request, aws::ConfigLoader base) {
  if (!request.acknowledged) throw UserError(kAcknowledgeFirst);
  if (!receive_numbers_ok(request)) throw UserError(kReceiveLimits);
  auto [client, resolved] = co_await connect(request.profile, request.region, std::move(base));
  const aws::Endpoint endpoint = queue_endpoint(client);
  if (!check_queue_url_region(request.queue_url, resolved, &endpoint)) throw UserError(kInvalidQueueUrl);
  Json params = Json::object();
  params["QueueUrl"] = request.queue_url;
  params["MaxNumberOfMessages"] = request.max_messages;
  params["VisibilityTimeout"] = request.visibility_timeout;
  params["WaitTimeSeconds"] = request.wait_seconds;
  params["MessageSystemAttributeNames"] = names({"All"});
  params["MessageAttributeNames"] = names({"All"});
  std::exception_ptr failure;
  try {
    // SQS holds a long poll open for the wait without sending a byte.
    aws::CallOptions options;
    options.effects = true;  // taken messages turn invisible: a second receive would take others
    const auto& http = client.config().http ? client.config().http : aws::default_http_client();
    options.idle_timeout = http->settings().read_timeout + std::chrono::seconds(request.wait_seconds);
    Json answer = co_await client.call("ReceiveMessage", std::move(params), std::move(options));
    co_return receive_result(answer);
  } catch (...) {
    failure = std::current_exception();
  }
  throw UserError(sqs_error_text(actions::kReceive, failure));
}

}  // namespace calderix::sqs
