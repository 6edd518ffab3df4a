/*
 * Runs the EC2 operations behind the pages and shapes their answers into JSON. A command about one
 * instance first parses the id, then connects for a client and the resolved region, then sends its
 * call and picks that instance out of the answer. A failure that should end the command goes
 * through Ec2::call, while one the command can live with goes through Ec2::try_call and is looked
 * at as a value. The detail command makes two rounds, because the group and volume ids for the
 * second are only known from the first. No state is kept between commands: each one makes its own
 * client.
 */
#include "ec2/ec2_commands.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "aws/call.hpp"
#include "core/with_timeout.hpp"
#include "ec2/ec2_console.hpp"
#include "ec2/ec2_detail.hpp"
#include "ec2/ec2_fields.hpp"
#include "ec2/ec2_instance.hpp"
#include "ec2/ec2_state.hpp"
#include "ec2/ec2_texts.hpp"
#include "core/errors.hpp"

namespace calderix::ec2 {

namespace {

// The EC2 client of a profile and region, whose failed calls become EC2 sentences.
struct Ec2 {
  aws::ServiceClient client;
  std::string region;  // as resolved: the given one or the profile's

  // Gives back the bare answer, so a caller has no failure to test for. Use try_call where the
  // command must go on after a failure or needs its code.
  Task<Json> call(std::string_view operation, Json params, aws::Action action, aws::CallOptions options = {}) const {
    return aws::call(client, operation, std::move(params), action, ec2_codes(), std::move(options));
  }
  // The Outcome holds either the answer or the failure sentence with its AWS code; lookup keeps
  // the sentence, and the console command decides by the code. It takes no CallOptions, so a call
  // that needs effects set has to go through call.
  Task<aws::Outcome> try_call(std::string_view operation, Json params, aws::Action action) const {
    return aws::try_call(client, operation, std::move(params), action, ec2_codes());
  }
};

Task<Ec2> connect(std::string profile, std::string region, aws::ConfigLoader base) {
  aws::ClientAndRegion access = co_await aws::ec2_client(std::move(profile), std::move(region), std::move(base));
  // The region is the one that came back with the client, not the parameter, which has been moved
  // from by now. The instance list and the ARN are built with it, so they name the region that was
  // really asked.
  co_return Ec2{std::move(access.first), std::move(access.second)};
}

// Parameters naming one instance.
Json instance_params(const std::string& id) {
  // The parameter has a singular name but takes a list, even for one id. GetConsoleOutput is the
  // exception with a plain string, which is why its command does not use this helper.
  Json ids = Json::array();
  ids.push_back(id);
  Json params = Json::object();
  params["InstanceId"] = std::move(ids);
  return params;
}

Json id_list(const std::vector<std::string>& ids) {
  Json a = Json::array();
  for (const auto& id : ids) a.push_back(id);
  return a;
}

// A lookup of the instance detail: its answer list (or first entry), or its sentence.
Task<LookupOutcome> lookup(const Ec2& ec2, std::string_view operation, Json params, std::string_view answer_key,
                           bool first_only, aws::Action action) {
  aws::Outcome outcome = co_await ec2.try_call(operation, std::move(params), action);
  // The failure becomes part of the result instead of an exception. With Asio's && an exception
  // from one operand cancels the others, so a profile lacking permission for volumes would
  // otherwise lose the groups and the status too.
  if (!outcome.ok()) co_return LookupOutcome{Json(nullptr), std::move(outcome.failure)};
  // The list holds pointers into outcome.value, which ends with this coroutine; the entries are
  // therefore copied into value before returning.
  auto list = items(outcome.value, answer_key);
  Json value = Json::array();
  if (first_only) {
    // An empty list gives null here and not an empty array, so that instance_detail can tell "no
    // status entry" from an entry by testing for an object.
    value = list.empty() ? Json(nullptr) : *list.front();
  } else {
    for (const Json* e : list) value.push_back(*e);
  }
  co_return LookupOutcome{std::move(value), std::nullopt};
}

// A coroutine although it awaits nothing: both arms of the conditionals in
// fetch_instance_resources must be the same task type.
Task<LookupOutcome> empty_list() { co_return LookupOutcome{Json::array(), std::nullopt}; }

// The three further lookups of the instance detail, run at once.
Task<Ec2InstanceLookups> fetch_instance_resources(const Ec2& ec2, const std::string& id,
                                                  const std::vector<std::string>& group_ids,
                                                  const std::vector<std::string>& volume_ids) {
  using namespace asio::experimental::awaitable_operators;
  Json group_params = Json::object();
  group_params["GroupId"] = id_list(group_ids);
  Json volume_params = Json::object();
  volume_params["VolumeId"] = id_list(volume_ids);
  Json status_params = instance_params(id);
  // DescribeInstanceStatus reports running instances only unless this is set; a stopped instance
  // would come back with no entry.
  status_params["IncludeAllInstances"] = true;
  // Without ids the request would carry no filter and EC2 would describe every group of the
  // region, so the call is skipped and an empty list stands in. The same holds for volumes below.
  // The tasks keep references to ec2, which stays alive because the caller is suspended until all
  // three have ended.
  auto groups = group_ids.empty() ? empty_list()
                                  : lookup(ec2, "DescribeSecurityGroups", std::move(group_params), "securityGroupInfo",
                                           false, actions::kSecurityGroups);
  auto volumes = volume_ids.empty()
                     ? empty_list()
                     : lookup(ec2, "DescribeVolumes", std::move(volume_params), "volumeSet", false, actions::kVolumes);
  auto status = lookup(ec2, "DescribeInstanceStatus", std::move(status_params), "instanceStatusSet", true,
                       actions::kStatusChecks);
  // Chained && nests groups; on a strand their ends cannot overtake a group's start-up.
  auto outcomes =
      co_await run_on(co_await asio::this_coro::executor, std::move(groups) && std::move(volumes) && std::move(status));
  // The tuple follows the order of the && operands: groups, volumes, status. Reordering the
  // operands means reordering these too, and the compiler would not notice, as all three have the
  // same type.
  co_return Ec2InstanceLookups{std::move(std::get<0>(outcomes)), std::move(std::get<1>(outcomes)),
                               std::move(std::get<2>(outcomes))};
}

// The instance from a DescribeInstances answer about it.
Task<Json> describe_instance(const Ec2& ec2, const std::string& id) {
  Json params = instance_params(id);
  Json answer = co_await ec2.call("DescribeInstances", std::move(params), actions::kDescribeInstance);
  co_return answer;
}

// EC2 refuses the latest console output on some instance types; the buffered one may still come.
bool refuses_latest_output(const std::string& code) {
  // The prefix takes in InvalidParameterValue and InvalidParameterCombination as well. Any other
  // code, such as UnauthorizedOperation, would fail the buffered request in the same way and is
  // reported at once.
  return code == "UnsupportedOperation" || code.starts_with("InvalidParameter");
}

}  // namespace

Task<Json> list_ec2_instances(std::string profile, std::string region, aws::ConfigLoader base) {
  const Ec2 ec2 = co_await connect(std::move(profile), std::move(region), std::move(base));
  InstanceGatherer gatherer;
  Json params = Json::object();
  params["MaxResults"] = 1000;
  // Captures the gatherer by reference, which holds because paginate is awaited before this frame
  // goes on to finish. The bool from add_page is passed on to paginate unchanged.
  std::function<bool(const Json&)> on_page = [&gatherer](const Json& page) { return gatherer.add_page(page); };
  // The request parameter and the answer member differ in the case of their first letter, so both
  // spellings are given.
  const aws::PageTokens tokens{"NextToken", "nextToken"};
  co_await aws::paginate(ec2.client, "DescribeInstances", std::move(params), tokens, std::move(on_page),
                         actions::kListInstances, ec2_codes());
  co_return to_json(gatherer.finish(ec2.region));
}

Task<Json> get_ec2_instance_state(std::string profile, std::string region, std::string instance, aws::ConfigLoader base) {
  // Parsed before connecting, so a text that parsing refuses costs no credential lookup and no
  // call.
  const std::string id = parse_instance_id(instance);
  const Ec2 ec2 = co_await connect(std::move(profile), std::move(region), std::move(base));
  Json answer = co_await describe_instance(ec2, id);
  auto found = find_instance(answer, id);
  // A successful answer without the id gets the same sentence as EC2's own InvalidInstanceID
  // codes.
  if (!found) throw UserError(kInstanceNotFound);
  co_return to_json(*instance_row(*found->instance));
}

Task<Json> start_ec2_instance(std::string profile, std::string region, std::string instance, aws::ConfigLoader base) {
  const std::string id = parse_instance_id(instance);
  const Ec2 ec2 = co_await connect(std::move(profile), std::move(region), std::move(base));
  Json params = instance_params(id);
  Json answer = co_await ec2.call("StartInstances", std::move(params), actions::kStart);
  // The answer lists state changes by instance; the entry is looked up by id rather than taken by
  // position.
  co_return to_json(state_change_entry(child(answer, "instancesSet"), id));
}

Task<Json> stop_ec2_instance(std::string profile, std::string region, std::string instance, bool hibernate,
                             aws::ConfigLoader base) {
  const std::string id = parse_instance_id(instance);
  const Ec2 ec2 = co_await connect(std::move(profile), std::move(region), std::move(base));
  Json params = instance_params(id);
  // Sent in both cases, false included. The action also follows the flag, so that a refusal speaks
  // of hibernating or of stopping, whichever was asked.
  params["Hibernate"] = hibernate;
  Json answer = co_await ec2.call("StopInstances", std::move(params), hibernate ? actions::kHibernate : actions::kStop);
  co_return to_json(state_change_entry(child(answer, "instancesSet"), id));
}

Task<Json> reboot_ec2_instance(std::string profile, std::string region, std::string instance, aws::ConfigLoader base) {
  const std::string id = parse_instance_id(instance);
  const Ec2 ec2 = co_await connect(std::move(profile), std::move(region), std::move(base));
  Json params = instance_params(id);
  // A second reboot would restart the instance again: once it may have arrived it is not resent.
  co_await ec2.call("RebootInstances", std::move(params), actions::kReboot, {.effects = true});
  co_return Json(nullptr);
}

Task<Json> get_ec2_instance(std::string profile, std::string region, std::string instance, aws::ConfigLoader base) {
  const std::string id = parse_instance_id(instance);
  const Ec2 ec2 = co_await connect(std::move(profile), std::move(region), std::move(base));
  Json answer = co_await describe_instance(ec2, id);
  // found points into answer, so answer has to stay in this frame until instance_detail has
  // returned, across the wait for the further lookups.
  auto found = find_instance(answer, id);
  if (!found) throw UserError(kInstanceNotFound);
  const std::vector<std::string> group_ids = lookup_group_ids(*found->instance);
  const std::vector<std::string> volume_ids = instance_volume_ids(*found->instance);
  auto lookups = co_await fetch_instance_resources(ec2, id, group_ids, volume_ids);
  co_return instance_detail(id, ec2.region, *found, lookups);
}

Task<Json> get_ec2_console_output(std::string profile, std::string region, std::string instance, aws::ConfigLoader base) {
  const std::string id = parse_instance_id(instance);
  const Ec2 ec2 = co_await connect(std::move(profile), std::move(region), std::move(base));
  Json params = Json::object();
  params["InstanceId"] = id;
  // A copy, because the first request consumes its parameters and the plain ones are still needed
  // for the second.
  Json latest_params = params;
  latest_params["Latest"] = true;
  aws::Outcome latest = co_await ec2.try_call("GetConsoleOutput", std::move(latest_params), actions::kConsoleOutput);
  // The last argument records which request answered: true here, false for the buffered output
  // below.
  if (latest.ok()) co_return to_json(console_output_of(latest.value, id, true));
  if (!refuses_latest_output(latest.code)) throw UserError(*latest.failure);
  Json answer = co_await ec2.call("GetConsoleOutput", std::move(params), actions::kConsoleOutput);
  co_return to_json(console_output_of(answer, id, false));
}

Json open_ec2_ssm_session(const std::string& profile, const std::string& region, const std::string& instance,
                          const TerminalLauncher& launcher) {
  return to_json(open_ssm_session(profile, region, instance, launcher));
}

}  // namespace calderix::ec2
