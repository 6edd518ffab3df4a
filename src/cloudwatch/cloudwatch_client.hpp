// The CloudWatch client every CloudWatch command builds: JSON 1.0, a new client per call on the
// profile's configuration, together with the region it resolved.
#pragma once

#include <functional>
#include <string>

#include "aws/call.hpp"
#include "aws/loaders.hpp"

namespace calderix::cloudwatch {

// CloudWatch over JSON 1.0 (X-Amz-Target "GraniteServiceVersion20100801.<operation>").
const aws::ServiceInfo& cloudwatch_service();

// Throws UserError with the configuration's sentence when the profile or region is refused.
Task<aws::ClientAndRegion> cloudwatch_client(std::string profile, std::string region,
                                             aws::ConfigLoader base = aws::new_config_loader());

// The most requests one listing or query sends.
constexpr int kMaxPageRequests = 20;

// The most DescribeAlarms requests the alarm list sends: 50,000 alarms at 100 a page.
constexpr int kMaxAlarmListRequests = 500;

// Pages through a NextToken operation, at most `max_requests` requests; on_page sees each
// answer. Answers whether the last answer read still offered more. A failure throws the
// action's sentence.
Task<bool> page_capped(const aws::ServiceClient& client, std::string_view operation, Json params,
                       std::function<void(const Json& page)> on_page, aws::Action action,
                       int max_requests = kMaxPageRequests);

}  // namespace calderix::cloudwatch
