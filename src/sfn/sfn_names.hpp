// The Step Functions checks made before any client is built: state-machine and execution ARNs,
// the status filter, execution names, and the dates of answers in milliseconds.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json_fwd.hpp"

namespace calderix::sfn {

// "arn:<aws…>:states:<region>:<12 digits>:<type>:<name>", at most 2048 bytes, the type one of
// those allowed (exact case), the name (which may hold colons) of letters, digits and "-./:_".
bool is_valid_sfn_arn(std::string_view text, std::initializer_list<std::string_view> types);

// The trimmed ARN, or UserError "Choose a valid state machine." / "Choose a valid execution.".
std::string check_state_machine_arn(std::string_view text);
std::string check_execution_arn(std::string_view text);

// None for "" and "ALL", else the status name itself; UserError "Choose a valid execution
// status." for anything else (case and blanks count).
std::optional<std::string> parse_execution_status(std::string_view text);

// 1 to 80 characters, none of them white space, a control character or one of <>{}[]?*"#%\^|~`$&,;:/.
bool validate_execution_name(std::string_view name);

// A date of a JSON-protocol answer (epoch seconds, possibly fractional) in whole milliseconds;
// none when absent or out of the signed 64-bit range.
std::optional<std::int64_t> epoch_millis(const Json* seconds);

}  // namespace calderix::sfn
