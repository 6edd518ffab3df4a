/*
 * Reads subscriptions, queue consumers, event source mappings and role policies from AWS and turns
 * the answers into details, routes and links. The topic and queue readers choose a profile from
 * the ARN's account and take their configuration through the shared MappingScope; the other two
 * work with the client or configuration they are given. When a list can't be read,
 * list_topic_subscriptions returns the error text in place of its result, whereas the functions
 * with a warnings parameter add a line there and return what they can. Small JSON helpers let the
 * readers pass over missing or oddly typed members.
 */
#include "s3/mappings/mapping_reads.hpp"

#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <fmt/format.h>
#include <map>
#include <set>

#include "core/text/percent.hpp"
#include "s3/mappings/mapping_texts.hpp"
#include "s3/mappings/policy_reading.hpp"

namespace calderix::s3::mappings {

namespace {

// These bound the work for one topic or role, since each item kept can cost one or two further
// requests.
constexpr std::size_t kSubscriptionLimit = 200;
constexpr std::size_t kManagedPolicyLimit = 25;
constexpr std::size_t kInlinePolicyLimit = 25;

// The set is already sorted and free of duplicates, so equal grants give equal text.
std::string join_sorted(const std::set<std::string>& items, std::string_view sep) {
  std::string out;
  for (const std::string& item : items) {
    if (!out.empty()) out += sep;
    out += item;
  }
  return out;
}

// Takes a count sent either as a number or as text, so 10 and "10" both give 10. Fractions and
// other types give nothing.
Text number_text(const Json& object, std::string_view key) {
  auto it = object.find(std::string(key));
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number_integer() || it->is_number_unsigned()) return it->dump();
  return std::nullopt;
}

std::vector<Route> one_route(Route route) {
  std::vector<Route> routes;
  routes.push_back(std::move(route));
  return routes;
}

// Path and query are held by value in the coroutine, but lambda is a reference and must live until
// the task ends.
Task<Json> get_lambda_page(const aws::ServiceClient& lambda, std::string path, aws::QueryParams query = {}) {
  aws::RestRequest request;
  request.path = std::move(path);
  request.query = std::move(query);
  co_return (co_await lambda.send(std::move(request))).json();
}

}  // namespace

Json fields(std::string_view key, std::string value) {
  Json j = Json::object();
  j[std::string(key)] = std::move(value);
  return j;
}

Json fields(std::string_view k1, std::string v1, std::string_view k2, std::string v2) {
  Json j = fields(k1, std::move(v1));
  j[std::string(k2)] = std::move(v2);
  return j;
}

// A lone value becomes a list of one and null an empty list, so callers can loop over either. The
// pointers refer into value, which must outlive them.
std::vector<const Json*> as_list(const Json& value) {
  std::vector<const Json*> out;
  if (value.is_array()) {
    for (const Json& e : value) out.push_back(&e);
  } else if (!value.is_null()) {
    out.push_back(&value);
  }
  return out;
}

// A parent that isn't an object, an absent member and a member of another type all give nothing,
// so callers need no checks of their own.
Text text_member(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(std::string(key));
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Reads two shapes into the same map: a list of key and value pairs under "entry", and a plain
// object of strings. A member named "entry" selects the first shape, where a later duplicate key
// wins and a missing value becomes empty text.
std::map<std::string, std::string> attribute_entries(const Json& attributes) {
  std::map<std::string, std::string> out;
  if (!attributes.is_object()) return out;
  if (auto entries = attributes.find("entry"); entries != attributes.end()) {
    for (const Json* e : as_list(*entries)) {
      auto key = text_member(*e, "key");
      if (key) out[*key] = text_member(*e, "value").value_or("");
    }
    return out;
  }
  for (auto it = attributes.begin(); it != attributes.end(); ++it) {
    if (it->is_string()) out[it.key()] = it->get<std::string>();
  }
  return out;
}

// Both references are used across an await, so the listed entry and the client must live until the
// task ends.
Task<SubscriptionDetails> read_subscription_details(const Json& listed, const aws::ServiceClient& sns) {
  SubscriptionDetails d;
  d.protocol = text_member(listed, "Protocol").value_or("unknown");
  d.endpoint = text_member(listed, "Endpoint");
  const Text arn = text_member(listed, "SubscriptionArn");
  // SNS lists a subscription that awaits confirmation with a word in place of its ARN. There is
  // nothing to query then, so only the listed protocol and endpoint are returned.
  if (!arn || arn->size() < 4 || !arn->starts_with("arn:")) co_return d;
  d.subscriptionArn = arn;
  // Stays empty when the request fails; the subscription is then still returned, without a filter
  // policy and with raw delivery off.
  std::map<std::string, std::string> attributes;
  try {
    Json request = fields("SubscriptionArn", *arn);
    const Json answer = co_await sns.call("GetSubscriptionAttributes", std::move(request));
    if (answer.is_object() && answer.contains("Attributes")) attributes = attribute_entries(answer["Attributes"]);
  } catch (...) {
  }
  if (auto it = attributes.find("FilterPolicy"); it != attributes.end()) d.filterPolicy = it->second;
  if (auto it = attributes.find("FilterPolicyScope"); it != attributes.end()) d.filterPolicyScope = it->second;
  auto raw = attributes.find("RawMessageDelivery");
  d.rawMessageDelivery = raw != attributes.end() && raw->second == "true";
  co_return d;
}

// Gives the error text instead of a list when no profile signs in to the topic's account or when a
// page can't be read; pages already read are dropped in that case.
Task<std::variant<std::vector<SubscriptionDetails>, std::string>> list_topic_subscriptions(
    const std::string& topic_arn, const ParsedArn& parsed, MappingScope& scope) {
  Text profile = parsed.account.empty() ? Text(scope.profile)
                                        : profile_for_account(scope.accountProfiles, parsed.account, scope.profile);
  if (!profile) co_return std::string("no local profile");
  // Stands outside the try block, so an exception from getting the configuration goes to the
  // caller and does not become the error text.
  const aws::ServiceClient sns(co_await cached_mapping_config(scope, *profile, parsed.region), aws::services::sns);
  std::vector<Json> listed;
  std::optional<std::string> token;
  try {
    for (;;) {
      // Built anew for each page, because the call takes the object by move.
      Json params = fields("TopicArn", topic_arn);
      if (token) params["NextToken"] = *token;
      const Json page = co_await sns.call("ListSubscriptionsByTopic", std::move(params));
      if (page.is_object() && page.contains("Subscriptions")) {
        for (const Json* s : as_list(page["Subscriptions"])) listed.push_back(*s);
      }
      token = text_member(page, "NextToken");
      // An empty token ends the list like an absent one. The limit is tested only between pages,
      // so the list can overshoot: at 150 a page, two pages give 300 and the resize below keeps
      // 200.
      if (!token || token->empty() || listed.size() >= kSubscriptionLimit) break;
    }
  } catch (...) {
    co_return mapping_error_text("list SNS subscriptions", std::current_exception());
  }
  if (listed.size() > kSubscriptionLimit) listed.resize(kSubscriptionLimit);
  std::vector<SubscriptionDetails> details;
  // Returning here means the group below has at least one operation.
  if (listed.empty()) co_return details;
  auto ex = co_await asio::this_coro::executor;
  using Op = decltype(asio::co_spawn(ex, std::declval<Task<SubscriptionDetails>>(), asio::deferred));
  std::vector<Op> ops;
  // A deferred operation starts only when the group launches it, and each one refers to an element
  // of listed. The vector must therefore not change until the group has finished.
  for (const Json& s : listed) ops.push_back(asio::co_spawn(ex, read_subscription_details(s, sns), asio::deferred));
  auto group = asio::experimental::make_parallel_group(std::move(ops));
  // Waits for every operation, even after one has failed. Failures and results are indexed in the
  // order the operations were added, not the order they finished, so index i belongs to listed[i].
  auto [order, failures, results] = co_await group.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  (void)order;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (failures[i]) {
      // A task that ended in an exception still yields an entry, built from the listed fields, so
      // no subscription drops out.
      SubscriptionDetails bare;
      bare.protocol = text_member(listed[i], "Protocol").value_or("unknown");
      bare.endpoint = text_member(listed[i], "Endpoint");
      details.push_back(std::move(bare));
    } else {
      details.push_back(std::move(results[i]));
    }
  }
  co_return details;
}

// Adds the target to the route and, for a queue, splits it by Lambda consumer: route A to queue Q
// with consumers f and g becomes A, Q, f and A, Q, g. There is at least one route in the result,
// even when the target is no ARN or the consumers can't be read.
Task<std::vector<Route>> extend_route_through_queue(Route route, const std::string& target, MappingScope& scope,
                                                     std::vector<std::string>& warnings) {
  auto parsed = parse_arn(target);
  if (!parsed) {
    MappingNode other;
    other.kind = "other";
    other.name = target;
    route.push_back(std::move(other));
    co_return one_route(std::move(route));
  }
  const Text profile = parsed->account.empty()
                           ? Text(scope.profile)
                           : profile_for_account(scope.accountProfiles, parsed->account, scope.profile);
  route.push_back(mapping_node_from_arn(target, *parsed, profile));
  // Only queues are followed further, and only with a profile that can sign in to their account.
  if (parsed->service != "sqs" || !profile) co_return one_route(std::move(route));

  const aws::ServiceClient lambda(co_await cached_mapping_config(scope, *profile, parsed->region),
                                  aws::services::lambda);
  const std::string queue_arn =
      fmt::format("arn:{}:sqs:{}:{}:{}", parsed->partition, parsed->region, parsed->account, parsed->resource);
  std::vector<MappingNode> consumers;
  std::optional<std::string> marker;
  try {
    for (;;) {
      aws::QueryParams query;
      query.emplace_back("EventSourceArn", queue_arn);
      if (marker) query.emplace_back("Marker", *marker);
      const Json page = co_await get_lambda_page(lambda, "/2015-03-31/event-source-mappings/", std::move(query));
      if (page.contains("EventSourceMappings")) {
        for (const Json* m : as_list(page["EventSourceMappings"])) {
          const Text fn = text_member(*m, "FunctionArn");
          if (!fn) continue;
          auto fn_arn = parse_arn(*fn);
          if (!fn_arn) continue;
          // The consumer gets the profile that listed it, whatever account its own ARN names.
          MappingNode node = mapping_node_from_arn(*fn, *fn_arn, profile);
          node.state = text_member(*m, "State").value_or("");
          if (auto batch = number_text(*m, "BatchSize")) node.detail = fmt::format("Batch size {}", *batch);
          else node.detail = std::nullopt;
          consumers.push_back(std::move(node));
        }
      }
      marker = text_member(page, "NextMarker");
      if (!marker || marker->empty()) break;
    }
  } catch (...) {
    // Consumers from pages read before the failure are kept, so a warning and extended routes can
    // appear together.
    warnings.push_back(fmt::format("{} ({}): {}", arn_resource_name(*parsed), *profile,
                                   mapping_error_text("list the queue's Lambda consumers", std::current_exception())));
  }
  if (consumers.empty()) co_return one_route(std::move(route));
  std::vector<Route> routes;
  for (MappingNode& consumer : consumers) {
    // Each consumer needs its own copy of the route so far; the consumer itself can be moved, as
    // the list is not used again.
    Route r = route;
    r.push_back(std::move(consumer));
    routes.push_back(std::move(r));
  }
  co_return routes;
}

// Reads mappings from either end: with a function set it lists the sources that invoke it,
// otherwise the functions that the source invokes. by_function selects the request parameter, the
// member read from each mapping and the relation, so these three must change together.
Task<std::vector<TargetLink>> list_event_source_links(const aws::ServiceClient& lambda, EventSourceQuery query,
                                                      std::vector<std::string>& warnings) {
  const bool by_function = query.function.has_value();
  std::vector<TargetLink> links;
  std::optional<std::string> marker;
  try {
    for (;;) {
      aws::QueryParams params;
      if (by_function) params.emplace_back("FunctionName", *query.function);
      else params.emplace_back("EventSourceArn", query.source_arn.value_or(""));
      if (marker) params.emplace_back("Marker", *marker);
      const Json page = co_await get_lambda_page(lambda, "/2015-03-31/event-source-mappings/", std::move(params));
      if (page.contains("EventSourceMappings")) {
        for (const Json* m : as_list(page["EventSourceMappings"])) {
          const Text related = text_member(*m, by_function ? "EventSourceArn" : "FunctionArn");
          if (!related) continue;
          Text detail;
          if (auto batch = number_text(*m, "BatchSize")) {
            detail = fmt::format("Event source mapping \u00b7 batch size {}", *batch);
          }
          links.push_back(target_link_from_arn(by_function ? "invokedBy" : "invokes", *related,
                                               text_member(*m, "State"), std::move(detail)));
        }
      }
      marker = text_member(page, "NextMarker");
      if (!marker || marker->empty()) break;
    }
  } catch (...) {
    // Links from earlier pages are still returned.
    warnings.push_back(mapping_error_text("list event source mappings", std::current_exception()));
  }
  co_return links;
}

// Gathers the documents of the role's attached policies, then its inline ones, and finally groups
// what allowed_write_actions finds in them by resource, so each resource gives one link. An ARN
// that isn't an IAM role gives no links and no warning.
Task<std::vector<TargetLink>> role_policy_send_links(const std::string& role_arn, const aws::SdkConfig& config,
                                                     std::vector<std::string>& warnings) {
  auto parsed = parse_arn(role_arn);
  if (!parsed || parsed->service != "iam" || !parsed->resource.starts_with("role/")) co_return std::vector<TargetLink>{};
  // IAM calls take the role name without its path: role/team/reader gives reader.
  const std::string role = parsed->resource.substr(parsed->resource.rfind('/') + 1);
  if (role.empty()) co_return std::vector<TargetLink>{};
  const aws::ServiceClient iam(config, aws::services::iam);

  std::vector<std::string> policy_arns;
  std::optional<std::string> marker;
  try {
    for (;;) {
      Json params = fields("RoleName", role);
      if (marker) params["Marker"] = *marker;
      const Json page = co_await iam.call("ListAttachedRolePolicies", std::move(params));
      if (page.is_object() && page.contains("AttachedPolicies")) {
        for (const Json* p : as_list(page["AttachedPolicies"])) {
          if (auto arn = text_member(*p, "PolicyArn")) policy_arns.push_back(*arn);
        }
      }
      marker = text_member(page, "Marker");
      // The flag is accepted as text or as a boolean.
      const bool truncated = text_member(page, "IsTruncated") == "true" ||
                             (page.contains("IsTruncated") && page["IsTruncated"] == true);
      // More than 24 means at least 25, which is as many as kManagedPolicyLimit lets through
      // below, so a further page would go unused.
      if (!truncated || !marker || policy_arns.size() > 24) break;
    }
  } catch (...) {
    // Failing to list the attached policies ends the whole read, whereas a failure on a single
    // policy below skips just that one.
    warnings.push_back(mapping_error_text("read the execution role's policies", std::current_exception()));
    co_return std::vector<TargetLink>{};
  }

  std::vector<std::pair<std::string, std::string>> documents;
  for (std::size_t i = 0; i < policy_arns.size() && i < kManagedPolicyLimit; ++i) {
    const std::string& arn = policy_arns[i];
    // IAM keeps a policy's document with its version, so the default version's id has to be read
    // before the document. A policy without that id is skipped.
    Text version;
    try {
      Json request = fields("PolicyArn", arn);
      const Json policy = co_await iam.call("GetPolicy", std::move(request));
      if (policy.is_object() && policy.contains("Policy")) version = text_member(policy["Policy"], "DefaultVersionId");
    } catch (...) {
      warnings.push_back(mapping_error_text("read a managed policy", std::current_exception()));
      continue;
    }
    if (!version) continue;
    try {
      Json request = fields("PolicyArn", arn, "VersionId", *version);
      const Json answer = co_await iam.call("GetPolicyVersion", std::move(request));
      Text document;
      if (answer.is_object() && answer.contains("PolicyVersion")) document = text_member(answer["PolicyVersion"], "Document");
      // The part after the last slash is the policy's name, which later appears in the link's
      // detail.
      if (document) documents.emplace_back(arn.substr(arn.rfind('/') + 1), *document);
    } catch (...) {
    }
  }

  try {
    Json request = fields("RoleName", role);
    const Json names = co_await iam.call("ListRolePolicies", std::move(request));
    std::vector<std::string> inline_names;
    if (names.is_object() && names.contains("PolicyNames")) {
      for (const Json* n : as_list(names["PolicyNames"])) {
        if (n->is_string()) inline_names.push_back(n->get<std::string>());
      }
    }
    if (inline_names.size() > kInlinePolicyLimit) inline_names.resize(kInlinePolicyLimit);
    for (const std::string& name : inline_names) {
      // The inner try confines a failure to one inline policy; the outer one covers listing the
      // names and keeps the managed documents already gathered.
      try {
        Json request = fields("RoleName", role, "PolicyName", name);
        const Json answer = co_await iam.call("GetRolePolicy", std::move(request));
        if (auto document = text_member(answer, "PolicyDocument")) documents.emplace_back(name, *document);
      } catch (...) {
      }
    }
  } catch (...) {
    warnings.push_back(mapping_error_text("read the execution role's inline policies", std::current_exception()));
  }

  // Merges the findings for one resource across documents. If P grants s3:PutObject and Q grants
  // s3:DeleteObject on it, the detail lists s3:DeleteObject, s3:PutObject and then P, Q.
  struct Grant {
    std::set<std::string> actions;
    std::set<std::string> policies;
  };
  // An ordered map, so the links come out sorted by resource on each run.
  std::map<std::string, Grant> grants;
  for (const auto& [name, document] : documents) {
    for (const auto& [resource, actions] : allowed_write_actions(document)) {
      Grant& g = grants[resource];
      g.actions.insert(actions.begin(), actions.end());
      g.policies.insert(name);
    }
  }
  std::vector<TargetLink> links;
  for (const auto& [resource, g] : grants) {
    const std::string detail = fmt::format("{} \u00b7 via {}", join_sorted(g.actions, ", "), join_sorted(g.policies, ", "));
    TargetLink link = target_link_from_arn("sendsTo", resource, std::nullopt, detail);
    // A resource such as "*" is no ARN and names no service, so the service is taken from the
    // first action, up to its colon: s3:PutObject gives s3.
    if (!link.arn) link.service = detail.substr(0, detail.find(':'));
    links.push_back(std::move(link));
  }
  co_return links;
}

}  // namespace calderix::s3::mappings
