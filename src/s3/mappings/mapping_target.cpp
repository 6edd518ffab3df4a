/*
 * Describes one Lambda function, SQS queue, SNS topic or EventBridge rule, given its ARN, as
 * properties, links to related resources and warnings. The entry point at the end checks its
 * input, picks a profile for the ARN's account and loads a configuration for the ARN's region,
 * then hands a partly filled MappingTarget to the function for that service. Reads wrapped in
 * required_read end the command when they fail, while event source and role policy reads only add
 * warnings. Properties and links keep the order in which they are pushed, because nothing sorts
 * them afterwards.
 */
#include "s3/mappings/mapping_target.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "aws/names.hpp"
#include "core/errors.hpp"
#include "core/json/json_reader.hpp"
#include "core/text/percent.hpp"
#include "core/text/white_space.hpp"
#include "s3/mappings/key_filters.hpp"
#include "s3/mappings/mapping_reads.hpp"
#include "s3/mappings/mapping_texts.hpp"
#include "s3/mappings/policy_reading.hpp"

namespace calderix::s3::mappings {

namespace {

// Shown where the service returned no value, so that the property still appears.
constexpr std::string_view kDash = "\u2014";

// Only a missing attribute becomes the dash; one that is present but empty is returned as an empty
// string.
std::string attribute_or_dash(const std::map<std::string, std::string>& attributes, const std::string& name) {
  auto it = attributes.find(name);
  return it == attributes.end() ? std::string(kDash) : it->second;
}

// Unlike text_member, this also accepts numbers, written as their JSON text: a MemorySize of 128
// gives "128". Null, missing and other types give none.
Text member_text(const Json& object, std::string_view key) {
  auto it = object.find(std::string(key));
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  return std::nullopt;
}

// Runs one read whose failure ends the command with the action's sentence.
Task<Json> required_read(std::string_view action, Task<Json> read) {
  // Holds an exception of whatever type the read raised until the handler is left; the throw at
  // the end turns it into the sentence the user sees.
  std::exception_ptr failure;
  try {
    co_return co_await std::move(read);
  } catch (...) {
    failure = std::current_exception();
  }
  throw UserError(mapping_error_text(action, failure));
}

// Asks for every attribute in one call, so describe_queue can look each up by name and treat what
// is absent as not set.
Json queue_attributes_request(const std::string& url) {
  Json j = fields("QueueUrl", url);
  j["AttributeNames"] = Json::array();
  j["AttributeNames"].push_back("All");
  return j;
}

// A table with one entry, which lets describe_topic reuse a read that looks up its profile by
// account.
AccountProfiles single_account(const std::string& account, const std::string& profile) {
  AccountProfiles accounts;
  accounts[account].push_back(profile);
  return accounts;
}

// The path is taken by value and so lives in the coroutine frame, but the client is only
// referenced and must outlive the task; callers await it at once.
Task<Json> get_lambda_document(const aws::ServiceClient& lambda, std::string path) {
  aws::RestRequest request;
  request.path = std::move(path);
  co_return (co_await lambda.send(std::move(request))).json();
}

// The configuration read must succeed. The invoke configuration is optional, and the event source
// and role reads report their trouble through the local warnings list, which is appended to the
// target at the end.
Task<void> describe_function(MappingTarget& t, const aws::SdkConfig& config) {
  const aws::ServiceClient lambda(config, aws::services::lambda);
  // The whole ARN serves as the function name within a URL path, so it has to be encoded to stay a
  // single segment.
  const std::string name = percent_encode(t.arn);
  const Json fn = co_await required_read("read the Lambda function", get_lambda_document(lambda, fmt::format("/2015-03-31/functions/{}/configuration", name)));
  std::vector<std::string> warnings;
  if (auto d = text_member(fn, "Description"); d && !d->empty()) t.description = d;
  // A function deployed as a container image has no Runtime member, so its absence is itself the
  // answer.
  t.properties.push_back(target_property("Runtime", text_member(fn, "Runtime").value_or("Container image"), false));
  t.properties.push_back(target_property("Handler", text_member(fn, "Handler").value_or(std::string(kDash)), true));
  auto memory = member_text(fn, "MemorySize");
  t.properties.push_back(target_property("Memory", memory ? fmt::format("{} MB", *memory) : std::string(kDash), false));
  auto timeout = member_text(fn, "Timeout");
  t.properties.push_back(target_property("Timeout", timeout ? fmt::format("{} s", *timeout) : std::string(kDash), false));
  t.properties.push_back(
      target_property("Last modified", text_member(fn, "LastModified").value_or(std::string(kDash)), true));
  if (auto state = text_member(fn, "State")) t.properties.push_back(target_property("State", *state, false));
  const Text role = text_member(fn, "Role");
  if (role) t.properties.push_back(target_property("Execution role", *role, true));

  EventSourceQuery by_function;
  by_function.function = t.arn;
  for (TargetLink& link : co_await list_event_source_links(lambda, std::move(by_function), warnings)) {
    t.links.push_back(std::move(link));
  }
  if (fn.contains("DeadLetterConfig")) {
    if (auto dlq = text_member(fn["DeadLetterConfig"], "TargetArn")) {
      t.links.push_back(target_link_from_arn("deadLetter", *dlq, std::nullopt, "Dead-letter queue for async invokes"));
    }
  }
  // Stays null when the read below fails, as it does for a function without an invoke
  // configuration; the is_object test then skips both destinations without a warning.
  Json invoke;
  try {
    invoke = co_await get_lambda_document(lambda, fmt::format("/2019-09-25/functions/{}/event-invoke-config", name));
  } catch (...) {
  }
  if (invoke.is_object() && invoke.contains("DestinationConfig") && invoke["DestinationConfig"].is_object()) {
    const Json& dest = invoke["DestinationConfig"];
    if (dest.contains("OnSuccess")) {
      if (auto d = text_member(dest["OnSuccess"], "Destination")) {
        t.links.push_back(target_link_from_arn("sendsTo", *d, std::nullopt, "On success destination"));
      }
    }
    if (dest.contains("OnFailure")) {
      if (auto d = text_member(dest["OnFailure"], "Destination")) {
        // A failure destination is filed under the same relation as a dead-letter queue, and the
        // detail text tells the two apart.
        t.links.push_back(target_link_from_arn("deadLetter", *d, std::nullopt, "On failure destination"));
      }
    }
  }
  if (fn.contains("Environment") && fn["Environment"].is_object() && fn["Environment"].contains("Variables")) {
    const Json& vars = fn["Environment"]["Variables"];
    if (vars.is_object()) {
      for (auto it = vars.begin(); it != vars.end(); ++it) {
        // A value that is not a string is passed on as empty text, so the variable's name is still
        // listed.
        t.envVars.push_back(env_var_reference(it.key(), it->is_string() ? it->get<std::string>() : std::string()));
      }
    }
  }
  // Sorting comes before the loop below, so the links made from variables also appear in name
  // order.
  std::sort(t.envVars.begin(), t.envVars.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const EnvVarReference& v : t.envVars) {
    // A kept value that does not parse as an ARN stays in envVars but gets no link.
    if (v.value && parse_arn(*v.value)) {
      t.links.push_back(target_link_from_arn("sendsTo", *v.value, std::nullopt, fmt::format("Referenced by {}", v.name)));
    }
  }
  if (role) {
    for (TargetLink& link : co_await role_policy_send_links(*role, config, warnings)) t.links.push_back(std::move(link));
  }
  t.warnings.insert(t.warnings.end(), warnings.begin(), warnings.end());
}

Task<void> describe_queue(MappingTarget& t, const ParsedArn& parsed, const aws::SdkConfig& config) {
  const aws::ServiceClient sqs(config, aws::services::sqs);
  // Naming the owner account makes SQS look for the queue there and not in the caller's own
  // account, which may differ.
  Json url_answer_request = fields("QueueName", parsed.resource, "QueueOwnerAWSAccountId", parsed.account);
  const Json url_answer = co_await required_read("find the SQS queue", sqs.call("GetQueueUrl", std::move(url_answer_request)));
  const Text url = text_member(url_answer, "QueueUrl");
  if (!url) throw UserError(std::string(kNoQueueUrl));
  Json attrs_answer_request = queue_attributes_request(*url);
  const Json attrs_answer = co_await required_read("read SQS queue attributes", sqs.call("GetQueueAttributes", std::move(attrs_answer_request)));
  std::map<std::string, std::string> a;
  if (attrs_answer.contains("Attributes")) a = attribute_entries(attrs_answer["Attributes"]);
  std::vector<std::string> warnings;
  t.properties.push_back(target_property("Visible", attribute_or_dash(a, "ApproximateNumberOfMessages"), false));
  t.properties.push_back(target_property("In flight", attribute_or_dash(a, "ApproximateNumberOfMessagesNotVisible"), false));
  t.properties.push_back(target_property("Delayed", attribute_or_dash(a, "ApproximateNumberOfMessagesDelayed"), false));
  t.properties.push_back(
      target_property("Visibility timeout", fmt::format("{} s", attribute_or_dash(a, "VisibilityTimeout")), false));
  t.properties.push_back(
      target_property("Retention", fmt::format("{} s", attribute_or_dash(a, "MessageRetentionPeriod")), false));
  auto fifo = a.find("FifoQueue");
  t.properties.push_back(target_property("FIFO", fifo != a.end() && fifo->second == "true" ? "Yes" : "No", false));
  // RedrivePolicy is JSON stored as text inside an attribute. If it cannot be parsed, the queue is
  // described without dead-letter details and the command goes on.
  if (auto redrive = a.find("RedrivePolicy"); redrive != a.end()) {
    std::optional<Json> policy;
    try {
      policy = json::parse(redrive->second);
    } catch (const std::exception&) {
    }
    if (policy && policy->is_object()) {
      Text count;
      if (auto c = policy->find("maxReceiveCount"); c != policy->end()) {
        // The count may be a JSON number or a string, and dump keeps a string's quotes. Trimming
        // them turns both 5 and "5" into 5, while an empty string, which is nothing but quotes,
        // gives empty text.
        std::string text = c->dump();
        const auto first = text.find_first_not_of('"');
        const auto last = text.find_last_not_of('"');
        count = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
      }
      if (auto dlq = policy->find("deadLetterTargetArn"); dlq != policy->end() && dlq->is_string()) {
        t.links.push_back(target_link_from_arn("deadLetter", dlq->get<std::string>(), std::nullopt,
                                               count ? Text(fmt::format("After {} receives", *count)) : std::nullopt));
      }
      // Independent of the link above: the count is shown even when the policy names no
      // dead-letter queue.
      if (count) t.properties.push_back(target_property("Max receive count", *count, false));
    }
  }
  const aws::ServiceClient lambda(config, aws::services::lambda);
  EventSourceQuery by_source;
  // Only the source is set, so the query returns the functions that consume this queue.
  by_source.source_arn = t.arn;
  for (TargetLink& link : co_await list_event_source_links(lambda, std::move(by_source), warnings)) {
    t.links.push_back(std::move(link));
  }
  t.warnings.insert(t.warnings.end(), warnings.begin(), warnings.end());
}

Task<void> describe_topic(MappingTarget& t, const ParsedArn& parsed, const aws::SdkConfig& config,
                          const MappingOptions& options) {
  const aws::ServiceClient sns(config, aws::services::sns);
  Json answer_request = fields("TopicArn", t.arn);
  const Json answer = co_await required_read("read the SNS topic", sns.call("GetTopicAttributes", std::move(answer_request)));
  std::map<std::string, std::string> a;
  if (answer.is_object() && answer.contains("Attributes")) a = attribute_entries(answer["Attributes"]);
  // An empty display name counts as none, which leaves the description absent.
  if (auto d = a.find("DisplayName"); d != a.end() && !d->second.empty()) t.description = d->second;
  t.properties.push_back(target_property("Confirmed subscriptions", attribute_or_dash(a, "SubscriptionsConfirmed"), false));
  t.properties.push_back(target_property("Pending subscriptions", attribute_or_dash(a, "SubscriptionsPending"), false));
  auto fifo = a.find("FifoTopic");
  t.properties.push_back(target_property("FIFO", fifo != a.end() && fifo->second == "true" ? "Yes" : "No", false));

  // The subscription read finds its profile through a scope. This one maps the topic's account to
  // the profile already chosen, which matters when no account table was available, and remembering
  // the loaded configuration under the same profile and region avoids a second load.
  MappingScope scope(t.profile, single_account(parsed.account, t.profile), options);
  scope.remember(t.profile, parsed.region, config);
  auto listed = co_await list_topic_subscriptions(t.arn, parsed, scope);
  // The variant holds either the list or the sentence of a failure, and here a failure ends the
  // command.
  if (auto* error = std::get_if<std::string>(&listed)) throw UserError(*error);
  for (const SubscriptionDetails& sub : std::get<0>(listed)) {
    std::string filter;
    if (!sub.filterPolicy) {
      filter = "No filter";
    } else {
      const FilterReading reading = read_filter_policy(sub.filterPolicy, sub.filterPolicyScope);
      if (reading.interpreted && reading.conditions) {
        // Alternatives are joined in order, so two conditions read as "first or second"; the
        // separator is left out while the text is still empty.
        for (const KeyCondition& c : *reading.conditions) filter += (filter.empty() ? "" : " or ") + key_condition_text(c);
      } else if (reading.interpreted) {
        filter = "Filter without key condition";
      } else {
        filter = reading.notes.empty() ? "Filter not interpreted" : reading.notes.front();
      }
    }
    if (sub.rawMessageDelivery) filter += " \u00b7 raw delivery";
    TargetLink link;
    // For these protocols the endpoint is expected to be an ARN, so the link can point to the
    // resource. Other protocols, and endpoints that do not parse, keep the protocol as service and
    // get a display name without an ARN.
    if ((sub.protocol == "sqs" || sub.protocol == "lambda" || sub.protocol == "firehose") && sub.endpoint &&
        parse_arn(*sub.endpoint)) {
      link = target_link_from_arn("subscription", *sub.endpoint, std::nullopt, filter);
    } else {
      link.relation = "subscription";
      link.service = sub.protocol;
      link.name = endpoint_display(sub.protocol, sub.endpoint);
      link.detail = filter;
    }
    // Set after both branches, so that it applies to either kind of link.
    if (!sub.subscriptionArn) link.state = "PendingConfirmation";
    t.links.push_back(std::move(link));
  }
}

Task<void> describe_rule(MappingTarget& t, const std::string& bus, const std::string& rule,
                         const aws::SdkConfig& config) {
  const aws::ServiceClient events(config, aws::services::events);
  Json described_request = fields("Name", rule, "EventBusName", bus);
  const Json described = co_await required_read("read the EventBridge rule", events.call("DescribeRule", std::move(described_request)));
  t.description = text_member(described, "Description");
  t.properties.push_back(target_property("Event bus", bus, true));
  t.properties.push_back(target_property("State", text_member(described, "State").value_or(std::string(kDash)), false));
  if (auto pattern = text_member(described, "EventPattern")) {
    t.properties.push_back(target_property("Event pattern", *pattern, true));
  }
  Json targets_request = fields("Rule", rule, "EventBusName", bus);
  const Json targets = co_await required_read("list the rule's targets", events.call("ListTargetsByRule", std::move(targets_request)));
  if (targets.contains("Targets")) {
    // as_list lets a single target object and a list of them take the same path.
    for (const Json* target : as_list(targets["Targets"])) {
      const Text arn = text_member(*target, "Arn");
      // Without an ARN there is nothing to link to, so the target is left out.
      if (!arn) continue;
      t.links.push_back(target_link_from_arn("invokes", *arn, std::nullopt,
                                             fmt::format("Target {}", text_member(*target, "Id").value_or(""))));
    }
  }
}

}  // namespace

// Validation runs first, so bad input is refused before accounts are resolved or AWS is called.
// The result carries the profile actually used, which can differ from the one passed in.
Task<MappingTarget> describe_mapping_target(ProfileAccountCache& accounts, std::string profile, std::string arn) {
  // Trimming comes before the checks, and the trimmed ARN is also the one stored in the result and
  // sent to the services.
  profile = std::string(trim_whitespace(profile));
  arn = std::string(trim_whitespace(arn));
  if (!is_mapping_profile_name(profile)) throw UserError(std::string(kSelectProfile));
  auto parsed = parse_arn(arn);
  if (!parsed) throw UserError(std::string(kEnterArn));
  const std::string& service = parsed->service;
  if (service != "lambda" && service != "events" && service != "sqs" && service != "sns") {
    throw UserError(std::string(kOnlyTargetKinds));
  }
  // Both parts are needed below: the account selects the profile and the region selects the
  // configuration.
  if (!aws::is_valid_region_name(parsed->region) || !is_account_id(parsed->account)) {
    throw UserError(std::string(kArnNeedsRegionAccount));
  }
  const AccountProfiles table = co_await accounts.resolve(false);
  Text chosen = profile_for_account(table, parsed->account, profile);
  if (!chosen) {
    // A filled table without a match means that no known profile reaches the account. An empty
    // table proves nothing, so the caller's profile is tried instead.
    if (!table.empty()) throw UserError(no_profile_for_account(parsed->account));
    chosen = profile;
  }
  const aws::SdkConfig config =
      co_await load_sdk_config_with_fallback_region(accounts.options().base, *chosen, parsed->region);

  MappingTarget t;
  t.arn = arn;
  t.service = service;
  t.name = arn_resource_name(*parsed);
  t.account = parsed->account;
  t.region = parsed->region;
  t.profile = *chosen;
  if (service == "lambda") {
    co_await describe_function(t, config);
  } else if (service == "sqs") {
    co_await describe_queue(t, *parsed, config);
  } else if (service == "sns") {
    co_await describe_topic(t, *parsed, config, accounts.options());
  } else {
    if (!parsed->resource.starts_with("rule/")) throw UserError(std::string(kOnlyRuleArns));
    // Drops the five characters of "rule/". "rule/nightly" has no further slash and gives bus
    // "default" with rule "nightly"; "rule/orders/ship" gives bus "orders" with rule "ship".
    const std::string rest = parsed->resource.substr(5);
    const auto slash = rest.find('/');
    const std::string bus = slash == std::string::npos ? "default" : rest.substr(0, slash);
    const std::string rule = slash == std::string::npos ? rest : rest.substr(slash + 1);
    co_await describe_rule(t, bus, rule, config);
  }
  co_return t;
}

}  // namespace calderix::s3::mappings
