/*
 * Checks which sentence ec2_code_text gives for an EC2 error code, and that the action and the IAM
 * permission are worked into the sentences that use them. A code without a sentence of its own
 * gives nullopt, so the caller has to find other words.
 */
#include <gtest/gtest.h>

#include "ec2/ec2_texts.hpp"

namespace ec2_texts_test {

using namespace calderix;
using namespace calderix::ec2;

TEST(Ec2ErrorText, CodeSentences) {
  struct Case {
    // Rows with "x" and "y" expect sentences free of both, which shows that those codes ignore the
    // action and the permission.
    std::string code, action, iam;
    std::optional<std::string> text;
  };
  for (const auto& c : std::vector<Case>{
           {"InvalidInstanceID.NotFound", "start the instance", "ec2:StartInstances",
            "The instance was not found in this region. Refresh the instance list."},
           {"InvalidInstanceID.Malformed", "x", "y", "The instance was not found in this region. Refresh the instance list."},
           // A sign-in: the shared sentence names the profile, which no code table knows.
           {"AuthFailure", "x", "y", std::nullopt},
           {"VcpuLimitExceeded", "x", "y",
            "Starting it would exceed this account's vCPU quota for the instance family. Request a quota increase."},
           {"UnsupportedOperation", "read the console output", "y",
            "EC2 does not support this request for the instance (read the console output)."},
           {"UnauthorizedOperation", "read EBS volumes", "ec2:DescribeVolumes",
            "This AWS profile lacks permission to read EBS volumes. Grant ec2:DescribeVolumes."},
           {"IncorrectInstanceState", "hibernate the instance", "ec2:StopInstances",
            "EC2 cannot hibernate the instance in its current state: it may still be starting or stopping. Wait for it to settle, then try again."},
           {"InsufficientInstanceCapacity", "x", "y",
            "AWS has no spare capacity for this instance type in its Availability Zone right now. Try again later."},
           {"UnsupportedHibernationConfiguration", "x", "y",
            "This instance was not launched with hibernation enabled. Stop it instead."},
           {"authfailure", "x", "y", std::nullopt},
           {"AccessDenied", "x", "y", std::nullopt}}) {
    // One assertion serves the whole table, so the code is printed to tell which row failed.
    EXPECT_EQ(ec2_code_text(c.action, c.iam, c.code), c.text) << c.code;
  }
}

}  // namespace ec2_texts_test
