// get_alb_log_insights: reads one Application Load Balancer's access logs of a window from S3 and
// answers their statistics. The request is checked, the log files of the window are listed day by
// day and chosen (newest first), up to 16 are read at once as they stream in, each through its own
// decoder and tally on the transport's blocking thread, and the tallies are merged as reads end.
// The page follows the work through "alb-log-progress" events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "alb/log_insights.hpp"
#include "alb/log_object.hpp"
#include "aws/loaders.hpp"
#include "core/clock.hpp"
#include "core/json/json_fwd.hpp"
#include "core/runtime.hpp"

namespace calderix::alb {

struct InsightsArgs {
  std::string profile;
  std::string region;
  std::string arn;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::string request_id;
};

struct AlbLogProgress {
  std::string request_id;
  std::string phase;  // "listing" or "downloading"
  std::uint64_t files_done = 0;
  std::uint64_t files_total = 0;
  std::uint64_t bytes_read = 0;
};

struct InsightsDeps {
  std::function<void(const AlbLogProgress&)> progress;  // failures to deliver are the callee's to swallow
  const Clock* clock = nullptr;                         // null: the system clock
  aws::ConfigLoader base = aws::new_config_loader();
  ObjectLimits limits;
  asio::thread_pool* pool = nullptr;  // where each object's last line is read; null: in the task
};

// Throws UserError with the page's sentence.
Task<AlbLogInsights> get_alb_log_insights(InsightsArgs args, InsightsDeps deps);

}  // namespace calderix::alb

CALDERIX_RECORD(calderix::alb::AlbLogProgress, "AlbLogProgress", false, required("requestId", &A::request_id),
                required("phase", &A::phase), required("filesDone", &A::files_done),
                required("filesTotal", &A::files_total), required("bytesRead", &A::bytes_read));
