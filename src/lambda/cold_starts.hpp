// The cold starts of a Lambda function over a range: one Logs Insights query over the
// function's REPORT records, read once a second for at most 25 seconds and stopped when it runs
// longer, then binned into a series with totals.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "aws/loaders.hpp"
#include "core/clock.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "lambda/insights_services.hpp"

namespace calderix::lambda {

struct ColdStartTimers {
  std::chrono::milliseconds poll{1000};
  std::chrono::milliseconds deadline{25000};
  const Clock* clock = &system_clock();
  // The wait before each read; default: a timer of the runtime.
  std::function<Task<void>(std::chrono::milliseconds)> sleep;
};

// The query text for bins of the given width in minutes.
std::string cold_start_query(std::int64_t bin_minutes);

// {invocations, coldStarts, coldStartRate, avgInitDurationMs, maxInitDurationMs, points} of
// the result rows.
Json parse_cold_start_rows(const Json& results);

// {status, periodSeconds, invocations, coldStarts, coldStartRate, avgInitDurationMs,
//  maxInitDurationMs, recordsScanned, bytesScanned, points}
Task<Json> get_lambda_cold_starts(std::string profile, std::string region, std::string log_group,
                                  std::int64_t start_ms, std::int64_t end_ms, ColdStartTimers timers = {},
                                  InsightsConfigCache& cache = InsightsConfigCache::shared(),
                                  aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::lambda
