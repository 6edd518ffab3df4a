#include "activity/activity_commands.hpp"

#include "activity/activity_log.hpp"

namespace calderix {

namespace {

using Text = std::string;

Json log_activity_entry(CommandContext& ctx) {
  auto connection_id = ctx.arg<Text>("connectionId");
  auto provider = ctx.arg<Text>("provider");
  auto bucket_name = ctx.arg<Text>("bucketName");
  auto action_type = ctx.arg<Text>("actionType");
  auto before = ctx.optional_arg<Text>("objectPathBefore");
  auto after = ctx.optional_arg<Text>("objectPathAfter");
  auto status = ctx.arg<Text>("status");
  auto error = ctx.optional_arg<Text>("errorMessage");
  auto size = ctx.optional_arg<std::int64_t>("fileSize");
  auto enabled = ctx.arg<bool>("enableActivityLog");
  return record_activity_log_entry(std::move(connection_id), std::move(provider), std::move(bucket_name),
                                   std::move(action_type), std::move(before), std::move(after), std::move(status),
                                   std::move(error), size, enabled);
}

Json query_activity_log(CommandContext& ctx) {
  auto filters = ctx.arg<ActivityLogFilters>("filters");
  auto limit = ctx.optional_arg<std::int64_t>("limit");
  auto offset = ctx.optional_arg<std::int64_t>("offset");
  Json rows = Json::array();
  for (const auto& e : activity_log().query(filters, limit, offset)) rows.push_back(to_json(e));
  return rows;
}

Json export_activity_log(CommandContext& ctx) {
  auto format = ctx.arg<Text>("format");
  auto filters = ctx.optional_arg<ActivityLogFilters>("filters").value_or(ActivityLogFilters{});
  auto rows = activity_log().query(filters, std::nullopt, std::nullopt);
  if (format == "csv") return export_activity_csv(rows);
  if (format == "json") return export_activity_json(rows);
  throw UserError("Unsupported format");
}

Json clear_activity_log(CommandContext& ctx) {
  auto connection_id = ctx.optional_arg<Text>("connectionId");
  auto before = ctx.optional_arg<Text>("beforeDate");
  activity_log().clear(connection_id, before);
  return true;
}

}  // namespace

void register_activity_commands(CommandRegistry& registry) {
  registry.register_sync("log_activity_entry", log_activity_entry);
  registry.register_sync("query_activity_log", query_activity_log);
  registry.register_sync("export_activity_log", export_activity_log);
  registry.register_sync("clear_activity_log", clear_activity_log);
}

}  // namespace calderix
