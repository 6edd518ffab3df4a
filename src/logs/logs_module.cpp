// The CloudWatch Logs commands as the pages call them: each reads its arguments record and
// runs its command.
#include "dispatch/module.hpp"
#include "logs/insights_query.hpp"
#include "logs/log_groups.hpp"
#include "logs/log_streams.hpp"

namespace calderix::logs {
namespace {

using dispatch::CommandContext;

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

}  // namespace
}  // namespace calderix::logs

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

namespace calderix::logs {
namespace {

Task<Json> groups(const GroupListArgs& a, CommandContext&) {
  return list_log_groups(a.profile, a.region, a.prefix, a.pattern, a.next_token);
}

Task<Json> group(const GroupArgs& a, CommandContext&) { return describe_log_group(a.profile, a.region, a.name); }

Task<Json> streams(const StreamListArgs& a, CommandContext&) {
  return list_log_streams(a.profile, a.region, a.log_group, a.prefix, a.next_token);
}

Task<Json> start_query(const QueryStartArgs& a, CommandContext&) {
  return start_logs_query(a.profile, a.region, a.log_group_names, a.query, a.start_time, a.end_time, a.limit);
}

Task<Json> query_results(const QueryIdArgs& a, CommandContext&) {
  return get_logs_query_results(a.profile, a.region, a.query_id);
}

Task<Json> stop_query(const QueryIdArgs& a, CommandContext&) { return stop_logs_query(a.profile, a.region, a.query_id); }

}  // namespace

void register_module(dispatch::Module& module) {
  module.add("list_log_groups", &groups);
  module.add("describe_log_group", &group);
  module.add("list_log_streams", &streams);
  module.add("start_logs_query", &start_query);
  module.add("get_logs_query_results", &query_results);
  module.add("stop_logs_query", &stop_query);
}

}  // namespace calderix::logs
