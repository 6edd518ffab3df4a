/*
 * Thin handlers that pass page arguments to the activity log and let its UserErrors reach the
 * caller.
 */
#include "activity/activity_commands.hpp"

#include "activity/activity_log.hpp"
#include "core/errors.hpp"

namespace calderix::activity {

// Returns only once the entry is written; a refused or failed write throws UserError instead of
// answering false.
bool log_activity_entry(const LogEntryArgs& a, dispatch::CommandContext&) {
  return save_activity_log_entry(a.connection_id, a.provider, a.bucket_name, a.action_type, a.object_path_before,
                                   a.object_path_after, a.status, a.error_message, a.file_size,
                                   a.enable_activity_log);
}

std::vector<ActivityLogEntry> query_activity_log(const QueryArgs& a, dispatch::CommandContext&) {
  return activity_log().query(a.filters, a.limit, a.offset);
}

std::string export_activity_log(const ExportArgs& a, dispatch::CommandContext&) {
  // No filters means every row. The format is checked only after this read, so a database error is
  // reported before an unsupported format.
  auto rows = activity_log().query(a.filters.value_or(ActivityLogFilters{}), std::nullopt, std::nullopt);
  if (a.format == "csv") return export_activity_csv(rows);
  if (a.format == "json") return export_activity_json(rows);
  throw UserError("Unsupported format");
}

bool clear_activity_log(const ClearArgs& a, dispatch::CommandContext&) {
  activity_log().clear(a.connection_id, a.before_date);
  return true;
}

}  // namespace calderix::activity
