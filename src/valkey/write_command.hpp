// valkey_write: one typed write, sent once on the session's connection while writes are on,
// answered with a sentence about what the cache did, and recorded in the activity log
// (without its values) whatever the outcome after the build.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "activity/activity_entry.hpp"
#include "valkey/valkey_session.hpp"
#include "valkey/write_op.hpp"
#include "valkey/write_switch.hpp"

namespace calderix::valkey {

struct WriteResult {
  std::string reply;
  std::string command;
  std::optional<std::int64_t> count;
  std::optional<std::string> id;
  bool writesEnabled = false;
  std::optional<std::uint64_t> writesOffInMs;
};

// Where audit rows go; the process-wide activity log unless a test collects them.
using AuditSink = std::function<void(activity::ActivityLogEntry)>;
AuditSink activity_log_sink();

// A connection idle for longer than this is tested with PING before a write.
inline constexpr std::chrono::seconds kWriteProbeAfter{5};

Task<WriteResult> valkey_write(ValkeyState& state, std::string session_id, WriteOp op, AuditSink audit);

}  // namespace calderix::valkey

CALDERIX_RECORD(calderix::valkey::WriteResult, "WriteResult", false, required("reply", &A::reply),
                required("command", &A::command), optional("count", &A::count), optional("id", &A::id),
                required("writesEnabled", &A::writesEnabled), optional("writesOffInMs", &A::writesOffInMs));
