// Calling AWS: one ServiceClient per service, profile and region.
//
//   auto [ec2, region] = co_await aws::ec2_client(profile, region);      // loaders.hpp
//   Json page = co_await ec2.call("DescribeInstances", {{"MaxResults", "100"}});
//   for (auto& r : page["reservationSet"]) ...
//
// Protocols and what call() takes and returns:
//   query, EC2   params: a JSON object; nested objects become "A.B", arrays "A.member.N"
//                (query) or "A.N" (EC2); keys that already hold dots pass unchanged; values
//                are written as text (true/false, numbers as written).
//                result: the XML answer as JSON (see xml_to_json): for query, the content of
//                <OperationResult>; for EC2, the children of the root element.
//   JSON 1.0/1.1 params: the request document; result: the answer document.
//   rest-json, rest-xml: use send() with a RestRequest; the answer keeps status, headers and
//                the raw body, with json()/xml() to read it.
// Errors: every failure throws AwsError (aws_error.hpp). S3 answers of status 200 whose body
// is an <Error> document are errors too, and so is an answer that is not the operation's
// document (an HTML page, another operation's root element) or nests deeper than 128.
// Features call through aws::call (call.hpp), which turns a failure into the user's sentence.
// Retries: the standard mode of the configuration (3 attempts) on throttling, 5xx, time-outs
// and connection errors; CallOptions::max_attempts = 1 asks for a single attempt, and
// CallOptions::effects keeps a request that may have reached AWS from being sent twice (a request
// with an idempotency token is safe to send again and is left without it). Every call
// without a body sink ends by the transport's call deadline (HttpSettings), retries included.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "aws/http/http_types.hpp"
#include "aws/config/sdk_config.hpp"
#include "aws/services.hpp"
#include "core/json/json.hpp"

namespace calderix::aws {

struct CallOptions {
  std::optional<int> max_attempts;      // overrides the configuration's retry attempts
  std::chrono::milliseconds timeout{0};  // per attempt; zero: transport defaults
  BodySink sink;                         // rest: stream the answer body here instead of collecting it
  std::chrono::milliseconds idle_timeout{0};  // silence allowed per attempt; zero: the transport's
  // The request changes something at AWS that a second copy would change again (starts an
  // invocation or an execution, takes messages, creates an upload) and carries no idempotency
  // token. It is tried again only when the failure proves AWS did not act on it (throttling, a
  // 503 SlowDown, a refused signature, a connection that never stood); after a 5xx, a time-out
  // or a cut answer it is final, and outcome_unknown (retry.hpp) tells the caller to say so.
  bool effects = false;
  // Set to true by someone else to abandon the call (a user's cancel).
  std::shared_ptr<const std::atomic<bool>> cancel;
};

struct RestRequest {
  std::string method = "GET";
  // Path after the endpoint, already percent-encoded; build labels with percent_encode
  // (encoding.hpp), keep_slash for S3 keys. For S3 it is the object key part: "/key".
  std::string path = "/";
  QueryParams query;  // decoded names and values
  Headers headers;
  std::string body;
  std::shared_ptr<BodySource> stream;  // a streamed body instead of body
  std::string bucket;                  // S3: the bucket (virtual host or path style)
};

struct RestResponse {
  int status = 0;
  Headers headers;
  std::string body;
  const std::string* header(std::string_view name) const { return find_header(headers, name); }
  Json json() const;  // the body as JSON (an empty body gives an empty object)
  Json xml() const;   // the body's root element as JSON (xml_to_json)
};

class ServiceClient {
 public:
  ServiceClient(SdkConfig config, const ServiceInfo& service) : config_(std::move(config)), service_(&service) {}

  const SdkConfig& config() const { return config_; }
  const ServiceInfo& service() const { return *service_; }
  const std::string& region() const { return config_.region; }

  // A copy whose requests use these retry settings.
  ServiceClient with_retry(RetryConfig retry) const;

  // query, EC2 and JSON protocols.
  Task<Json> call(std::string_view operation, Json params = Json::object(), CallOptions options = {}) const;
  // query, EC2 and JSON protocols, answering the successful response as received, unparsed
  // (for answers shown as AWS wrote them). Errors throw as for call().
  Task<RestResponse> call_raw(std::string_view operation, Json params = Json::object(), CallOptions options = {}) const;
  // rest-json and rest-xml.
  Task<RestResponse> send(RestRequest request, CallOptions options = {}) const;
  // A presigned URL for the request (S3 GetObject and the like), valid for expires.
  Task<std::string> presign(RestRequest request, std::chrono::seconds expires) const;

  // Resolved endpoint for this client: "https://ec2.us-east-1.amazonaws.com" or the override.
  std::string endpoint() const;

 private:
  SdkConfig config_;
  const ServiceInfo* service_;
};

// Calls operation page by page: input_token names the request's token parameter
// ("NextToken", "Marker"), output_token the answer's ("NextToken", "nextToken"). on_page returns
// false to stop. Stops when the answer has no token or repeats the previous one.
Task<void> paginate(const ServiceClient& client, std::string_view operation, Json params,
                    std::string_view input_token, std::string_view output_token,
                    const std::function<bool(const Json& page)>& on_page, CallOptions options = {});

// Converts an XML element to JSON: an element with child elements becomes an object (a name
// that repeats becomes an array); an element whose children are all <member> or <item>
// becomes an array; a text-only element becomes a string; an empty element null.
Json xml_to_json_text(std::string_view xml);  // the root element of a document

}  // namespace calderix::aws
