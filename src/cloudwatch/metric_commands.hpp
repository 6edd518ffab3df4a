// The metric commands: listing the metrics a profile sees in a region, and reading their
// values over a time range. Both throw UserError with the sentence for the page.
#pragma once

#include <optional>
#include <string>

#include "aws/loaders.hpp"
#include "cloudwatch/metric_queries.hpp"
#include "cloudwatch/metric_records.hpp"
#include "core/clock.hpp"
#include "core/runtime.hpp"

namespace calderix::cloudwatch {

Task<MetricList> list_metrics(std::string profile, std::string region, std::optional<std::string> ns,
                              bool include_inactive, aws::ConfigLoader base = aws::new_config_loader());

Task<MetricDataResponse> get_metric_data(MetricDataRequest request, const Clock& clock = system_clock(),
                                         aws::ConfigLoader base = aws::new_config_loader());

// Pages through GetMetricData (at most 20 requests) for the queries over [start, end] and
// gathers every page; an AWS failure throws the command's sentence.
Task<MetricDataResults> fetch_metric_data(const aws::ServiceClient& client, Json queries, std::int64_t start_ms,
                                          std::int64_t end_ms);

}  // namespace calderix::cloudwatch
