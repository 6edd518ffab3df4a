// The checks every ECS command makes on the cluster, service and task-definition references
// the pages send, and the sentences a failed ECS (or ECS page) AWS call becomes.
//
// Other features with no sentences of their own for an error fall back to ecs_error_text.
// Whether the profile is signed out or lacks permission is decided by AWS's error code when
// there is one; the words of the text decide only for texts without a code, and "sso" counts
// there only as a word of its own (never inside "association" or "AWSReservedSSO_...").
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "aws/aws_error.hpp"

namespace calderix::ecs {

// The trimmed reference when it is a name (1 to 255 letters, digits, "-" or "_") or an ECS ARN
// of the kind ("cluster" or "service"); throws UserError "Choose a valid ECS {kind}." otherwise.
std::string parse_ecs_name(std::string_view text, std::string_view kind);

// The trimmed reference when it is a family, "family:revision" (up to 10 digits, possibly none)
// or a task-definition ARN; throws UserError "Choose a valid task definition." otherwise.
std::string parse_task_definition_ref(std::string_view text);

// True for "arn:<aws...>:ecs:<region>:<12 digits>:<kind>/..." with a resource of at most 1,024
// bytes of letters, digits and "-./:_".
bool is_ecs_arn(std::string_view text, std::string_view kind);

// The sentence for a failure to do `action` ("list ECS clusters"), from the failure's text and,
// when AWS answered with one, its error code.
std::string ecs_error_text(std::string_view action, std::string_view error_text, std::string_view code = {});

// The sentence for an AWS client failure: its message, causes and detailed form, decided by its
// code and kind. A deployment or a registration whose outcome is unknown (aws::outcome_unknown)
// says that it may have happened.
std::string ecs_sdk_error_text(std::string_view action, const aws::AwsError& error);

// The sentence for any failure of an ECS call: an AwsError through ecs_sdk_error_text, a
// UserError as it is, anything else through ecs_error_text.
std::string ecs_failure_text(std::string_view action, std::exception_ptr failure);

}  // namespace calderix::ecs
