/*
 * Answers two page requests, the alarm list of a region and the history of one alarm, each by
 * building a client for the profile and region and converting what AWS returns. The parameters are
 * taken by value because the coroutines may outlive the caller's arguments.
 */
#include "cloudwatch/alarm_commands.hpp"

#include "aws/call.hpp"
#include "cloudwatch/aws_values.hpp"
#include "cloudwatch/cloudwatch_client.hpp"
#include "cloudwatch/cloudwatch_names.hpp"
#include "cloudwatch/cloudwatch_texts.hpp"
#include "core/errors.hpp"

namespace calderix::cloudwatch {

Task<AlarmList> list_alarms(std::string profile, std::string region, aws::ConfigLoader base) {
  aws::ClientAndRegion built = co_await cloudwatch_client(std::move(profile), std::move(region), std::move(base));
  // Left empty on purpose, like the state below: the shared paging function is given no names and
  // no state to narrow the list.
  std::vector<std::string> every_alarm;
  std::optional<std::string> any_state;
  AlarmPages read =
      co_await describe_alarms_paged(built.first, std::move(every_alarm), std::move(any_state), kMaxAlarmListRequests);
  sort_alarms_by_name(read.alarms);
  // The region comes from the built client, not from the argument, which has been moved from by
  // now. `truncated` is passed on so that an incomplete list can be recognised.
  co_return AlarmList{built.second, std::move(read.alarms), read.truncated};
}

Task<std::vector<AlarmHistoryEntry>> alarm_history(std::string profile, std::string region, std::string name,
                                                   aws::ConfigLoader base) {
  // Checked before the client is built, so a bad name costs no credentials lookup or request.
  if (!is_cloudwatch_name(name)) throw UserError(kInvalidAlarmName);
  aws::ClientAndRegion built = co_await cloudwatch_client(std::move(profile), std::move(region), std::move(base));
  Json params = {{"AlarmName", name}, {"HistoryItemType", "StateUpdate"}, {"MaxRecords", 50}};
  // A single call; a continuation token in the answer is not followed.
  Json answer = co_await aws::call(built.first, "DescribeAlarmHistory", std::move(params), actions::kAlarmHistory);
  co_return alarm_history_entries(list_at(answer, "AlarmHistoryItems"));
}

}  // namespace calderix::cloudwatch
