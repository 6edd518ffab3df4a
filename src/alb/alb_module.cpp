// The load-balancer access-log commands as the pages call them.
#include "alb/load_balancers.hpp"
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

namespace calderix::alb {
namespace {

Task<Json> list(const RegionArgs& a, dispatch::CommandContext&) { return list_load_balancers(a.profile, a.region); }

}  // namespace

void register_module(dispatch::Module& module) { module.add("list_load_balancers", &list); }

}  // namespace calderix::alb
