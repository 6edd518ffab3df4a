/*
 * Binds four named commands to the shared NetworkLog, which each handler fetches from the command
 * context. The records declare how the argument structs are filled, and the handlers pass the
 * values on and turn results into JSON. Nothing is kept here between calls, and the locking is
 * left to the log.
 */
#include "aws/network_log/network_log_commands.hpp"

#include <cstdint>
#include <optional>

#include "aws/network_log/network_log.hpp"
#include "dispatch/module.hpp"
#include "dispatch/no_args.hpp"

namespace calderix::aws {
namespace {

struct NetworkLogArgs {
  std::optional<std::uint64_t> since;
};

struct NetworkLogEntryArgs {
  std::uint64_t id = 0;
};

struct NetworkLogLimitArgs {
  std::uint64_t bytes = 0;
};

}  // namespace
}  // namespace calderix::aws

CALDERIX_RECORD(calderix::aws::NetworkLogArgs, "NetworkLogArgs", false, optional("since", &A::since));
CALDERIX_RECORD(calderix::aws::NetworkLogEntryArgs, "NetworkLogEntryArgs", false, required("id", &A::id));
CALDERIX_RECORD(calderix::aws::NetworkLogLimitArgs, "NetworkLogLimitArgs", false, required("bytes", &A::bytes));

namespace calderix::aws {
namespace {

using dispatch::CommandContext;

Json list_network_log(const NetworkLogArgs& a, CommandContext& ctx) {
  // Without since the page starts from 0; revisions handed out start at 1, so every recorded entry
  // is included.
  return ctx.state<NetworkLog>("network log").page(a.since.value_or(0));
}

Json get_network_log_entry(const NetworkLogEntryArgs& a, CommandContext& ctx) {
  auto entry = ctx.state<NetworkLog>("network log").find(a.id);
  // An id that was evicted or cleared answers null rather than an error.
  return entry ? entry_json(*entry) : Json(nullptr);
}

void set_network_log_limit(const NetworkLogLimitArgs& a, CommandContext& ctx) {
  // Zero empties the log, as every entry costs at least 520, and stops the recording of later
  // requests.
  ctx.state<NetworkLog>("network log").set_limit(a.bytes);
}

void clear_network_log(const dispatch::NoArgs&, CommandContext& ctx) { ctx.state<NetworkLog>("network log").clear(); }

}  // namespace

void register_network_log_commands(dispatch::Module& module) {
  module.add("network_log", &list_network_log);
  module.add("network_log_entry", &get_network_log_entry);
  module.add("network_log_set_limit", &set_network_log_limit);
  module.add("network_log_clear", &clear_network_log);
}

}  // namespace calderix::aws
