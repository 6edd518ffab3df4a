// The alarm commands of the pages: every alarm of a region, and one alarm's recent state changes.
#pragma once

#include <string>
#include <vector>

#include "aws/loaders.hpp"
#include "cloudwatch/alarm_records.hpp"

namespace calderix::cloudwatch {

Task<AlarmList> list_alarms(std::string profile, std::string region, aws::ConfigLoader base = aws::new_config_loader());

// One page of at most 50 state updates, in AWS's order.
Task<std::vector<AlarmHistoryEntry>> alarm_history(std::string profile, std::string region, std::string name,
                                                   aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::cloudwatch
