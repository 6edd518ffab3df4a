// The four activity-log commands of the pages: their argument records and their functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "activity/activity_entry.hpp"
#include "core/codec/describe.hpp"

namespace calderix::dispatch {
class CommandContext;
}

namespace calderix::activity {

// One action to record. An empty connection_id makes the command answer false without saving; an
// absent optional is stored as NULL, which stays distinct from an empty text.
struct LogEntryArgs {
  std::string connection_id;
  std::string provider;
  std::string bucket_name;
  std::string action_type;
  std::optional<std::string> object_path_before;
  std::optional<std::string> object_path_after;
  std::string status;
  std::optional<std::string> error_message;
  std::optional<std::int64_t> file_size;
  // Required in the page's arguments, so this default counts only for records built in C++.
  bool enable_activity_log = false;
};

// A page of the log. The filters object must be present here, though each filter inside it may be
// absent.
struct QueryArgs {
  ActivityLogFilters filters;
  // Absent or negative means no limit.
  std::optional<std::int64_t> limit;
  // Rows to skip, newest first; a negative value counts as 0.
  std::optional<std::int64_t> offset;
};

struct ExportArgs {
  std::string format;  // "csv" or "json"
  // Absent exports the whole log.
  std::optional<ActivityLogFilters> filters;
};

// The two conditions are joined with AND; with neither given, the whole log is deleted.
struct ClearArgs {
  std::optional<std::string> connection_id;
  // Exclusive and compared as text with the stored timestamps, so an entry stamped exactly this
  // value stays.
  std::optional<std::string> before_date;
};

// Whether the entry was queued (false when the page turned the log off or named no connection).
bool log_activity_entry(const LogEntryArgs& args, dispatch::CommandContext& ctx);
// Newest first, including entries accepted before the call.
std::vector<ActivityLogEntry> query_activity_log(const QueryArgs& args, dispatch::CommandContext& ctx);
// The export text; UserError "Unsupported format" for any other format.
std::string export_activity_log(const ExportArgs& args, dispatch::CommandContext& ctx);
// Answers true or throws UserError, never false.
bool clear_activity_log(const ClearArgs& args, dispatch::CommandContext& ctx);


}  // namespace calderix::activity

CALDERIX_RECORD(calderix::activity::LogEntryArgs, "LogEntryArgs", false,
                required("connectionId", &A::connection_id), required("provider", &A::provider),
                required("bucketName", &A::bucket_name), required("actionType", &A::action_type),
                optional("objectPathBefore", &A::object_path_before),
                optional("objectPathAfter", &A::object_path_after), required("status", &A::status),
                optional("errorMessage", &A::error_message), optional("fileSize", &A::file_size),
                required("enableActivityLog", &A::enable_activity_log));

CALDERIX_RECORD(calderix::activity::QueryArgs, "QueryArgs", false,
                required("filters", &A::filters), optional("limit", &A::limit), optional("offset", &A::offset));

CALDERIX_RECORD(calderix::activity::ExportArgs, "ExportArgs", false,
                required("format", &A::format), optional("filters", &A::filters));

CALDERIX_RECORD(calderix::activity::ClearArgs, "ClearArgs", false,
                optional("connectionId", &A::connection_id), optional("beforeDate", &A::before_date));
