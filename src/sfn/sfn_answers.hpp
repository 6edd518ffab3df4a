// Reading the Step Functions answers into the commands' records.
#pragma once

#include "core/json/json_fwd.hpp"
#include "sfn/sfn_records.hpp"

namespace calderix::sfn {

StateMachineSummary state_machine_summary(const Json& item);
// Sorted by name with A-Z lower-cased, stable.
void sort_state_machines(std::vector<StateMachineSummary>& list);
StateMachineDetail state_machine_detail(const Json& answer);
ExecutionSummary execution_summary(const Json& item);
// `definition` is the DescribeStateMachineForExecution answer, or null when that read failed.
ExecutionDetail execution_detail(const Json& answer, const Json& definition);

}  // namespace calderix::sfn
