#include "ec2/ec2_commands.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include "aws/aws_error.hpp"
#include "aws/client.hpp"
#include "dispatch/command_registry.hpp"
#include "ec2/ec2_console.hpp"
#include "ec2/ec2_detail.hpp"
#include "ec2/ec2_error_text.hpp"
#include "ec2/ec2_fields.hpp"
#include "ec2/ec2_instance.hpp"
#include "ec2/ec2_state.hpp"
#include "core/errors.hpp"

namespace calderix::ec2 {

namespace {

// One EC2 call whose failure becomes the user's sentence for the action.
Task<Json> call_ec2(const aws::ServiceClient& client, std::string_view operation, Json params, std::string_view action,
                    std::string_view iam_action) {
  std::exception_ptr failure;
  try {
    co_return co_await client.call(operation, std::move(params));
  } catch (...) {
    failure = std::current_exception();
  }
  throw UserError(ec2_error_text(action, iam_action, failure));
}

Json one_id(const std::string& id) {
  Json list = Json::array();
  list.push_back(id);
  return list;
}

// A lookup of the instance detail: its answer list (or entry), or its sentence; never throws.
Task<LookupOutcome> lookup(const aws::ServiceClient& client, std::string operation, Json params, std::string answer_key,
                           bool first_only, std::string action, std::string iam_action) {
  LookupOutcome out;
  std::exception_ptr failure;
  try {
    Json answer = co_await client.call(operation, std::move(params));
    auto list = items(answer, answer_key);
    if (first_only) {
      out.value = list.empty() ? Json(nullptr) : *list.front();
    } else {
      out.value = Json::array();
      for (const Json* e : list) out.value.push_back(*e);
    }
    co_return out;
  } catch (...) {
    failure = std::current_exception();
  }
  out.value = nullptr;
  out.failure = ec2_error_text(action, iam_action, failure);
  co_return out;
}

Task<LookupOutcome> empty_list() { co_return LookupOutcome{Json::array(), std::nullopt}; }

Json id_list(const std::vector<std::string>& ids) {
  Json a = Json::array();
  for (const auto& id : ids) a.push_back(id);
  return a;
}

}  // namespace

// The three further lookups of the instance detail, run at once.
Task<Ec2InstanceLookups> fetch_instance_resources(const aws::ServiceClient& client, const std::string& id,
                                                  const std::vector<std::string>& group_ids,
                                                  const std::vector<std::string>& volume_ids) {
  using namespace asio::experimental::awaitable_operators;
  Json group_params = Json::object();
  group_params["GroupId"] = id_list(group_ids);
  Json volume_params = Json::object();
  volume_params["VolumeId"] = id_list(volume_ids);
  Json status_params = Json::object();
  status_params["InstanceId"] = one_id(id);
  status_params["IncludeAllInstances"] = true;
  auto groups = group_ids.empty() ? empty_list()
                                  : lookup(client, "DescribeSecurityGroups", std::move(group_params), "securityGroupInfo", false,
                                           "read security groups", "ec2:DescribeSecurityGroups");
  auto volumes = volume_ids.empty() ? empty_list()
                                    : lookup(client, "DescribeVolumes", std::move(volume_params), "volumeSet", false,
                                             "read EBS volumes", "ec2:DescribeVolumes");
  auto status = lookup(client, "DescribeInstanceStatus", std::move(status_params), "instanceStatusSet", true,
                       "read instance status checks", "ec2:DescribeInstanceStatus");
  auto outcomes = co_await (std::move(groups) && std::move(volumes) && std::move(status));
  co_return Ec2InstanceLookups{std::move(std::get<0>(outcomes)), std::move(std::get<1>(outcomes)), std::move(std::get<2>(outcomes))};
}

Task<Json> list_ec2_instances(std::string profile, std::string region, aws::ConfigLoader base) {
  const aws::ClientAndRegion access = co_await aws::ec2_client(std::move(profile), std::move(region), std::move(base));
  const aws::ServiceClient& client = access.first;
  const std::string& resolved = access.second;
  InstanceGatherer gatherer;
  while (true) {
    Json params = Json::object();
    params["MaxResults"] = 1000;
    if (gatherer.next_token()) params["NextToken"] = *gatherer.next_token();
    Json page = co_await call_ec2(client, "DescribeInstances", std::move(params), "list EC2 instances", "ec2:DescribeInstances");
    if (!gatherer.add_page(page)) break;
  }
  co_return to_json(gatherer.finish(resolved));
}

Task<Json> get_ec2_instance_state(std::string profile, std::string region, std::string instance, aws::ConfigLoader base) {
  const std::string id = parse_instance_id(instance);
  const aws::ClientAndRegion access = co_await aws::ec2_client(std::move(profile), std::move(region), std::move(base));
  const aws::ServiceClient& client = access.first;
  Json params = Json::object();
  params["InstanceId"] = one_id(id);
  Json answer = co_await call_ec2(client, "DescribeInstances", std::move(params), "describe the EC2 instance",
                                  "ec2:DescribeInstances");
  auto found = find_instance(answer, id);
  if (!found) throw UserError(kInstanceNotFound);
  co_return to_json(*instance_row(*found->instance));
}

Task<Json> start_ec2_instance(std::string profile, std::string region, std::string instance, aws::ConfigLoader base) {
  const std::string id = parse_instance_id(instance);
  const aws::ClientAndRegion access = co_await aws::ec2_client(std::move(profile), std::move(region), std::move(base));
  const aws::ServiceClient& client = access.first;
  Json params = Json::object();
  params["InstanceId"] = one_id(id);
  Json answer = co_await call_ec2(client, "StartInstances", std::move(params), "start the instance",
                                  "ec2:StartInstances");
  co_return to_json(state_change_entry(child(answer, "instancesSet"), id));
}

Task<Json> stop_ec2_instance(std::string profile, std::string region, std::string instance, bool hibernate,
                             aws::ConfigLoader base) {
  const std::string id = parse_instance_id(instance);
  const char* action = hibernate ? "hibernate the instance" : "stop the instance";
  const aws::ClientAndRegion access = co_await aws::ec2_client(std::move(profile), std::move(region), std::move(base));
  const aws::ServiceClient& client = access.first;
  Json params = Json::object();
  params["InstanceId"] = one_id(id);
  params["Hibernate"] = hibernate;
  Json answer = co_await call_ec2(client, "StopInstances", std::move(params), action,
                                  "ec2:StopInstances");
  co_return to_json(state_change_entry(child(answer, "instancesSet"), id));
}

Task<Json> reboot_ec2_instance(std::string profile, std::string region, std::string instance, aws::ConfigLoader base) {
  const std::string id = parse_instance_id(instance);
  const aws::ClientAndRegion access = co_await aws::ec2_client(std::move(profile), std::move(region), std::move(base));
  const aws::ServiceClient& client = access.first;
  Json params = Json::object();
  params["InstanceId"] = one_id(id);
  co_await call_ec2(client, "RebootInstances", std::move(params), "reboot the instance", "ec2:RebootInstances");
  co_return Json(nullptr);
}

Task<Json> get_ec2_instance(std::string profile, std::string region, std::string instance, aws::ConfigLoader base) {
  const std::string id = parse_instance_id(instance);
  const aws::ClientAndRegion access = co_await aws::ec2_client(std::move(profile), std::move(region), std::move(base));
  const aws::ServiceClient& client = access.first;
  const std::string& resolved = access.second;
  Json params = Json::object();
  params["InstanceId"] = one_id(id);
  Json answer = co_await call_ec2(client, "DescribeInstances", std::move(params), "describe the EC2 instance",
                                  "ec2:DescribeInstances");
  auto found = find_instance(answer, id);
  if (!found) throw UserError(kInstanceNotFound);
  auto lookups = co_await fetch_instance_resources(client, id, lookup_group_ids(*found->instance),
                                                   instance_volume_ids(*found->instance));
  co_return instance_detail(id, resolved, *found, lookups);
}

Task<Json> get_ec2_console_output(std::string profile, std::string region, std::string instance, aws::ConfigLoader base) {
  const std::string id = parse_instance_id(instance);
  const aws::ClientAndRegion access = co_await aws::ec2_client(std::move(profile), std::move(region), std::move(base));
  const aws::ServiceClient& client = access.first;
  constexpr std::string_view action = "read the console output";
  constexpr std::string_view iam = "ec2:GetConsoleOutput";
  std::exception_ptr first_failure;
  try {
    Json params = Json::object();
    params["InstanceId"] = id;
    params["Latest"] = true;
    Json answer = co_await client.call("GetConsoleOutput", std::move(params));
    co_return to_json(console_output_of(answer, id, true));
  } catch (...) {
    first_failure = std::current_exception();
  }
  // EC2 refuses the latest output on some instance types: ask once more for the buffered one.
  bool fall_back = false;
  try {
    std::rethrow_exception(first_failure);
  } catch (const aws::AwsError& e) {
    fall_back = e.kind() == aws::AwsErrorKind::Service &&
                (e.code() == "UnsupportedOperation" || e.code().starts_with("InvalidParameter"));
  } catch (...) {
  }
  if (!fall_back) throw UserError(ec2_error_text(action, iam, first_failure));
  Json params = Json::object();
  params["InstanceId"] = id;
  Json answer = co_await call_ec2(client, "GetConsoleOutput", std::move(params), action, iam);
  co_return to_json(console_output_of(answer, id, false));
}

Json open_ec2_ssm_session(const std::string& profile, const std::string& region, const std::string& instance,
                          const TerminalLauncher& launcher) {
  return to_json(open_ssm_session(profile, region, instance, launcher));
}

namespace {

// Commands that take a profile, a region and one instance id, in that order.
template <class Fn>
void register_instance_command(CommandRegistry& registry, std::string_view name, Fn fn) {
  registry.register_async(name, [fn](CommandContext& ctx) -> Task<Json> {
    auto profile = ctx.arg<std::string>("profile");
    auto region = ctx.arg<std::string>("region");
    auto instance = ctx.arg<std::string>("instance");
    co_return co_await fn(std::move(profile), std::move(region), std::move(instance));
  });
}

}  // namespace

void register_ec2_commands(CommandRegistry& registry) {
  registry.register_async("list_ec2_instances", [](CommandContext& ctx) -> Task<Json> {
    auto profile = ctx.arg<std::string>("profile");
    auto region = ctx.arg<std::string>("region");
    co_return co_await list_ec2_instances(std::move(profile), std::move(region));
  });
  register_instance_command(registry, "get_ec2_instance_state", [](std::string p, std::string r, std::string i) {
    return get_ec2_instance_state(std::move(p), std::move(r), std::move(i));
  });
  register_instance_command(registry, "start_ec2_instance", [](std::string p, std::string r, std::string i) {
    return start_ec2_instance(std::move(p), std::move(r), std::move(i));
  });
  registry.register_async("stop_ec2_instance", [](CommandContext& ctx) -> Task<Json> {
    auto profile = ctx.arg<std::string>("profile");
    auto region = ctx.arg<std::string>("region");
    auto instance = ctx.arg<std::string>("instance");
    auto hibernate = ctx.arg<bool>("hibernate");
    co_return co_await stop_ec2_instance(std::move(profile), std::move(region), std::move(instance), hibernate);
  });
  register_instance_command(registry, "reboot_ec2_instance", [](std::string p, std::string r, std::string i) {
    return reboot_ec2_instance(std::move(p), std::move(r), std::move(i));
  });
  register_instance_command(registry, "get_ec2_instance", [](std::string p, std::string r, std::string i) {
    return get_ec2_instance(std::move(p), std::move(r), std::move(i));
  });
  register_instance_command(registry, "get_ec2_console_output", [](std::string p, std::string r, std::string i) {
    return get_ec2_console_output(std::move(p), std::move(r), std::move(i));
  });
  registry.register_async("open_ec2_ssm_session", [](CommandContext& ctx) -> Task<Json> {
    auto profile = ctx.arg<std::string>("profile");
    auto region = ctx.arg<std::string>("region");
    auto instance = ctx.arg<std::string>("instance");
    co_return open_ec2_ssm_session(profile, region, instance);
  });
}

}  // namespace calderix::ec2
