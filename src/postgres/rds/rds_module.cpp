// The RDS commands of the PostgreSQL console as the pages call them: the target list, the
// metrics of one database and its Performance Insights.
#include "dispatch/module.hpp"
#include "postgres/rds/performance_insights.hpp"
#include "postgres/rds/rds_metrics.hpp"
#include "postgres/rds/rds_targets.hpp"

namespace calderix::postgres::rds {
namespace {

struct TargetsArgs {
  std::string profile;
  std::string region;
};

}  // namespace
}  // namespace calderix::postgres::rds

CALDERIX_RECORD(calderix::postgres::rds::TargetsArgs, "RdsTargetsArgs", false, required("profile", &A::profile),
                required("region", &A::region));

namespace calderix::postgres::rds {
namespace {

using dispatch::CommandContext;

Task<RdsTargetList> targets(const TargetsArgs& a, CommandContext&) { return list_rds_targets(a.profile, a.region); }

Task<RdsMetricsTarget> describe(const RdsMetricsDescribeArgs& a, CommandContext&) { return rds_metrics_describe(a); }

Task<RdsMetricsResult> metrics(const RdsMetricsGetArgs& a, CommandContext&) { return rds_metrics_get(a.request); }

Task<PiTopSqlResult> top_sql(const PiTopSqlArgs& a, CommandContext&) { return rds_pi_top_sql(a); }

Task<PiStatementText> statement_text(const PiStatementTextArgs& a, CommandContext&) {
  return rds_pi_statement_text(a);
}

}  // namespace

void register_module(dispatch::Module& module) {
  module.add("list_rds_targets", &targets);
  module.add("rds_metrics_describe", &describe);
  module.add("rds_metrics_get", &metrics);
  module.add("rds_pi_top_sql", &top_sql);
  module.add("rds_pi_statement_text", &statement_text);
}

}  // namespace calderix::postgres::rds
