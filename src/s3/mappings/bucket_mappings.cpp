/*
 * Works out where a bucket's object events go. It finds the bucket's region, reads the
 * notification configuration there, and turns the entries into mappings, each with a route of
 * nodes that starts at the bucket. Topics fan out to their subscriptions, queue and function
 * targets are followed by extend_route_through_queue, and EventBridge rules are read only when the
 * configuration enables them. All these paths share one scope and append to the answer's mappings
 * and warnings. A failed read of the location or the configuration throws UserError, while a
 * failed call for rules or targets leaves a warning and keeps what was found.
 */
#include "s3/mappings/bucket_mappings.hpp"

#include <fmt/format.h>

#include "aws/names.hpp"
#include "core/errors.hpp"
#include "core/text/white_space.hpp"
#include "s3/mappings/key_filters.hpp"
#include "s3/mappings/mapping_reads.hpp"
#include "s3/mappings/mapping_texts.hpp"

namespace calderix::s3::mappings {

namespace {

// Bounds the paging of EventBridge rules. It is tested after a whole page has been added, so 450
// rules followed by a page of 100 leaves 550 and then stops.
constexpr std::size_t kRuleLimit = 500;

// What one notification configuration entry says.
struct NotificationEntry {
  std::string target;
  std::vector<std::string> events;
  std::vector<FilterRule> rules;
};

// Reads the entries of one kind from the configuration. A configuration that is not an object, or
// lacks the element, gives an empty list; an entry without a target is kept with an empty one.
std::vector<NotificationEntry> entries_of(const Json& config, std::string_view element, std::string_view target_key) {
  std::vector<NotificationEntry> out;
  if (!config.is_object() || !config.contains(std::string(element))) return out;
  for (const Json* e : as_list(config[std::string(element)])) {
    NotificationEntry entry;
    entry.target = text_member(*e, target_key).value_or("");
    if (e->contains("Event")) {
      for (const Json* ev : as_list((*e)["Event"])) {
        if (ev->is_string()) entry.events.push_back(ev->get<std::string>());
      }
    }
    if (e->contains("Filter") && (*e)["Filter"].is_object() && (*e)["Filter"].contains("S3Key")) {
      const Json& key = (*e)["Filter"]["S3Key"];
      if (key.is_object() && key.contains("FilterRule")) {
        for (const Json* r : as_list(key["FilterRule"])) entry.rules.push_back({text_member(*r, "Name"), text_member(*r, "Value")});
      }
    }
    out.push_back(std::move(entry));
  }
  return out;
}

// The fold pushes the nodes in argument order, so a route reads from source to destination.
template <class... Nodes>
Route route_of(const Nodes&... nodes) {
  Route route;
  (route.push_back(nodes), ...);
  return route;
}

std::vector<std::string> no_notes() { return {}; }

// The whole filter as a single range without a note, used where a filter policy or pattern could
// not be interpreted and so must not narrow anything.
std::vector<KeyRange> whole_range(std::string_view prefix, std::string_view suffix) {
  return {KeyRange{std::string(prefix), std::string(suffix), std::nullopt}};
}

aws::RestRequest bucket_request(const std::string& bucket, std::string subresource) {
  aws::RestRequest request;
  request.method = "GET";
  request.path = "/";
  request.bucket = bucket;
  // The subresource travels as a query key with an empty value.
  request.query.emplace_back(std::move(subresource), "");
  return request;
}

// What the topic and EventBridge steps share. The texts are copies, but scope, mappings and
// warnings refer to objects of get_s3_bucket_mappings, which must stay in place until those steps
// have finished.
struct MappingRequest {
  std::string bucket, profile, region;
  Text account;
  MappingScope& scope;
  std::vector<BucketMapping>& mappings;
  std::vector<std::string>& warnings;
};

// Maps one topic entry, with a mapping for each pairing of key range and onward route of its
// subscriptions. Both arguments are references held across suspensions, so the caller has to await
// the task while they are alive.
Task<void> fan_out_topic_configuration(const NotificationEntry& entry, MappingRequest& rq) {
  const auto [prefix, suffix] = notification_key_filter(entry.rules);
  const MappingNode topic_bucket = bucket_node(rq.bucket, prefix, suffix, rq.region, rq.account, rq.profile);
  auto parsed = parse_arn(entry.target);
  if (!parsed) {
    rq.warnings.push_back(fmt::format("Skipped a topic notification with an unrecognised ARN: {}", entry.target));
    co_return;
  }
  // An ARN without an account is read with the requested profile; otherwise the account decides,
  // and there may be no profile for it.
  const Text topic_profile = parsed->account.empty()
                                 ? Text(rq.profile)
                                 : profile_for_account(rq.scope.accountProfiles, parsed->account, rq.profile);
  const MappingNode topic = mapping_node_from_arn(entry.target, *parsed, topic_profile);
  const std::string topic_name = arn_resource_name(*parsed);
  // With no profile to list the subscriptions, the route ends at the topic.
  if (!topic_profile) {
    push_mapping(rq.mappings, "notification", prefix, suffix, entry.events, route_of(topic_bucket, topic), true,
                 no_notes());
    co_return;
  }
  auto listed = co_await list_topic_subscriptions(entry.target, *parsed, rq.scope);
  std::vector<SubscriptionDetails> subscriptions;
  // An error leaves the list empty, so the branch below still records the topic itself beside the
  // warning.
  if (auto* error = std::get_if<std::string>(&listed)) {
    rq.warnings.push_back(fmt::format("{}: {}", topic_name, *error));
  } else {
    subscriptions = std::move(std::get<0>(listed));
  }
  if (subscriptions.empty()) {
    push_mapping(rq.mappings, "notification", prefix, suffix, entry.events, route_of(topic_bucket, topic), true,
                 no_notes());
    co_return;
  }
  for (const SubscriptionDetails& sub : subscriptions) {
    const FilterReading reading = read_filter_policy(sub.filterPolicy, sub.filterPolicyScope);
    const std::vector<KeyRange> windows =
        reading.interpreted ? narrow_key_ranges(prefix, suffix, reading) : whole_range(prefix, suffix);
    // Copied for each subscription, because the detail text describes that one subscription and
    // must not carry over to the next.
    MappingNode sub_node = topic;
    std::string detail = fmt::format("{} subscription", sub.protocol);
    if (sub.rawMessageDelivery) detail += " \u00b7 raw delivery";
    if (sub.filterPolicy) detail += " \u00b7 filter policy";
    sub_node.detail = detail;
    // No key can pass both the notification's filter and the subscription's, so there is a warning
    // instead of a mapping.
    if (windows.empty()) {
      rq.warnings.push_back(fmt::format("{} \u2192 {}: the subscription filter excludes every key this notification sends.",
                                        topic_name, endpoint_display(sub.protocol, sub.endpoint)));
      continue;
    }
    std::vector<Route> routes;
    // Endpoints of these protocols are followed onward when they parse as ARNs. Everything else,
    // including one of these whose ARN does not parse, ends in a plain node.
    if ((sub.protocol == "sqs" || sub.protocol == "lambda" || sub.protocol == "firehose") && sub.endpoint &&
        parse_arn(*sub.endpoint)) {
      routes = co_await extend_route_through_queue(route_of(sub_node), *sub.endpoint, rq.scope, rq.warnings);
    } else {
      MappingNode endpoint;
      endpoint.kind = "other";
      endpoint.name = endpoint_display(sub.protocol, sub.endpoint);
      if (!sub.subscriptionArn) endpoint.detail = "Pending confirmation";
      routes.push_back(route_of(sub_node, endpoint));
    }
    // Two ranges and three routes give six mappings. The routes begin at the topic, and the bucket
    // node is built anew in front of each because it carries the range's own prefix and suffix.
    for (const KeyRange& w : windows) {
      for (const Route& r : routes) {
        Route via = route_of(bucket_node(rq.bucket, w.prefix, w.suffix, rq.region, rq.account, rq.profile));
        via.insert(via.end(), r.begin(), r.end());
        std::vector<std::string> notes = reading.notes;
        if (w.note) notes.push_back(*w.note);
        push_mapping(rq.mappings, "notification", w.prefix, w.suffix, entry.events, std::move(via),
                     reading.interpreted, std::move(notes));
      }
    }
  }
}

// Maps the rules of the default event bus that match the bucket, first collecting the rules page
// by page and then listing the targets of each match.
Task<void> eventbridge_routes(MappingRequest& rq) {
  const aws::ServiceClient events(co_await cached_mapping_config(rq.scope, rq.profile, rq.region),
                                  aws::services::events);
  // Declared outside the try, so rules from earlier pages are still mapped when a later page
  // fails.
  std::vector<Json> rules;
  std::optional<std::string> token;
  try {
    for (;;) {
      Json params = fields("EventBusName", "default");
      if (token) params["NextToken"] = *token;
      const Json page = co_await events.call("ListRules", std::move(params));
      if (page.contains("Rules")) {
        for (const Json* r : as_list(page["Rules"])) rules.push_back(*r);
      }
      token = text_member(page, "NextToken");
      // An empty token ends the paging just as a missing one does.
      if (!token || token->empty() || rules.size() >= kRuleLimit) break;
    }
  } catch (...) {
    rq.warnings.push_back(mapping_error_text("list EventBridge rules", std::current_exception()));
  }

  for (const Json& rule : rules) {
    const Text name = text_member(rule, "Name");
    const Text pattern = text_member(rule, "EventPattern");
    // A rule may have no event pattern, as scheduled rules do, and then it cannot match object
    // events.
    if (!name || !pattern) continue;
    auto match = match_rule_pattern(*pattern, rq.bucket);
    if (!match) continue;
    MappingNode rule_node;
    const Text arn = text_member(rule, "Arn");
    // The ARN gives the node when it parses; otherwise the node is filled from the rule's name and
    // the bucket's own account and region.
    if (auto parsed = arn ? parse_arn(*arn) : std::nullopt) {
      rule_node = mapping_node_from_arn(*arn, *parsed, rq.profile);
    } else {
      rule_node.kind = "eventbridge";
      rule_node.name = *name;
      rule_node.account = rq.account;
      rule_node.region = rq.region;
      rule_node.profile = rq.profile;
    }
    rule_node.state = text_member(rule, "State");
    rule_node.detail = match->any_bucket ? "Default bus \u00b7 any bucket" : "Default bus";

    // Narrowing starts from an empty prefix and suffix, since S3 applies no key filter of its own
    // to what it sends to EventBridge.
    const std::vector<KeyRange> windows =
        match->reading.interpreted ? narrow_key_ranges("", "", match->reading) : whole_range("", "");
    std::vector<Route> routes;
    std::vector<std::string> targets;
    bool listed = true;
    try {
      Json request = fields("Rule", *name, "EventBusName", "default");
      const Json answer = co_await events.call("ListTargetsByRule", std::move(request));
      if (answer.contains("Targets")) {
        for (const Json* t : as_list(answer["Targets"])) {
          if (auto target = text_member(*t, "Arn")) targets.push_back(*target);
        }
      }
    } catch (...) {
      // A failure here costs only this rule's targets; the loop goes on to the other rules.
      listed = false;
      rq.warnings.push_back(
          fmt::format("{}: {}", *name, mapping_error_text("list the rule's targets", std::current_exception())));
    }
    if (listed) {
      for (const std::string& target : targets) {
        auto extended = co_await extend_route_through_queue(route_of(rule_node), target, rq.scope, rq.warnings);
        routes.insert(routes.end(), extended.begin(), extended.end());
      }
    }
    // A rule without targets, or whose targets could not be listed, still appears as a route that
    // ends at the rule.
    if (routes.empty()) routes.push_back(route_of(rule_node));
    for (const KeyRange& w : windows) {
      for (const Route& r : routes) {
        Route via = route_of(bucket_node(rq.bucket, w.prefix, w.suffix, rq.region, rq.account, rq.profile));
        via.insert(via.end(), r.begin(), r.end());
        std::vector<std::string> notes = match->reading.notes;
        if (w.note) notes.push_back(*w.note);
        push_mapping(rq.mappings, "eventbridge", w.prefix, w.suffix, match->events, std::move(via),
                     match->reading.interpreted, std::move(notes));
      }
    }
  }
}

}  // namespace

// Answers for one bucket as seen through one profile. The texts are taken by value so that the
// coroutine owns them across suspensions; the account cache is a reference and must outlive the
// task. Both names are trimmed and checked before any request is made.
Task<BucketMappings> get_s3_bucket_mappings(ProfileAccountCache& accounts, std::string profile, std::string bucket,
                                            bool refresh) {
  profile = std::string(trim_whitespace(profile));
  bucket = std::string(trim_whitespace(bucket));
  if (!is_mapping_profile_name(profile)) throw UserError(std::string(kSelectProfile));
  if (!is_valid_bucket_name(bucket)) throw UserError(std::string(kEnterBucket));

  AccountProfiles table = co_await accounts.resolve(refresh);
  BucketMappings answer;
  answer.bucket = bucket;
  answer.profile = profile;
  // The account stays unset when no entry of the table lists the profile. This has to run before
  // the table is moved into the scope below.
  for (const auto& [account, names] : table) {
    if (std::find(names.begin(), names.end(), profile) != names.end()) {
      answer.account = account;
      break;
    }
  }

  const MappingOptions& options = accounts.options();
  std::string region;
  {
    // The bucket's region is not known yet, so this one request goes out with the profile's
    // configuration and its fallback region.
    const aws::ServiceClient s3(co_await load_sdk_config_with_fallback_region(options.base, profile, std::nullopt),
                                aws::services::s3);
    std::exception_ptr failure;
    Json location;
    try {
      location = (co_await s3.send(bucket_request(bucket, "location"))).xml();
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) throw UserError(mapping_error_text("read the bucket location", failure));
    const std::string constraint = location.is_string() ? location.get<std::string>() : std::string();
    // S3 reports us-east-1 as an empty constraint and may report eu-west-1 by its old name "EU";
    // other values are already region names.
    region = constraint.empty() ? "us-east-1" : constraint == "EU" ? "eu-west-1" : constraint;
    // Checked before the region is used to build any further client.
    if (!aws::is_valid_region_name(region)) throw UserError(std::string(kUnexpectedRegion));
  }
  answer.region = region;

  MappingScope scope(profile, std::move(table), options);
  Json config;
  {
    const aws::ServiceClient s3(co_await cached_mapping_config(scope, profile, region), aws::services::s3);
    std::exception_ptr failure;
    try {
      config = (co_await s3.send(bucket_request(bucket, "notification"))).xml();
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) throw UserError(mapping_error_text("read the bucket notification configuration", failure));
  }
  // The presence of the element is what enables EventBridge; its content is not looked at.
  answer.eventBridgeEnabled = config.is_object() && config.contains("EventBridgeConfiguration");

  // Copies the account, so it must already be set, and refers to the answer's two lists, which the
  // steps below fill directly.
  MappingRequest rq{bucket, profile, region, answer.account, scope, answer.mappings, answer.warnings};
  for (const NotificationEntry& entry : entries_of(config, "TopicConfiguration", "Topic")) {
    co_await fan_out_topic_configuration(entry, rq);
  }
  auto direct = entries_of(config, "QueueConfiguration", "Queue");
  auto functions = entries_of(config, "CloudFunctionConfiguration", "CloudFunction");
  // Queue and function entries have been read into the same shape, so one loop serves both, queues
  // first.
  direct.insert(direct.end(), functions.begin(), functions.end());
  for (const NotificationEntry& entry : direct) {
    const auto [prefix, suffix] = notification_key_filter(entry.rules);
    Route start = route_of(bucket_node(bucket, prefix, suffix, region, answer.account, profile));
    // The loop keeps the returned list alive, so each route can be moved out of it.
    for (Route& route : co_await extend_route_through_queue(std::move(start), entry.target, scope, answer.warnings)) {
      push_mapping(answer.mappings, "notification", prefix, suffix, entry.events, std::move(route), true, no_notes());
    }
  }
  if (answer.eventBridgeEnabled) co_await eventbridge_routes(rq);
  co_return answer;
}

}  // namespace calderix::s3::mappings
