// The flow-log commands: the catalogue of a region, and starting, reading and stopping a flow
// query. Each builds its clients for the one call; nothing is kept between calls.
#pragma once

#include <string>

#include "aws/loaders.hpp"
#include "core/clock.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"
#include "vpc/flow_query.hpp"

namespace calderix::vpc {

// {region, vpcs: [{id, name, cidrs, isDefault, state, flowLogs}]}
Task<Json> list_vpc_flow_logs(std::string profile, std::string region, aws::ConfigLoader base = aws::new_config_loader());

// {queryId, queryString, logGroupName, startTime, endTime, binMinutes}
Task<Json> start_vpc_flow_query(std::string profile, std::string region, VpcFlowQueryRequest request,
                                const Clock& clock = system_clock(), aws::ConfigLoader base = aws::new_config_loader());

// {status, rows, recordsMatched, recordsScanned, bytesScanned}
Task<Json> get_vpc_flow_query_results(std::string profile, std::string region, std::string query_id,
                                      aws::ConfigLoader base = aws::new_config_loader());

// true or false
Task<Json> stop_vpc_flow_query(std::string profile, std::string region, std::string query_id,
                               aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::vpc
