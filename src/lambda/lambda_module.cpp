// The Lambda commands as the pages call them: each reads its arguments record and runs its
// command with the profile client cache.
#include "aws/loaders.hpp"
#include "dispatch/module.hpp"
#include "lambda/cold_starts.hpp"
#include "lambda/lambda_functions.hpp"
#include "lambda/lambda_invoke.hpp"
#include "lambda/lambda_log_streams.hpp"
#include "lambda/lambda_metrics.hpp"
#include "lambda/log_search.hpp"
#include "logs/live_tail.hpp"
#include "logs/live_tail_request.hpp"
#include "logs/logs_texts.hpp"

namespace calderix::lambda {
namespace {

using dispatch::CommandContext;

// The argument records here are tied to their JSON keys by the CALDERIX_RECORD entries further
// down, so a new field needs an entry there as well.
struct ProfileArgs {
  std::string profile;
};

struct MetricsArgs {
  std::string profile;
  std::string region;
  std::string function_name;
  // Both times are in milliseconds; the metrics command takes them as start_ms and end_ms.
  std::int64_t start_time = 0;
  std::int64_t end_time = 0;
};

struct ColdStartArgs {
  std::string profile;
  std::string region;
  // Cold starts are looked up by log group, where the metrics go by function name.
  std::string log_group;
  std::int64_t start_time = 0;
  std::int64_t end_time = 0;
};

struct SummariesArgs {
  std::string profile;
  std::string region;
  // May hold duplicates and outer spaces; the command trims and merges the names before it applies
  // its limit of 1000.
  std::vector<std::string> function_names;
};

struct StreamsArgs {
  std::string profile;
  std::string log_group;
  // True skips the cached answer, and the new one still takes its place in the cache.
  bool force_refresh = false;
};

struct StreamArgs {
  std::string profile;
  std::string log_group;
  std::string log_stream;
  bool force_refresh = false;
};

struct InvokeArgs {
  std::string profile;
  std::string function_arn;
  std::string payload;
  std::optional<std::string> invocation_id;  // lets the page cancel it
};

// Carries the id the page gave in InvokeArgs; an invocation started without one cannot be named
// here.
struct InvocationArgs {
  std::string invocation_id;
};

struct TailArgs {
  std::string profile;
  std::string function_arn;
  // Needed next to the function ARN, because the log group's ARN is worked out from the two
  // together.
  std::string log_group;
  std::string session_id;
};

struct TailStopArgs {
  std::string session_id;
};

}  // namespace
}  // namespace calderix::lambda

// The entries stand at global scope and name the records in full, which reaches into the unnamed
// namespace because they are in the same source file.
CALDERIX_RECORD(calderix::lambda::ProfileArgs, "ProfileArgs", false, required("profile", &A::profile));

CALDERIX_RECORD(calderix::lambda::MetricsArgs, "MetricsArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("functionName", &A::function_name),
                required("startTime", &A::start_time), required("endTime", &A::end_time));

CALDERIX_RECORD(calderix::lambda::ColdStartArgs, "ColdStartArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("logGroup", &A::log_group),
                required("startTime", &A::start_time), required("endTime", &A::end_time));

CALDERIX_RECORD(calderix::lambda::SummariesArgs, "SummariesArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("functionNames", &A::function_names));

// The search command takes this record whole, so its optional keys reach search_lambda_logs
// without being unpacked in this file.
CALDERIX_RECORD(calderix::lambda::LogSearchArgs, "LogSearchArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("logGroup", &A::log_group),
                required("startTime", &A::start_time), required("endTime", &A::end_time),
                optional("filterPattern", &A::filter_pattern), optional("requestId", &A::request_id),
                optional("nextToken", &A::next_token), optional("limit", &A::limit),
                optional("logStreamNames", &A::log_stream_names),
                optional("logStreamNamePrefix", &A::log_stream_name_prefix),
                optional("newestFirst", &A::newest_first), optional("subject", &A::subject));

// The refresh flag is a required key, so the page has to state its choice in each request.
CALDERIX_RECORD(calderix::lambda::StreamsArgs, "StreamsArgs", false, required("profile", &A::profile),
                required("logGroup", &A::log_group), required("forceRefresh", &A::force_refresh));

CALDERIX_RECORD(calderix::lambda::StreamArgs, "StreamArgs", false, required("profile", &A::profile),
                required("logGroup", &A::log_group), required("logStream", &A::log_stream),
                required("forceRefresh", &A::force_refresh));

// Leaving out invocationId still runs the function, but the page then has no means to cancel it.
CALDERIX_RECORD(calderix::lambda::InvokeArgs, "InvokeArgs", false, required("profile", &A::profile),
                required("functionArn", &A::function_arn), required("payload", &A::payload),
                optional("invocationId", &A::invocation_id));

CALDERIX_RECORD(calderix::lambda::InvocationArgs, "InvocationArgs", false,
                required("invocationId", &A::invocation_id));

CALDERIX_RECORD(calderix::lambda::TailArgs, "TailArgs", false, required("profile", &A::profile),
                required("functionArn", &A::function_arn), required("logGroup", &A::log_group),
                required("sessionId", &A::session_id));

CALDERIX_RECORD(calderix::lambda::TailStopArgs, "TailStopArgs", false, required("sessionId", &A::session_id));

namespace calderix::lambda {
namespace {

Task<Json> functions(const ProfileArgs& a, CommandContext& ctx) {
  return list_lambda_functions(ctx.state<aws::AwsProfileClientState>(), a.profile);
}

Task<Json> invoke(const InvokeArgs& a, CommandContext& ctx) {
  // The empty timers argument keeps the defaults: a margin of 30 seconds and a ceiling of 15
  // minutes. A missing id is passed on as an empty string.
  return invoke_lambda_function(ctx.state<aws::AwsProfileClientState>(), a.profile, a.function_arn, a.payload,
                                aws::new_config_loader(), {}, &ctx.state<LambdaInvocations>("invocations"),
                                a.invocation_id.value_or(""));
}

// True when the invocation was still running; its call then answers the cancel sentence.
bool cancel_invocation(const InvocationArgs& a, CommandContext& ctx) {
  // Must use the same registry as invoke, since the id is found only where it was begun. The
  // result is false for an id that is unknown or has already ended.
  return ctx.state<LambdaInvocations>("invocations").cancel(a.invocation_id);
}

Task<Json> metrics(const MetricsArgs& a, CommandContext&) {
  // Clock, configuration cache and loader are left at their defaults, so the command context is
  // not needed; the summaries do the same.
  return get_lambda_metrics(a.profile, a.region, a.function_name, a.start_time, a.end_time);
}

Task<Json> summaries(const SummariesArgs& a, CommandContext&) {
  return get_lambda_function_summaries(a.profile, a.region, a.function_names);
}

Task<Json> search(const LogSearchArgs& a, CommandContext&) { return search_lambda_logs(a); }

Task<Json> streams(const StreamsArgs& a, CommandContext& ctx) {
  return list_lambda_log_streams(ctx.state<aws::AwsProfileClientState>("clientsState"),
                                 ctx.state<LambdaLogCacheState>("cacheState"), a.profile, a.log_group, a.force_refresh);
}

// Shares one cache object with the stream list but uses its other map, so forcing a refresh of the
// list leaves cached events as they are, and the reverse.
Task<Json> stream(const StreamArgs& a, CommandContext& ctx) {
  return get_lambda_log_stream(ctx.state<aws::AwsProfileClientState>("clientsState"),
                               ctx.state<LambdaLogCacheState>("cacheState"), a.profile, a.log_group, a.log_stream,
                               a.force_refresh);
}

Task<Json> cold_starts(const ColdStartArgs& a, CommandContext&) {
  return get_lambda_cold_starts(a.profile, a.region, a.log_group, a.start_time, a.end_time);
}

Task<Json> tail(const TailArgs& a, CommandContext& ctx) {
  // The ARN is worked out before any client is requested, so a function ARN that does not fit ends
  // the command at once.
  auto group_arn = logs::lambda_log_group_arn(a.function_arn, a.log_group);
  if (!group_arn) throw UserError(logs::kTailFunctionArn);
  auto& state = ctx.state<logs::LambdaTailState>();
  logs::LiveTailHost host = logs::live_tail_host(ctx);
  const aws::ProfileClients clients =
      co_await aws::profile_clients(ctx.state<aws::AwsProfileClientState>("clientsState"), a.profile);
  logs::LiveTailFilters filters;
  // A session follows this one group, and Live Tail identifies groups by ARN and not by name.
  filters.log_group_arns = {*group_arn};
  // The session is filed under the page's session id, the same one tail_stop needs to end it.
  logs::start_live_tail_session(state, host, logs::LiveTailStart{*clients.logs, logs::live_tail_params(filters)},
                                a.profile, a.session_id);
  // The answer carries no events; it only tells the page that the start call has returned.
  co_return Json(nullptr);
}

// Nothing is awaited here, so the handler returns plain Json and not a Task. It must use the same
// state type as tail, or the session would not be found.
Json tail_stop(const TailStopArgs& a, CommandContext& ctx) {
  logs::stop_live_tail_session(ctx.state<logs::LambdaTailState>(), a.session_id);
  return Json(nullptr);
}

}  // namespace

void register_module(dispatch::Module& module) {
  // The cache and the registry live in the module and not in a handler, because they must last
  // between calls: a cancel arrives as a separate call while the invocation is still running.
  module.emplace_state<LambdaLogCacheState>();
  module.emplace_state<LambdaInvocations>();
  // These names are what the pages call, so renaming one breaks its callers, while the handler
  // functions can be renamed freely within this file.
  module.add("list_lambda_functions", &functions);
  module.add("invoke_lambda_function", &invoke);
  module.add("cancel_lambda_invocation", &cancel_invocation);
  module.add("get_lambda_metrics", &metrics);
  module.add("get_lambda_function_summaries", &summaries);
  module.add("search_lambda_logs", &search);
  module.add("get_lambda_cold_starts", &cold_starts);
  module.add("list_lambda_log_streams", &streams);
  module.add("get_lambda_log_stream", &stream);
  module.add("start_lambda_live_tail", &tail);
  module.add("stop_lambda_live_tail", &tail_stop);
}

}  // namespace calderix::lambda
