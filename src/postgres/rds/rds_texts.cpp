/*
 * Fills the profile, region or failure into sentences for the user. A failed target discovery is
 * tried against the shared AWS sentences first, then a refusal, then a transport fault, and the
 * general sentence catches whatever is left, so the caller has a text for each failure.
 */
#include "postgres/rds/rds_texts.hpp"

#include <fmt/format.h>

#include "aws/error_text.hpp"
#include "aws/failure_class.hpp"
#include "aws/fault_text.hpp"

namespace calderix::postgres::rds {

std::string no_default_region(std::string_view profile) {
  return fmt::format("AWS profile '{}' has no default region. Choose a region in the top bar, then try again.", profile);
}

std::string rds_targets_other_failure(std::string_view profile, std::string_view region) {
  return fmt::format(
      "Could not discover RDS targets for AWS profile '{}' in region '{}'. Verify the profile, region, and RDS "
      "permissions, then try again.",
      profile, region);
}

std::string rds_targets_error_text(std::string_view profile, std::string_view region, std::exception_ptr failure) {
  if (auto text = aws::common_failure_text(failure, "discover RDS targets", profile)) {
    return *text;
  }
  // The sentence names both permissions because nothing passed in here tells which of the two
  // describe calls was refused.
  if (aws::classify_failure(failure) == aws::FailureClass::Refused) {
    return fmt::format(
        "AWS profile '{}' cannot discover RDS targets in region '{}'. Grant rds:DescribeDBInstances and "
        "rds:DescribeDBClusters, then try again.",
        profile, region);
  }
  if (auto text = aws::transport_fault_text(failure, "discover RDS targets")) return *text;
  return rds_targets_other_failure(profile, region);
}

// With kLoadMetrics, for example, the shared text receives "load RDS metrics" and
// "cloudwatch:GetMetricData".
std::string rds_request_error_text(const RdsAction& action, std::exception_ptr failure) {
  return aws::error_text_of(failure, action.words, action.iam);
}

}  // namespace calderix::postgres::rds
