// The CloudWatch Logs commands as the pages call them: each reads its arguments record and
// runs its command.
#include "core/text/white_space.hpp"
#include "dispatch/module.hpp"
#include "logs/insights_query.hpp"
#include "logs/live_tail.hpp"
#include "logs/live_tail_request.hpp"
#include "logs/log_groups.hpp"
#include "logs/log_streams.hpp"
#include "logs/logs_client.hpp"

namespace calderix::logs {
namespace {

using dispatch::CommandContext;

// prefix and pattern are both optional here; that they exclude each other is checked by
// parse_log_group_search, not by the record.
struct GroupListArgs {
  std::string profile;
  std::string region;
  std::optional<std::string> prefix;
  std::optional<std::string> pattern;
  std::optional<std::string> next_token;
};

struct GroupArgs {
  std::string profile;
  std::string region;
  std::string name;
};

struct StreamListArgs {
  std::string profile;
  std::string region;
  std::string log_group;
  std::optional<std::string> prefix;
  std::optional<std::string> next_token;
};

// An absent limit stays distinct from a limit of zero, and both reach start_logs_query as they
// came.
struct QueryStartArgs {
  std::string profile;
  std::string region;
  std::vector<std::string> log_group_names;
  std::string query;
  std::int64_t start_time = 0;
  std::int64_t end_time = 0;
  std::optional<std::uint32_t> limit;
};

struct QueryIdArgs {
  std::string profile;
  std::string region;
  std::string query_id;
};

// Stream names are a plain list, while the prefixes may be absent altogether; start_tail turns an
// absent list into an empty one.
struct LiveTailArgs {
  std::string profile;
  std::string region;
  std::vector<std::string> log_group_arns;
  std::vector<std::string> log_stream_names;
  std::optional<std::vector<std::string>> log_stream_name_prefixes;
  std::optional<std::string> filter_pattern;
  std::string session_id;
};

}  // namespace
}  // namespace calderix::logs

// The records bind the keys of a page's arguments to members, so nextToken fills next_token;
// renaming a key here breaks the pages that send it. The structs live in an unnamed namespace,
// which the qualified name still reaches from within this source file.
CALDERIX_RECORD(calderix::logs::GroupListArgs, "GroupListArgs", false, required("profile", &A::profile),
                required("region", &A::region), optional("prefix", &A::prefix), optional("pattern", &A::pattern),
                optional("nextToken", &A::next_token));

CALDERIX_RECORD(calderix::logs::GroupArgs, "GroupArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("name", &A::name));

CALDERIX_RECORD(calderix::logs::StreamListArgs, "StreamListArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("logGroup", &A::log_group), optional("prefix", &A::prefix),
                optional("nextToken", &A::next_token));

CALDERIX_RECORD(calderix::logs::QueryStartArgs, "QueryStartArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("logGroupNames", &A::log_group_names),
                required("query", &A::query), required("startTime", &A::start_time),
                required("endTime", &A::end_time), optional("limit", &A::limit));

CALDERIX_RECORD(calderix::logs::QueryIdArgs, "QueryIdArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("queryId", &A::query_id));

// logStreamNames is required even when nothing is narrowed, and then has to come as an empty list;
// logStreamNamePrefixes may be left out.
CALDERIX_RECORD(calderix::logs::LiveTailArgs, "LiveTailArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("logGroupArns", &A::log_group_arns),
                required("logStreamNames", &A::log_stream_names),
                optional("logStreamNamePrefixes", &A::log_stream_name_prefixes),
                optional("filterPattern", &A::filter_pattern), required("sessionId", &A::session_id));

namespace calderix::logs {
namespace {

// Not a coroutine: it returns the task of list_log_groups, whose parameters are taken by value.
// The strings are copied into that task before this function returns, so the task does not depend
// on a. Changing those parameters to references would end that.
Task<Json> groups(const GroupListArgs& a, CommandContext&) {
  return list_log_groups(a.profile, a.region, a.prefix, a.pattern, a.next_token);
}

Task<Json> group(const GroupArgs& a, CommandContext&) { return describe_log_group(a.profile, a.region, a.name); }

// list_log_streams takes its arguments by value too, so the task holds its own copies.
Task<Json> streams(const StreamListArgs& a, CommandContext&) {
  return list_log_streams(a.profile, a.region, a.log_group, a.prefix, a.next_token);
}

Task<Json> start_query(const QueryStartArgs& a, CommandContext&) {
  return start_logs_query(a.profile, a.region, a.log_group_names, a.query, a.start_time, a.end_time, a.limit);
}

Task<Json> query_results(const QueryIdArgs& a, CommandContext&) {
  return get_logs_query_results(a.profile, a.region, a.query_id);
}

// Shares QueryIdArgs with query_results: reading and stopping a query need the same three values.
Task<Json> stop_query(const QueryIdArgs& a, CommandContext&) { return stop_logs_query(a.profile, a.region, a.query_id); }

// A coroutine, unlike the handlers above: a is a reference that is read again after a co_await, so
// the caller has to keep the record, and the state behind ctx, alive until the task ends. The
// answer is null, as the page supplied the session_id itself.
Task<Json> start_tail(const LiveTailArgs& a, CommandContext& ctx) {
  LiveTailFilters filters{a.log_group_arns, a.log_stream_names, a.log_stream_name_prefixes.value_or(std::vector<std::string>{}),
                          a.filter_pattern};
  // A request that breaks a filter rule stops here, before the profile is loaded and before a
  // session is started.
  if (auto refusal = validate_live_tail_request(filters)) throw UserError(*refusal);
  LiveTailHost host = live_tail_host(ctx);
  auto& state = ctx.state<LambdaTailState>();
  LogsClient client = co_await LogsClient::connect(a.profile, a.region, aws::new_config_loader());
  // Reached only once connect has succeeded, so a refused profile or region starts no session.
  start_live_tail_session(state, host, LiveTailStart{client.client(), live_tail_params(filters)}, a.profile, a.session_id);
  co_return Json(nullptr);
}

}  // namespace

// Ties the command names to their handlers; callers use these names, so changing one breaks them.
// emplace_state provides what start_tail fetches through ctx.state, so the type named in both
// places must stay the same.
void register_module(dispatch::Module& module) {
  module.emplace_state<LambdaTailState>();
  module.add("start_log_live_tail", &start_tail);
  module.add("list_log_groups", &groups);
  module.add("describe_log_group", &group);
  module.add("list_log_streams", &streams);
  module.add("start_logs_query", &start_query);
  module.add("get_logs_query_results", &query_results);
  module.add("stop_logs_query", &stop_query);
}

}  // namespace calderix::logs
