// The sentences of the RDS targets, RDS metrics and Performance Insights commands, in one place.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace calderix::postgres::rds {

namespace texts {
inline constexpr const char* kSelectProfile = "Select an AWS profile before discovering RDS targets.";
inline constexpr const char* kInvalidIdentifier = "The database identifier is not valid.";
inline constexpr const char* kInvalidKind = "The database kind is not valid.";
inline constexpr const char* kClusterNotFound = "The cluster was not found. Refresh the RDS targets and try again.";
inline constexpr const char* kNoMetric = "Choose at least one metric.";
inline constexpr const char* kTooManyMetrics = "Choose {} metrics or fewer.";
inline constexpr const char* kUnsupportedMetric = "One of the requested metrics is not supported.";
inline constexpr const char* kInvalidResourceId = "The Performance Insights resource ID is not valid.";
inline constexpr const char* kInvalidGroup = "Choose statements or statement digests.";
inline constexpr const char* kInvalidStatementId = "The statement ID is not valid.";
inline constexpr const char* kChooseTimes = "Choose a start and end time.";
inline constexpr const char* kStartBeforeEnd = "The start time must be before the end time.";
inline constexpr const char* kEndInFuture = "The end time cannot be in the future.";
inline constexpr const char* kRangeTooLong = "Choose a time range of 14 days or less.";
inline constexpr const char* kRangeTooOld = "Choose a range within the last 14 days.";
inline constexpr const char* kCannotBuildRequest = "Could not build the request.";
}  // namespace texts

// What a request was doing, for the shared AWS error sentences ("lacks permission to {words}").
struct RdsAction {
  std::string_view words;
  std::string_view iam;
};

namespace actions {
inline constexpr RdsAction kDescribeCluster{"describe the cluster", "rds:DescribeDBClusters"};
inline constexpr RdsAction kDescribeClusterInstances{"describe the cluster instances", "rds:DescribeDBInstances"};
inline constexpr RdsAction kDescribeDatabase{"describe the database", "rds:DescribeDBInstances"};
inline constexpr RdsAction kLoadMetrics{"load RDS metrics", "cloudwatch:GetMetricData"};
inline constexpr RdsAction kPiLoad{"load Performance Insights", "pi:GetResourceMetrics"};
inline constexpr RdsAction kPiWaits{"load Performance Insights wait events", "pi:DescribeDimensionKeys"};
inline constexpr RdsAction kPiTopSql{"load Performance Insights top SQL", "pi:DescribeDimensionKeys"};
inline constexpr RdsAction kPiStatementText{"load the statement text", "pi:GetDimensionKeyDetails"};
}  // namespace actions

// "AWS profile '{}' has no default region. …"
std::string no_default_region(std::string_view profile);

// The sentence for a failed DescribeDBInstances or DescribeDBClusters call of the target list.
// Decided by AWS's error code where AWS sent one (a refusal whose message names an SSO role is
// still a refusal): signed out, refused, or anything else.
std::string rds_targets_error_text(std::string_view profile, std::string_view region, std::exception_ptr failure);

// The third sentence of rds_targets_error_text, also used for a region that cannot name an endpoint.
std::string rds_targets_other_failure(std::string_view profile, std::string_view region);

// The shared AWS sentence for a failed request of the metrics and Performance Insights commands.
std::string rds_request_error_text(const RdsAction& action, std::exception_ptr failure);

}  // namespace calderix::postgres::rds
