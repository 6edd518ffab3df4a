// The EC2 commands as the pages call them: each reads its arguments record and runs the
// command of ec2_commands.hpp.
#include "dispatch/module.hpp"
#include "ec2/ec2_commands.hpp"

namespace calderix::ec2 {
namespace {

using dispatch::CommandContext;

// The argument structs come first and the namespace is then closed, because the record
// declarations below stand at global scope and name the structs in full.
struct RegionArgs {
  std::string profile;
  std::string region;
};

// Shared by the commands that need nothing beyond the instance. The id travels on as the text that
// arrived.
struct InstanceArgs {
  std::string profile;
  std::string region;
  std::string instance;
};

struct StopArgs {
  std::string profile;
  std::string region;
  std::string instance;
  bool hibernate = false;
};

}  // namespace
}  // namespace calderix::ec2

CALDERIX_RECORD(calderix::ec2::RegionArgs, "RegionArgs", false,
                required("profile", &A::profile), required("region", &A::region));

CALDERIX_RECORD(calderix::ec2::InstanceArgs, "InstanceArgs", false,
                required("profile", &A::profile), required("region", &A::region), required("instance", &A::instance));

// Hibernate is listed as required here, next to the struct's own default of false.
CALDERIX_RECORD(calderix::ec2::StopArgs, "StopArgs", false,
                required("profile", &A::profile), required("region", &A::region), required("instance", &A::instance),
                required("hibernate", &A::hibernate));

namespace calderix::ec2 {
namespace {

// Apart from ssm_session, the handlers are plain functions that return the command's own task and
// leave the context unused.
Task<Json> list_instances(const RegionArgs& a, CommandContext&) { return list_ec2_instances(a.profile, a.region); }

Task<Json> instance_state(const InstanceArgs& a, CommandContext&) {
  return get_ec2_instance_state(a.profile, a.region, a.instance);
}

Task<Json> start_instance(const InstanceArgs& a, CommandContext&) {
  return start_ec2_instance(a.profile, a.region, a.instance);
}

// Stopping and hibernating share this one command; the flag tells them apart.
Task<Json> stop_instance(const StopArgs& a, CommandContext&) {
  return stop_ec2_instance(a.profile, a.region, a.instance, a.hibernate);
}

Task<Json> reboot_instance(const InstanceArgs& a, CommandContext&) {
  return reboot_ec2_instance(a.profile, a.region, a.instance);
}

Task<Json> instance_detail(const InstanceArgs& a, CommandContext&) {
  return get_ec2_instance(a.profile, a.region, a.instance);
}

Task<Json> console_output(const InstanceArgs& a, CommandContext&) {
  return get_ec2_console_output(a.profile, a.region, a.instance);
}

// This handler is a coroutine because the call's result is handed over with co_return, without a
// co_await, instead of being returned as a ready task.
Task<Json> ssm_session(const InstanceArgs& a, CommandContext&) {
  co_return open_ec2_ssm_session(a.profile, a.region, a.instance);
}

}  // namespace

// The strings are the names the pages call and differ from the handler names. Several handlers
// have the same signature, so the compiler would not notice a swap, for example between
// get_ec2_instance (instance_detail) and get_ec2_instance_state (instance_state).
void register_module(dispatch::Module& module) {
  module.add("list_ec2_instances", &list_instances);
  module.add("get_ec2_instance_state", &instance_state);
  module.add("start_ec2_instance", &start_instance);
  module.add("stop_ec2_instance", &stop_instance);
  module.add("reboot_ec2_instance", &reboot_instance);
  module.add("get_ec2_instance", &instance_detail);
  module.add("get_ec2_console_output", &console_output);
  module.add("open_ec2_ssm_session", &ssm_session);
}

}  // namespace calderix::ec2
