/*
 * Holds the sentences the CloudWatch commands show and, for each AWS operation, the phrase and
 * permission used when it fails. Sentences with "{}" serve as format strings at run time, so a
 * changed number of placeholders is not caught by the compiler and must match the arguments at the
 * place of use.
 */
#include "cloudwatch/cloudwatch_texts.hpp"

namespace calderix::cloudwatch {

// Constants at namespace scope are local to their file unless declared extern, so each one also
// needs its declaration in the header to be visible elsewhere.
const char kInvalidNamespace[] = "The namespace is not valid.";
const char kTimeRange[] = "Choose a time range within the last 15 months.";
const char kQueryCount[] = "Request between 1 and {} metrics.";
const char kInvalidQueryId[] = "A metric query id is not valid.";
const char kInvalidExpression[] = "A metric expression is too long or not valid.";
const char kMissingNamespace[] = "A metric is missing its namespace.";
const char kMissingMetricName[] = "A metric is missing its name.";
const char kTooManyDimensions[] = "A metric has too many dimensions.";
const char kInvalidStat[] = "A metric statistic is not valid.";
const char kInvalidDashboardName[] = "The dashboard name is not valid.";
const char kInvalidAlarmName[] = "The alarm name is not valid.";
const char kTooManyPins[] = "Pin at most {} metrics and alarms to widgets.";
const char kPinInterval[] = "Choose a refresh interval of 5, 15 or 30 minutes.";
const char kInvalidPin[] = "The widget pin “{}” is not valid.";
const char kPinAlarmNotFound[] = "Not found in {} · {}. It may have been deleted or renamed.";
const char kNotCheckedYet[] = "Not checked yet.";
// The sentence brings its own full stop; a reason that ends in one would show two.
const char kTestNotificationNotShown[] = "The test notification could not be shown: {}.";

namespace actions {
// The first text is a verb phrase, the second the IAM permission for the operation.
const aws::Action kListMetrics{"list CloudWatch metrics", "cloudwatch:ListMetrics"};
const aws::Action kGetMetricData{"load CloudWatch metrics", "cloudwatch:GetMetricData"};
const aws::Action kListDashboards{"list CloudWatch dashboards", "cloudwatch:ListDashboards"};
const aws::Action kGetDashboard{"read the CloudWatch dashboard", "cloudwatch:GetDashboard"};
const aws::Action kDescribeAlarms{"read CloudWatch alarms", "cloudwatch:DescribeAlarms"};
const aws::Action kAlarmHistory{"read the alarm history", "cloudwatch:DescribeAlarmHistory"};
}  // namespace actions

}  // namespace calderix::cloudwatch
