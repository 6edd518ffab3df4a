// Every sentence of the EC2 commands: the code table that turns EC2's error codes into
// sentences, the actions the commands name when a call fails, and the commands' own refusals.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "aws/call.hpp"

namespace calderix::ec2 {

extern const char kInvalidInstanceId[];
extern const char kInstanceNotFound[];

// EC2's error codes with sentences of their own; other codes fall back to the shared AWS texts.
aws::CodeTable ec2_codes();

// The EC2 sentence for an error code, or none when the code has no EC2 text of its own.
std::optional<std::string> ec2_code_text(std::string_view action, std::string_view iam_action, std::string_view code);

// What each EC2 call does, in the user's words, with its IAM action.
namespace actions {
extern const aws::Action kListInstances, kDescribeInstance, kStart, kStop, kHibernate, kReboot, kConsoleOutput,
    kSecurityGroups, kVolumes, kStatusChecks;
}

}  // namespace calderix::ec2
