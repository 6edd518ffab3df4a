// One page of the log streams of a log group: newest activity first, or narrowed to the
// streams whose names start with a prefix. One DescribeLogStreams call, nothing kept.
#pragma once

#include <optional>
#include <string>

#include "aws/loaders.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"

namespace calderix::logs {

// {name, creationTime, firstEventTime, lastEventTime, lastIngestionTime}, or none without a name.
std::optional<Json> log_stream_from_aws(const Json& stream);

// {streams, nextToken}
Task<Json> list_log_streams(std::string profile, std::string region, std::string log_group,
                            std::optional<std::string> prefix, std::optional<std::string> next_token,
                            aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::logs
