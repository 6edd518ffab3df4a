// The records the Step Functions commands answer with, every key written (null for an absent
// value) in the order listed. Dates are milliseconds since the Unix epoch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/codec/describe.hpp"
#include "core/json/json.hpp"

namespace calderix::sfn {

using Millis = std::optional<std::int64_t>;
using Text = std::optional<std::string>;

// One row of StateMachineList. Only created_at can be absent; it is then null and not 0, which
// would read as a date in 1970.
struct StateMachineSummary {
  std::string arn, name, type;
  Millis created_at;
};

// The default value is an empty list that counts as complete, so the code that fills it has to set
// truncated itself when it leaves machines out.
struct StateMachineList {
  std::string region;
  std::vector<StateMachineSummary> state_machines;
  bool truncated = false;
};

// The Text fields keep an absent value apart from an empty one: no description is null, an empty
// description is "". The plain strings cannot tell the two apart, and log_groups and the two flags
// start as empty and false.
struct StateMachineDetail {
  std::string arn, name, type;
  Text status;
  std::string definition, role_arn;
  Text description, revision_id;
  Millis created_at;
  Text log_level;
  std::vector<std::string> log_groups;
  bool include_execution_data = false;
  bool tracing = false;
};

// stopped_at stays empty while an execution is still running. redrive_count is a plain number, so
// a count that was never filled in reads as 0.
struct ExecutionSummary {
  std::string arn, name, status;
  Millis started_at, stopped_at;
  std::int32_t redrive_count = 0;
  Text map_run_arn, version_arn, alias_arn;
};

// Has a token where the state-machine list has a truncated flag: a caller passes next_token back
// to get the following page, and null means there is none.
struct ExecutionPage {
  std::vector<ExecutionSummary> executions;
  Text next_token;
};

// name is optional here but a plain string in ExecutionSummary, so code that builds a summary from
// a detail has to decide what an absent name becomes.
struct ExecutionDetail {
  std::string arn, state_machine_arn;
  Text name;
  std::string status;
  Millis started_at, stopped_at;
  Text input, output;
  // Separate from the texts, since a shortened text looks like any other; both stay false when
  // input or output is absent.
  bool input_truncated = false, output_truncated = false;
  Text error, cause, trace_header, map_run_arn, version_arn, alias_arn;
  std::int32_t redrive_count = 0;
  Text redrive_status, redrive_status_reason;
  Millis redrive_date;
  Text definition;
};

// The events stay free-form Json, so their keys are not fixed by a record as those of the other
// answers are.
struct ExecutionHistory {
  std::vector<Json> events;
  bool truncated = false;
};

struct StartedExecution {
  std::string arn;
  Millis started_at;
};

}  // namespace calderix::sfn

// Each key is tied to its member by pointer, so renaming created_at in C++ leaves "createdAt" as
// it is, while editing the string changes what the pages receive. In this and the records below,
// optional() goes with std::optional members and required() with plain ones.
CALDERIX_RECORD(calderix::sfn::StateMachineSummary, "StateMachineSummary", false, required("arn", &A::arn),
                required("name", &A::name), required("type", &A::type), optional("createdAt", &A::created_at));
CALDERIX_RECORD(calderix::sfn::StateMachineList, "StateMachineList", false, required("region", &A::region),
                required("stateMachines", &A::state_machines), required("truncated", &A::truncated));
// A field added to the struct must be added here too, or it never reaches the answer; its position
// here is its position in the output.
CALDERIX_RECORD(calderix::sfn::StateMachineDetail, "StateMachineDetail", false, required("arn", &A::arn),
                required("name", &A::name), required("type", &A::type), optional("status", &A::status),
                required("definition", &A::definition), required("roleArn", &A::role_arn),
                optional("description", &A::description), optional("revisionId", &A::revision_id),
                optional("createdAt", &A::created_at), optional("logLevel", &A::log_level),
                required("logGroups", &A::log_groups), required("includeExecutionData", &A::include_execution_data),
                required("tracing", &A::tracing));
CALDERIX_RECORD(calderix::sfn::ExecutionSummary, "ExecutionSummary", false, required("arn", &A::arn),
                required("name", &A::name), required("status", &A::status), optional("startedAt", &A::started_at),
                optional("stoppedAt", &A::stopped_at), required("redriveCount", &A::redrive_count),
                optional("mapRunArn", &A::map_run_arn), optional("versionArn", &A::version_arn),
                optional("aliasArn", &A::alias_arn));
CALDERIX_RECORD(calderix::sfn::ExecutionPage, "ExecutionPage", false, required("executions", &A::executions),
                optional("nextToken", &A::next_token));
CALDERIX_RECORD(calderix::sfn::ExecutionDetail, "ExecutionDetail", false, required("arn", &A::arn),
                required("stateMachineArn", &A::state_machine_arn), optional("name", &A::name),
                required("status", &A::status), optional("startedAt", &A::started_at),
                optional("stoppedAt", &A::stopped_at), optional("input", &A::input), optional("output", &A::output),
                required("inputTruncated", &A::input_truncated), required("outputTruncated", &A::output_truncated),
                optional("error", &A::error), optional("cause", &A::cause), optional("traceHeader", &A::trace_header),
                optional("mapRunArn", &A::map_run_arn), optional("versionArn", &A::version_arn),
                optional("aliasArn", &A::alias_arn), required("redriveCount", &A::redrive_count),
                optional("redriveStatus", &A::redrive_status),
                optional("redriveStatusReason", &A::redrive_status_reason),
                optional("redriveDate", &A::redrive_date), optional("definition", &A::definition));
CALDERIX_RECORD(calderix::sfn::ExecutionHistory, "ExecutionHistory", false, required("events", &A::events),
                required("truncated", &A::truncated));
CALDERIX_RECORD(calderix::sfn::StartedExecution, "StartedExecution", false, required("arn", &A::arn),
                optional("startedAt", &A::started_at));
