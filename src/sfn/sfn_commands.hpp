// The Step Functions commands of the pages: state machines, their executions page by page, one
// execution's detail and history, and starting, stopping and redriving executions. Every
// argument is checked before a client is built.
#pragma once

#include <optional>
#include <string>

#include "aws/loaders.hpp"
#include "core/runtime.hpp"
#include "sfn/sfn_records.hpp"

namespace calderix::sfn {

inline constexpr std::size_t kMaxListedMachines = 1000;
inline constexpr std::size_t kMaxHistoryPages = 10;
inline constexpr std::size_t kMaxInputBytes = 262144;
inline constexpr std::size_t kMaxCauseCharacters = 32000;
inline constexpr std::size_t kMaxPageToken = 4096;
inline constexpr const char* kStopError = "Calderix.Stopped";

struct ExecutionListRequest {
  std::string profile, region, arn, status;
  std::int32_t limit = 0;
  std::optional<std::string> next_token;
};

struct StartRequest {
  std::string profile, region, arn;
  std::optional<std::string> name;
  std::string input;
};

Task<StateMachineList> list_state_machines(std::string profile, std::string region,
                                           aws::ConfigLoader base = aws::new_config_loader());
Task<StateMachineDetail> describe_state_machine(std::string profile, std::string region, std::string arn,
                                                aws::ConfigLoader base = aws::new_config_loader());
Task<ExecutionPage> list_sfn_executions(ExecutionListRequest request, aws::ConfigLoader base = aws::new_config_loader());
Task<ExecutionDetail> describe_sfn_execution(std::string profile, std::string region, std::string arn,
                                             aws::ConfigLoader base = aws::new_config_loader());
Task<ExecutionHistory> get_sfn_execution_history(std::string profile, std::string region, std::string arn,
                                                 aws::ConfigLoader base = aws::new_config_loader());
Task<StartedExecution> start_sfn_execution(StartRequest request, aws::ConfigLoader base = aws::new_config_loader());
Task<void> stop_sfn_execution(std::string profile, std::string region, std::string arn,
                              std::optional<std::string> cause, aws::ConfigLoader base = aws::new_config_loader());
Task<void> redrive_sfn_execution(std::string profile, std::string region, std::string arn,
                                 aws::ConfigLoader base = aws::new_config_loader());

// The checks of a start, in order; throws UserError. Returns the trimmed name, if any.
std::optional<std::string> check_start(const StartRequest& request);
// The cause sent with a stop: trimmed, cut to 32,000 characters, none when nothing is left.
std::optional<std::string> stop_cause(const std::optional<std::string>& cause);
// A new random version-4 UUID, lower case, hyphenated.
std::string random_uuid_v4();

}  // namespace calderix::sfn
