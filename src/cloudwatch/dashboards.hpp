// Listing a region's CloudWatch dashboards and reading one dashboard's body, passed to the
// pages as AWS stored it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "aws/loaders.hpp"
#include "core/codec/describe.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"

namespace calderix::cloudwatch {

struct DashboardSummary {
  std::string name;
  std::optional<std::int64_t> last_modified_ms;
  std::optional<std::int64_t> size;
};

struct DashboardList {
  std::string region;
  std::vector<DashboardSummary> dashboards;
};

struct Dashboard {
  std::string name;
  std::string body;
};

// One ListDashboards entry; none without a name.
std::optional<DashboardSummary> dashboard_summary_from_entry(const Json& entry);

// At most 20 pages, sorted by name case-insensitively (stable).
Task<DashboardList> list_dashboards(std::string profile, std::string region,
                                    aws::ConfigLoader base = aws::new_config_loader());

Task<Dashboard> get_dashboard(std::string profile, std::string region, std::string name,
                              aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::cloudwatch

CALDERIX_RECORD(calderix::cloudwatch::DashboardSummary, "DashboardSummary", false, required("name", &A::name),
                optional("lastModifiedMs", &A::last_modified_ms), optional("size", &A::size));
CALDERIX_RECORD(calderix::cloudwatch::DashboardList, "DashboardList", false, required("region", &A::region),
                required("dashboards", &A::dashboards));
CALDERIX_RECORD(calderix::cloudwatch::Dashboard, "Dashboard", false, required("name", &A::name),
                required("body", &A::body));
