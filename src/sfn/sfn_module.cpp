// The Step Functions commands as the pages call them: each reads its arguments record and runs
// the command of sfn_commands.hpp.
#include "dispatch/module.hpp"
#include "sfn/sfn_commands.hpp"

namespace calderix::sfn {
namespace {

using dispatch::CommandContext;

struct RegionArgs {
  std::string profile;
  std::string region;
};

struct ArnArgs {
  std::string profile;
  std::string region;
  std::string arn;
};

struct StopArgs {
  std::string profile;
  std::string region;
  std::string arn;
  std::optional<std::string> cause;
};

}  // namespace
}  // namespace calderix::sfn

CALDERIX_RECORD(calderix::sfn::RegionArgs, "SfnRegionArgs", false, required("profile", &A::profile),
                required("region", &A::region));
CALDERIX_RECORD(calderix::sfn::ArnArgs, "SfnArnArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("arn", &A::arn));
CALDERIX_RECORD(calderix::sfn::StopArgs, "SfnStopArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("arn", &A::arn), optional("cause", &A::cause));
CALDERIX_RECORD(calderix::sfn::ExecutionListRequest, "SfnExecutionListArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("arn", &A::arn), required("status", &A::status),
                required("limit", &A::limit), optional("nextToken", &A::next_token));
CALDERIX_RECORD(calderix::sfn::StartRequest, "SfnStartArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("arn", &A::arn), optional("name", &A::name),
                required("input", &A::input));

namespace calderix::sfn {
namespace {

Task<StateMachineList> machines(const RegionArgs& a, CommandContext&) { return list_state_machines(a.profile, a.region); }

Task<StateMachineDetail> machine(const ArnArgs& a, CommandContext&) {
  return describe_state_machine(a.profile, a.region, a.arn);
}

Task<ExecutionPage> executions(const ExecutionListRequest& a, CommandContext&) { return list_sfn_executions(a); }

Task<ExecutionDetail> execution(const ArnArgs& a, CommandContext&) {
  return describe_sfn_execution(a.profile, a.region, a.arn);
}

Task<ExecutionHistory> history(const ArnArgs& a, CommandContext&) {
  return get_sfn_execution_history(a.profile, a.region, a.arn);
}

Task<StartedExecution> start(const StartRequest& a, CommandContext&) { return start_sfn_execution(a); }

Task<void> stop(const StopArgs& a, CommandContext&) { return stop_sfn_execution(a.profile, a.region, a.arn, a.cause); }

Task<void> redrive(const ArnArgs& a, CommandContext&) { return redrive_sfn_execution(a.profile, a.region, a.arn); }

}  // namespace

void register_module(dispatch::Module& module) {
  module.add("list_state_machines", &machines);
  module.add("describe_state_machine", &machine);
  module.add("list_sfn_executions", &executions);
  module.add("describe_sfn_execution", &execution);
  module.add("get_sfn_execution_history", &history);
  module.add("start_sfn_execution", &start);
  module.add("stop_sfn_execution", &stop);
  module.add("redrive_sfn_execution", &redrive);
}

}  // namespace calderix::sfn
