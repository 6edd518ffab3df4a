/*
 * Lists dashboards page by page into one sorted list, and fetches a single dashboard's body by
 * name. Both build a fresh client first and use it for their requests.
 */
#include "cloudwatch/dashboards.hpp"

#include "aws/call.hpp"
#include "cloudwatch/aws_values.hpp"
#include "cloudwatch/cloudwatch_client.hpp"
#include "cloudwatch/cloudwatch_names.hpp"
#include "cloudwatch/cloudwatch_texts.hpp"
#include "cloudwatch/name_sort.hpp"
#include "core/errors.hpp"

namespace calderix::cloudwatch {

std::optional<DashboardSummary> dashboard_summary_from_entry(const Json& entry) {
  auto name = text_at(entry, "DashboardName");
  if (!name) return std::nullopt;
  DashboardSummary summary{std::move(*name), std::nullopt, std::nullopt};
  // operator[] on a const object is undefined for a missing key, hence contains first. A time or
  // size that cannot be read stays empty and the entry is still kept.
  if (entry.contains("LastModified")) summary.last_modified_ms = time_ms(entry["LastModified"]);
  if (entry.contains("Size") && entry["Size"].is_number_integer()) summary.size = entry["Size"].get<std::int64_t>();
  return summary;
}

Task<DashboardList> list_dashboards(std::string profile, std::string region, aws::ConfigLoader base) {
  aws::ClientAndRegion built = co_await cloudwatch_client(std::move(profile), std::move(region), std::move(base));
  // Reports the region the client resolved, which is how an empty region argument comes back as a
  // real one.
  DashboardList list{built.second, {}};
  std::function<void(const Json&)> collect = [&](const Json& page) {
    for (const Json& entry : list_at(page, "DashboardEntries")) {
      if (auto summary = dashboard_summary_from_entry(entry)) list.dashboards.push_back(std::move(*summary));
    }
  };
  Json params = Json::object();
  co_await page_capped(built.first, "ListDashboards", std::move(params), std::move(collect), actions::kListDashboards);
  // Sorted only after the last page, because the order has to span all pages read.
  sort_by_folded_name(list.dashboards, [](const DashboardSummary& d) -> const std::string& { return d.name; });
  co_return list;
}

Task<Dashboard> get_dashboard(std::string profile, std::string region, std::string name, aws::ConfigLoader base) {
  // Refused before any configuration is loaded or request sent.
  if (!is_dashboard_name(name)) throw UserError(kInvalidDashboardName);
  aws::ClientAndRegion built = co_await cloudwatch_client(std::move(profile), std::move(region), std::move(base));
  // Copies the name, which is still needed for the result below.
  Json params = {{"DashboardName", name}};
  Json answer = co_await aws::call(built.first, "GetDashboard", std::move(params), actions::kGetDashboard);
  // An answer without a body becomes an empty JSON object, so the page still receives text it can
  // parse.
  co_return Dashboard{std::move(name), text_at(answer, "DashboardBody").value_or("{}")};
}

}  // namespace calderix::cloudwatch
