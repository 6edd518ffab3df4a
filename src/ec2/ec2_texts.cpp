/*
 * Holds the wording for EC2 failures and the action descriptions that complete it. ec2_code_text
 * looks a code up in the table and passes along an Action built from the caller's two texts, for
 * the {action} and {iam} places in the sentences. A new code needs only a new table row.
 */
#include "ec2/ec2_texts.hpp"

#include "aws/error_text.hpp"

namespace calderix::ec2 {

const char kInvalidInstanceId[] = "Choose a valid EC2 instance ID.";
const char kInstanceNotFound[] = "The instance was not found in this region. Refresh the instance list.";

namespace {
// The prefix row serves a family of codes, such as InvalidInstanceID.NotFound and
// InvalidInstanceID.Malformed, while the exact rows name one code each.
const aws::CodeText kCodes[] = {
    aws::prefix("InvalidInstanceID", kInstanceNotFound),
    aws::exact("VcpuLimitExceeded",
               "Starting it would exceed this account's vCPU quota for the instance family. Request a quota increase."),
    aws::exact("UnsupportedOperation", "EC2 does not support this request for the instance ({action})."),
    aws::exact("UnauthorizedOperation", "This AWS profile lacks permission to {action}. Grant {iam}."),
    aws::exact("IncorrectInstanceState",
               "EC2 cannot {action} in its current state: it may still be starting or stopping. Wait for it to "
               "settle, then try again."),
    aws::exact("InsufficientInstanceCapacity",
               "AWS has no spare capacity for this instance type in its Availability Zone right now. Try again later."),
    aws::exact("UnsupportedHibernationConfiguration",
               "This instance was not launched with hibernation enabled. Stop it instead."),
};
}  // namespace

aws::CodeTable ec2_codes() { return kCodes; }

std::optional<std::string> ec2_code_text(std::string_view action, std::string_view iam_action, std::string_view code) {
  return aws::code_text(kCodes, code, aws::Action{action, iam_action});
}

namespace actions {
// The first text is a lower-case verb phrase because it lands in the middle of a sentence: "EC2
// cannot stop the instance in its current state".
const aws::Action kListInstances{"list EC2 instances", "ec2:DescribeInstances"};
const aws::Action kDescribeInstance{"describe the EC2 instance", "ec2:DescribeInstances"};
const aws::Action kStart{"start the instance", "ec2:StartInstances"};
const aws::Action kStop{"stop the instance", "ec2:StopInstances"};
// Hibernating needs the same permission as stopping, because EC2 hibernates through StopInstances.
const aws::Action kHibernate{"hibernate the instance", "ec2:StopInstances"};
// Reboot alone carries a third text, which warns against repeating a request that may already have
// taken effect.
const aws::Action kReboot{"reboot the instance", "ec2:RebootInstances",
                          "The instance may be rebooting; check its state before rebooting it again."};
const aws::Action kConsoleOutput{"read the console output", "ec2:GetConsoleOutput"};
const aws::Action kSecurityGroups{"read security groups", "ec2:DescribeSecurityGroups"};
const aws::Action kVolumes{"read EBS volumes", "ec2:DescribeVolumes"};
const aws::Action kStatusChecks{"read instance status checks", "ec2:DescribeInstanceStatus"};
}  // namespace actions

}  // namespace calderix::ec2
