// CloudWatch metrics of Lambda functions: the rows and totals of one function over a range,
// and the 24-hour invocation and error figures of many functions. Both run their queries
// through fetch_lambda_metric_data, which pages GetMetricData (at most 20 requests).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "aws/client.hpp"
#include "aws/loaders.hpp"
#include "core/clock.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "lambda/insights_services.hpp"

namespace calderix::lambda {

// id -> (timestamp ms, value) in the order received
using MetricData = std::map<std::string, std::vector<std::pair<std::int64_t, double>>>;

inline constexpr int kMaxMetricRequests = 20;

// One GetMetricData query on AWS/Lambda for the function.
Json lambda_metric_query(std::string_view id, std::string_view metric, std::string_view stat, std::int64_t period,
                         std::string_view function_name);

// Two queries per function of one chunk (at most 250): "i<k>" Invocations and "e<k>" Errors.
Json lambda_summary_queries(const std::vector<std::string>& chunk);

// Throws UserError with the metrics sentence on a failed request.
Task<MetricData> fetch_lambda_metric_data(const aws::ServiceClient& cloudwatch, const Json& queries,
                                          std::int64_t start_ms, std::int64_t end_ms);

// One row per period from aligned_start, the eight series placed by timestamp.
Json build_lambda_metric_points(const MetricData& data, std::int64_t aligned_start, std::int64_t end_ms,
                                std::int64_t period_ms);

// 1 to 64 bytes of ASCII letters, digits, "-" and "_".
bool is_lambda_function_name(std::string_view name);

// {region, startTime, endTime, periodSeconds, points, totals}
Task<Json> get_lambda_metrics(std::string profile, std::string region, std::string function_name,
                              std::int64_t start_ms, std::int64_t end_ms, const Clock& clock = system_clock(),
                              InsightsConfigCache& cache = InsightsConfigCache::shared(),
                              aws::ConfigLoader base = aws::new_config_loader());

// {startTime, endTime, summaries}
Task<Json> get_lambda_function_summaries(std::string profile, std::string region,
                                         std::vector<std::string> function_names, const Clock& clock = system_clock(),
                                         InsightsConfigCache& cache = InsightsConfigCache::shared(),
                                         aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::lambda
