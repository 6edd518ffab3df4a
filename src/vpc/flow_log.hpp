// One VPC flow log as the flow-log commands and the network map see it: where its records go,
// which traffic it captures, the field names of its record format and, when the flow queries
// cannot run on it, the sentence saying why.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"

namespace calderix::vpc {

// The format EC2 uses when a flow log names none (fourteen fields).
inline constexpr std::string_view kDefaultLogFormat =
    "${version} ${account-id} ${interface-id} ${srcaddr} ${dstaddr} ${srcport} ${dstport} ${protocol} ${packets} "
    "${bytes} ${start} ${end} ${action} ${log-status}";

// The fields every flow query needs, in this order.
inline constexpr std::string_view kQueryFields[] = {"srcaddr", "dstaddr", "dstport", "protocol",
                                                    "packets", "bytes",   "action"};

struct VpcFlowLog {
  std::string id;
  std::string resource_id;
  std::string scope;             // "vpc", "subnet", "interface" or "other"
  std::string destination_type;  // "cloud-watch-logs", "s3", "kinesis-data-firehose" or EC2's own word
  std::optional<std::string> log_group_name;
  std::optional<std::string> destination;
  std::string traffic_type;  // "ACCEPT", "REJECT", "ALL" or EC2's own word
  std::string log_format;
  std::vector<std::string> fields;
  std::optional<std::string> status;
  std::optional<std::string> deliver_status;
  std::optional<std::string> deliver_error;
  std::optional<std::int32_t> max_aggregation_seconds;
  std::optional<std::string> query_issue;
  std::optional<std::int64_t> stored_bytes;
  std::optional<std::int32_t> retention_days;

  bool queryable() const { return !query_issue; }
};

// "vpc", "subnet", "interface" or "other" from the prefix of a resource id.
std::string flow_log_scope(std::string_view resource_id);

// The field names of a log format, in order; empty when any piece is not "${name}" with a name
// of 1 to 40 bytes of a-z, 0-9 and "-", or when there are more than 64 pieces.
std::vector<std::string> log_format_fields(std::string_view format);

// The query issue of a flow log with this destination, log group and fields; none when the
// flow queries can run on it.
std::optional<std::string> flow_log_query_issue(std::string_view destination_type,
                                                const std::optional<std::string>& log_group,
                                                const std::vector<std::string>& fields);

// One entry of a DescribeFlowLogs answer (as the EC2 client reads it); never fails.
VpcFlowLog build_vpc_flow_log(const Json& flow_log);

// The record with its keys in order, absent values as null.
Json flow_log_json(const VpcFlowLog& log);

}  // namespace calderix::vpc
