// The sentences of the CloudWatch commands and the actions their AWS failures name.
#pragma once

#include "aws/call.hpp"

namespace calderix::cloudwatch {

extern const char kInvalidNamespace[];
extern const char kTimeRange[];
extern const char kQueryCount[];  // "{}": the largest number of queries
extern const char kInvalidQueryId[];
extern const char kInvalidExpression[];
extern const char kMissingNamespace[];
extern const char kMissingMetricName[];
extern const char kTooManyDimensions[];
extern const char kInvalidStat[];
extern const char kInvalidDashboardName[];
extern const char kInvalidAlarmName[];
extern const char kTooManyPins[];  // "{}": the most pins
extern const char kPinInterval[];
extern const char kInvalidPin[];  // "{}": the pin's label
extern const char kPinAlarmNotFound[];  // "{}": profile, then region
extern const char kNotCheckedYet[];
extern const char kTestNotificationNotShown[];  // "{}": why the desktop did not show it

namespace actions {
extern const aws::Action kListMetrics;
extern const aws::Action kGetMetricData;
extern const aws::Action kListDashboards;
extern const aws::Action kGetDashboard;
extern const aws::Action kDescribeAlarms;
extern const aws::Action kAlarmHistory;
}  // namespace actions

}  // namespace calderix::cloudwatch
