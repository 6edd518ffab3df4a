/*
 * Turns one entry of a DescribeFlowLogs answer into a VpcFlowLog and that record into JSON. The
 * builder works out the scope from the resource id and the field names from the record format,
 * then derives the query issue from the destination, log group and fields. An empty field list
 * means the format could not be read, and it becomes a query issue rather than an error.
 */
#include "vpc/flow_log.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/text/utf8.hpp"
#include "core/text/white_space.hpp"
#include "ec2/ec2_fields.hpp"

namespace calderix::vpc {

namespace {

constexpr std::size_t kMaxFormatPieces = 64;
constexpr std::size_t kMaxFieldNameBytes = 40;

bool is_field_name_byte(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// Splits at runs of Unicode white space; empty pieces do not count.
std::vector<std::string_view> white_space_pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t i = 0;
  // npos means that no piece is open; otherwise this is where the current piece began.
  std::size_t start = std::string_view::npos;
  while (i < text.size()) {
    char32_t cp = 0;
    std::size_t n = utf8_sequence(text, i, &cp);
    const bool blank = n > 0 && is_white_space(cp);
    // A byte that starts no valid UTF-8 sequence counts as one non-blank byte. Without this step
    // the loop would stay on it forever.
    if (n == 0) n = 1;
    if (blank) {
      if (start != std::string_view::npos) pieces.push_back(text.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += n;
  }
  // Closes the last piece when the text does not end in white space.
  if (start != std::string_view::npos) pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace

std::string flow_log_scope(std::string_view id) {
  if (id.size() >= 7 && id.starts_with("subnet-")) return "subnet";
  if (id.size() >= 4 && id.starts_with("eni-")) return "interface";
  if (id.size() >= 4 && id.starts_with("vpc-")) return "vpc";
  return "other";
}

std::vector<std::string> log_format_fields(std::string_view format) {
  const auto pieces = white_space_pieces(format);
  if (pieces.size() > kMaxFormatPieces) return {};
  std::vector<std::string> fields;
  // One bad piece empties the whole list. Fields are matched to values by position, so leaving out
  // a single name would shift every later one.
  for (std::string_view piece : pieces) {
    if (piece.size() < 4 || !piece.starts_with("${") || !piece.ends_with("}")) return {};
    // Cuts off "${" and "}": of the 10 bytes of "${srcaddr}", the 7 from offset 2 remain.
    const std::string_view name = piece.substr(2, piece.size() - 3);
    if (name.empty() || name.size() > kMaxFieldNameBytes || !std::all_of(name.begin(), name.end(), is_field_name_byte)) {
      return {};
    }
    fields.emplace_back(name);
  }
  return fields;
}

// The first obstacle found is the one reported. The destination comes first because the log group
// and fields do not matter when the records go elsewhere.
std::optional<std::string> flow_log_query_issue(std::string_view destination_type,
                                                const std::optional<std::string>& log_group,
                                                const std::vector<std::string>& fields) {
  if (destination_type == "s3") {
    return "Flow logs delivered to S3 are queried with Athena, which Calderix does not support yet.";
  }
  if (destination_type != "cloud-watch-logs") {
    return "Flow logs delivered to Kinesis Data Firehose cannot be queried from Calderix.";
  }
  if (!log_group) return "This flow log has no CloudWatch log group.";
  if (fields.empty()) return "Calderix could not read this flow log's custom format.";
  // Names the missing fields in the order of kQueryFields. A format with all of them but packets
  // and bytes gives "packets, bytes".
  std::string missing;
  for (std::string_view q : kQueryFields) {
    if (std::find(fields.begin(), fields.end(), q) != fields.end()) continue;
    if (!missing.empty()) missing += ", ";
    missing += q;
  }
  if (!missing.empty()) return fmt::format("The custom format lacks fields Calderix needs: {}.", missing);
  return std::nullopt;
}

VpcFlowLog build_vpc_flow_log(const Json& f) {
  VpcFlowLog log;
  log.id = ec2::text(f, "flowLogId").value_or("");
  log.resource_id = ec2::text(f, "resourceId").value_or("");
  log.scope = flow_log_scope(log.resource_id);
  // An entry without a destination type is taken as delivered to CloudWatch Logs.
  log.destination_type = ec2::text(f, "logDestinationType").value_or("cloud-watch-logs");
  log.log_group_name = ec2::nonempty_text(f, "logGroupName");
  log.destination = ec2::text(f, "logDestination");
  log.traffic_type = ec2::text(f, "trafficType").value_or("ALL");
  const auto format = ec2::text(f, "logFormat");
  // A missing or blank format is replaced by the default one, so log_format and fields are filled
  // for it too.
  log.log_format = format && !trim_whitespace(*format).empty() ? *format : std::string(kDefaultLogFormat);
  log.fields = log_format_fields(log.log_format);
  log.status = ec2::text(f, "flowLogStatus");
  log.deliver_status = ec2::text(f, "deliverLogsStatus");
  log.deliver_error = ec2::text(f, "deliverLogsErrorMessage");
  log.max_aggregation_seconds = ec2::int32(f, "maxAggregationInterval");
  // Must come last, as it reads the destination type, log group and fields set above.
  log.query_issue = flow_log_query_issue(log.destination_type, log.log_group_name, log.fields);
  return log;
}

Json flow_log_json(const VpcFlowLog& log) {
  Json fields = Json::array();
  for (const auto& name : log.fields) fields.push_back(name);
  Json j = Json::object();
  j["id"] = log.id;
  j["resourceId"] = log.resource_id;
  j["scope"] = log.scope;
  j["destinationType"] = log.destination_type;
  j["logGroupName"] = ec2::or_null(log.log_group_name);
  j["destination"] = ec2::or_null(log.destination);
  j["trafficType"] = log.traffic_type;
  j["logFormat"] = log.log_format;
  j["fields"] = std::move(fields);
  j["status"] = ec2::or_null(log.status);
  j["deliverStatus"] = ec2::or_null(log.deliver_status);
  j["deliverError"] = ec2::or_null(log.deliver_error);
  j["maxAggregationSeconds"] = ec2::or_null(log.max_aggregation_seconds);
  j["queryable"] = log.queryable();
  j["queryIssue"] = ec2::or_null(log.query_issue);
  // build_vpc_flow_log leaves these two unset; list_vpc_flow_logs fills them from the log group.
  // They are null for a record that did not go through that step.
  j["storedBytes"] = ec2::or_null(log.stored_bytes);
  j["retentionDays"] = ec2::or_null(log.retention_days);
  return j;
}

}  // namespace calderix::vpc
