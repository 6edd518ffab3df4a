// Every sentence of the Step Functions commands: six error codes with sentences of their own, and
// a page token of the executions list that AWS no longer takes (kPageTokenExpired);
// a start, stop or redrive whose outcome is unknown (aws::outcome_unknown: the request may have
// been carried out) says so; every other failure gets the ECS commands' general sentences.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace calderix::sfn {

namespace actions {
extern const char kListMachines[];
extern const char kDescribeMachine[];
extern const char kListExecutions[];
extern const char kDescribeExecution[];
extern const char kReadHistory[];
extern const char kStart[];
extern const char kStop[];
extern const char kRedrive[];
}  // namespace actions

extern const char kHistoryUnreadable[];
// The answer of list_sfn_executions when AWS refuses its page token (InvalidToken): the page
// starts the list again from its first page.
extern const char kPageTokenExpired[];

std::string sfn_error_text(std::string_view action, std::exception_ptr failure);

}  // namespace calderix::sfn
