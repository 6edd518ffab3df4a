// The reads that follow a route beyond the bucket: a topic's subscriptions with their delivery
// settings, the Lambda functions that consume a queue, a resource's event source mappings and
// the resources a function's execution role lets it write to. None of them fails: what cannot
// be read becomes a warning and what was read before it stays.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "aws/client.hpp"
#include "s3/mappings/mapping_arns.hpp"
#include "s3/mappings/mapping_scope.hpp"

namespace calderix::s3::mappings {

struct SubscriptionDetails {
  std::string protocol;  // "unknown" when the listing gave none
  Text endpoint;
  Text subscriptionArn;  // only a real ARN (a pending confirmation has none)
  Text filterPolicy;
  Text filterPolicyScope;
  bool rawMessageDelivery = false;
};

// One listed subscription and its attributes (read only when it has an ARN; a failed read
// leaves them empty).
Task<SubscriptionDetails> read_subscription_details(const Json& listed, const aws::ServiceClient& sns);

// The first 200 subscriptions of a topic with their details, in listing order, or the
// sentence of the failure ("no local profile" when no profile reaches the topic's account).
Task<std::variant<std::vector<SubscriptionDetails>, std::string>> list_topic_subscriptions(
    const std::string& topic_arn, const ParsedArn& parsed, MappingScope& scope);

// The route extended by the target's node and, for an SQS queue that a local profile reaches,
// by each Lambda function that consumes it: one route per consumer.
Task<std::vector<Route>> extend_route_through_queue(Route route, const std::string& target, MappingScope& scope,
                                                     std::vector<std::string>& warnings);

// The event source mappings of a function ("invokedBy" links to its sources) or of an event
// source ("invokes" links to its functions).
struct EventSourceQuery {
  std::optional<std::string> function;
  std::optional<std::string> source_arn;
};
Task<std::vector<TargetLink>> list_event_source_links(const aws::ServiceClient& lambda, EventSourceQuery query,
                                                      std::vector<std::string>& warnings);

// "sendsTo" links to the resources the execution role's policies let the function write to.
Task<std::vector<TargetLink>> role_policy_send_links(const std::string& role_arn, const aws::SdkConfig& config,
                                                     std::vector<std::string>& warnings);

// An AWS attribute list ({"entry": [{"key", "value"}]} of the query protocol) as a map.
std::map<std::string, std::string> attribute_entries(const Json& attributes);
// A member that may be one object or a list of them, as a list.
std::vector<const Json*> as_list(const Json& value);
// Request documents of one or two text fields, built outside the coroutines that send them.
Json fields(std::string_view key, std::string value);
Json fields(std::string_view k1, std::string v1, std::string_view k2, std::string v2);
// A text member, or none.
Text text_member(const Json& object, std::string_view key);

}  // namespace calderix::s3::mappings
