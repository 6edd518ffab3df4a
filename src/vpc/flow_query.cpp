/*
 * Writes the Logs Insights text for the kinds of flow query and reshapes what comes back. The
 * query text parses each message into named columns, filters them, then groups or displays them by
 * kind. Column names lose their dashes in the parse clause, so every later line must use the
 * dashless form. flow_query_results turns the column names of the totals and the time bin into
 * those the caller sees.
 */
#include "vpc/flow_query.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "core/json/json_fields.hpp"
#include "core/text/ascii.hpp"
#include "vpc/flow_log.hpp"

namespace calderix::vpc {

namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Both sizes count the whole id with its prefix. "fl-" with 11 to 35 therefore allows 8 to 32 hex
// digits.
bool hex_after(std::string_view id, std::string_view prefix, std::size_t min, std::size_t max) {
  if (id.size() < min || id.size() > max || !id.starts_with(prefix)) return false;
  const std::string_view rest = id.substr(prefix.size());
  return std::all_of(rest.begin(), rest.end(), is_hex_digit);
}

bool is_address_char(char c) { return is_hex_digit(c) || c == '.' || c == ':'; }

struct KindLimits {
  std::string_view kind;
  std::uint32_t default_limit;
  std::uint32_t max_limit;
};
// This table also defines which kinds exist. A kind added here without its own branch in
// build_flow_query gets the "records" form.
constexpr KindLimits kKindLimits[] = {
    {"timeline", 2000, 2000}, {"conversations", 2000, 5000}, {"rejected", 500, 1000}, {"records", 1000, 1000}};

std::string without_dashes(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c != '-') out += c;
  }
  return out;
}

// A missing or non-numeric statistic counts as 0.
double statistic(const Json& answer, std::string_view key) {
  const Json* stats = json::member(answer, "statistics");
  const Json* value = stats ? json::member(*stats, key) : nullptr;
  return value && value->is_number() ? value->get<double>() : 0.0;
}

}  // namespace

bool is_flow_query_kind(std::string_view kind) {
  return std::any_of(std::begin(kKindLimits), std::end(kKindLimits), [&](const KindLimits& k) { return k.kind == kind; });
}

bool is_flow_log_id(std::string_view id) { return hex_after(id, "fl-", 11, 35); }

bool is_flow_query_id(std::string_view id) {
  return !id.empty() && id.size() <= 64 &&
         std::all_of(id.begin(), id.end(), [](char c) { return is_hex_digit(c) || c == '-'; });
}

// For "conversations" a request for 9000 becomes 5000 and none becomes 2000; a request for 0
// becomes 1. An unknown kind gives 1.
std::uint32_t settle_flow_limit(std::string_view kind, std::optional<std::uint32_t> limit) {
  for (const KindLimits& k : kKindLimits) {
    if (k.kind != kind) continue;
    const std::uint32_t asked = limit.value_or(k.default_limit);
    return std::clamp<std::uint32_t>(asked, 1, k.max_limit);
  }
  return 1;
}

// build_flow_query puts these values between double quotes in the query text. The allowed
// characters leave out quotes, pipes and line breaks, so a value cannot end its string; keep that
// when widening a check.
std::optional<std::string> check_flow_filters(const VpcFlowFilters& f) {
  if (f.action && *f.action != "ACCEPT" && *f.action != "REJECT") return "Action filter must be ACCEPT or REJECT.";
  if (f.port && *f.port > 65535) return "Port filter must be between 0 and 65535.";
  if (f.address && (f.address->empty() || f.address->size() > 45 ||
                    !std::all_of(f.address->begin(), f.address->end(), is_address_char))) {
    return "Address filter accepts only IPv4/IPv6 characters (digits, a\u2013f, '.', ':').";
  }
  if (f.interface_id && !hex_after(*f.interface_id, "eni-", 12, 36)) {
    return "Interface filter must be a network interface ID (eni-\u2026).";
  }
  return std::nullopt;
}

// Each first number is an upper bound that is not included: 90 minutes gives bins of 1 and 91
// gives 2. A day (1440) gives 30 and seven days (10080) give 180. Below 16380 minutes, the range
// divided by the bin stays under 91.
std::uint32_t flow_bin_minutes(std::uint32_t range_minutes) {
  constexpr std::pair<std::uint32_t, std::uint32_t> kBins[] = {{91, 1},    {182, 2},   {455, 5},    {910, 10},
                                                               {1365, 15}, {2730, 30}, {5460, 60}, {16380, 180}};
  for (const auto& [below, minutes] : kBins) {
    if (range_minutes < below) return minutes;
  }
  return 360;
}

FlowQueryText build_flow_query(std::string_view kind, const std::vector<std::string>& fields,
                               std::uint32_t range_minutes, const VpcFlowFilters& filters, std::uint32_t limit) {
  auto has = [&](std::string_view name) { return std::find(fields.begin(), fields.end(), name) != fields.end(); };
  std::string missing;
  for (std::string_view q : kQueryFields) {
    if (has(q)) continue;
    if (!missing.empty()) missing += ", ";
    missing += q;
  }
  // The fields come first, because the lines below name these columns without testing for them.
  if (!missing.empty()) return {false, fmt::format("This flow log's format lacks fields Calderix needs: {}.", missing)};
  if (auto issue = check_flow_filters(filters)) return {false, *issue};
  if (filters.interface_id && !has("interface-id")) {
    return {false, "This flow log's format has no interface-id field to filter on."};
  }
  const std::string names = flow_query_names(fields);
  // With an interface column the totals are kept apart per interface; without one the name must
  // not appear in the query.
  const std::string suffix = has("interface-id") ? ", interfaceid" : "";
  std::vector<std::string> lines;
  // Has to be the first line: it creates the columns that the later ones filter and group by.
  lines.push_back(flow_parse_clause(fields));
  // Drops messages without a real action, such as records with "-" in that place.
  lines.push_back("filter action = \"ACCEPT\" or action = \"REJECT\"");
  if (filters.action) lines.push_back(fmt::format("filter action = \"{}\"", *filters.action));
  if (filters.port) {
    // Source ports are searched only when the format records them.
    lines.push_back(has("srcport") ? fmt::format("filter dstport = \"{0}\" or srcport = \"{0}\"", *filters.port)
                                   : fmt::format("filter dstport = \"{}\"", *filters.port));
  }
  // The match is on part of the text, so a piece such as "10.0." is enough.
  if (filters.address) lines.push_back(fmt::format("filter srcaddr like \"{0}\" or dstaddr like \"{0}\"", *filters.address));
  if (filters.interface_id) lines.push_back(fmt::format("filter interfaceid = \"{}\"", *filters.interface_id));
  if (kind == "timeline") {
    lines.push_back(fmt::format(
        "stats sum(bytes) as totalbytes, sum(packets) as totalpackets, count(*) as flows by bin({}m), action",
        flow_bin_minutes(range_minutes)));
  } else if (kind == "conversations") {
    lines.push_back(
        "stats sum(bytes) as totalbytes, sum(packets) as totalpackets, count(*) as flows by srcaddr, dstaddr, dstport, "
        "protocol, action" +
        suffix);
    lines.push_back("sort totalbytes desc");
  } else if (kind == "rejected") {
    lines.push_back("filter action = \"REJECT\"");
    lines.push_back(
        "stats count(*) as flows, sum(packets) as totalpackets, sum(bytes) as totalbytes by srcaddr, dstaddr, dstport, "
        "protocol" +
        suffix);
    // The sort stands before the limit added below, so the limit keeps the rows with the most
    // flows.
    lines.push_back("sort flows desc");
  } else {
    lines.push_back("display @timestamp, " + names);
    lines.push_back("sort @timestamp desc");
  }
  lines.push_back(fmt::format("limit {}", limit));
  std::string text;
  // Joins the lines into one pipeline, each after the first led by "| " on a new line.
  for (const auto& line : lines) {
    if (!text.empty()) text += "\n| ";
    text += line;
  }
  return {true, std::move(text)};
}

// "interface-id" becomes interfaceid and "log-status" becomes logstatus. In a query a bare dash
// would read as a minus sign.
std::string flow_query_names(const std::vector<std::string>& fields) {
  std::string names;
  for (const auto& field : fields) {
    if (!names.empty()) names += ", ";
    names += without_dashes(field);
  }
  return names;
}

// One star per field, so the pattern and the name list have equal length. The fields srcaddr and
// dstaddr give: parse @message "* *" as srcaddr, dstaddr.
std::string flow_parse_clause(const std::vector<std::string>& fields) {
  std::string pattern;
  for (std::size_t i = 0; i < fields.size(); ++i) pattern += i ? " *" : "*";
  return fmt::format("parse @message \"{}\" as {}", pattern, flow_query_names(fields));
}

std::string rename_flow_result_field(std::string_view name) {
  if (name == "totalbytes") return "bytes";
  if (name == "totalpackets") return "packets";
  // The service names this column after its expression, so "bin(5m)" and "bin(30m)" both become
  // "bucket".
  if (name.size() >= 4 && name.starts_with("bin(")) return "bucket";
  return std::string(name);
}

// Tolerates gaps: a missing status reads "unknown", missing results give no rows, and a cell
// without a value becomes an empty string. Cell values stay text, while the statistics are
// numbers.
Json flow_query_results(const Json& answer) {
  const auto status = json::text(answer, "status");
  Json rows = Json::array();
  for (const Json* row : json::entries(json::member(answer, "results"))) {
    std::map<std::string, std::string> fields;  // byte order; the last value of a name wins
    for (const Json* pair : json::entries(row)) {
      auto field = json::text(*pair, "field");
      if (!field) continue;
      std::string name = rename_flow_result_field(*field);
      // This is the service's own pointer to the log record, not a column of the flow log.
      if (name == "@ptr") continue;
      fields[std::move(name)] = json::text(*pair, "value").value_or("");
    }
    Json object = Json::object();
    for (auto& [k, v] : fields) object[k] = v;
    rows.push_back(std::move(object));
  }
  Json out = Json::object();
  out["status"] = status ? ascii_lower(*status) : std::string("unknown");
  out["rows"] = std::move(rows);
  out["recordsMatched"] = statistic(answer, "recordsMatched");
  out["recordsScanned"] = statistic(answer, "recordsScanned");
  out["bytesScanned"] = statistic(answer, "bytesScanned");
  return out;
}

}  // namespace calderix::vpc
