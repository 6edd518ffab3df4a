// The load-balancer access-log commands as the pages call them.
#include "alb/load_balancers.hpp"
#include "alb/log_insights_command.hpp"
#include "core/codec/codec.hpp"
#include "core/codec/describe.hpp"
#include "dispatch/module.hpp"

namespace calderix::alb {
namespace {

struct RegionArgs {
  std::string profile;
  std::string region;
};

}  // namespace
}  // namespace calderix::alb

CALDERIX_RECORD(calderix::alb::RegionArgs, "AlbRegionArgs", false, required("profile", &A::profile),
                required("region", &A::region));
CALDERIX_RECORD(calderix::alb::InsightsArgs, "AlbInsightsArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("arn", &A::arn), required("startMs", &A::start_ms),
                required("endMs", &A::end_ms), required("requestId", &A::request_id));

namespace calderix::alb {
namespace {

Task<Json> list(const RegionArgs& a, dispatch::CommandContext&) { return list_load_balancers(a.profile, a.region); }

Task<AlbLogInsights> insights(const InsightsArgs& a, dispatch::CommandContext& context) {
  Shell& shell = context.shell();
  InsightsDeps deps;
  deps.pool = &context.runtime().blocking_pool();
  deps.progress = [&shell](const AlbLogProgress& p) {
    try {
      shell.emit("alb-log-progress", codec::write(p));
    } catch (...) {
      // A progress event that cannot be sent changes nothing.
    }
  };
  return get_alb_log_insights(a, std::move(deps));
}

}  // namespace

void register_module(dispatch::Module& module) {
  module.add("list_load_balancers", &list);
  module.add("get_alb_log_insights", &insights);
}

}  // namespace calderix::alb
