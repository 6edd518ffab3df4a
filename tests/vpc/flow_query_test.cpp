// Flow logs as the catalogue reads them and the flow queries written for them: formats, query
// issues, the filter checks, the four query texts, bucket widths, limits and result rows.
#include <gtest/gtest.h>

#include "vpc/flow_log.hpp"
#include "vpc/flow_query.hpp"

namespace flow_query_test {

using namespace calderix;
using namespace calderix::vpc;

namespace {

// The order matters: parse hands its wildcards to these names by position, so a swapped pair would
// put one column's values under another's name. The list is both the expected result for a log
// without a format and the input to the query tests.
const std::vector<std::string> kDefaultFields = {"version", "account-id", "interface-id", "srcaddr", "dstaddr",
                                                 "srcport", "dstport",    "protocol",     "packets", "bytes",
                                                 "start",   "end",        "action",       "log-status"};

// Keys in extra replace the base ones, so a case can spoil one property, such as logGroupName, and
// leave the rest of a queryable log as it was.
Json flow_log(Json extra) {
  Json f = {{"flowLogId", "fl-0a000001"}, {"resourceId", "vpc-0a1b2c3d"}, {"logGroupName", "/vpc/flows"}};
  for (auto& [k, v] : extra.items()) f[k] = v;
  return f;
}

// pieces(2) gives "${f0} ${f1}": well-formed pieces whose names are none of the needed fields, so
// the count alone decides between readable and unreadable.
std::string pieces(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? " ${f" : "${f") + std::to_string(i) + "}";
  return out;
}

}  // namespace

TEST(VpcFlowLogRecord, FormatsAndQueryIssues) {
  struct Case {
    Json extra;
    std::size_t fields;
    std::optional<std::string> issue;
  };
  const std::string lacks = "The custom format lacks fields Calderix needs: dstport, protocol, packets, bytes, action.";
  const std::string unreadable = "Calderix could not read this flow log's custom format.";
  // A format of blanks counts as absent and yields the 14 default fields, and a double space
  // between pieces is accepted. One bad piece, such as a capital letter in a name or a bare word,
  // empties the whole field list instead of dropping that piece. The limit sits at 64 pieces: 64
  // parse, 65 do not.
  const Case cases[] = {
      {Json::object(), 14, std::nullopt},
      {{{"logFormat", "  \t "}}, 14, std::nullopt},
      {{{"logFormat", "${srcaddr}  ${dstaddr}"}}, 2, lacks},
      {{{"logFormat", "${srcaddr} ${dstAddr}"}}, 0, unreadable},
      {{{"logFormat", "${srcaddr} dstaddr"}}, 0, unreadable},
      {{{"logFormat", pieces(64)}}, 64, std::string("The custom format lacks fields Calderix needs: srcaddr, dstaddr, "
                                                    "dstport, protocol, packets, bytes, action.")},
      {{{"logFormat", pieces(65)}}, 0, unreadable},
      // S3 is named before the missing fields; any other destination is Firehose's sentence.
      {{{"logDestinationType", "s3"}, {"logFormat", "${srcaddr}"}}, 1,
       std::string("Flow logs delivered to S3 are queried with Athena, which Calderix does not support yet.")},
      {{{"logDestinationType", "kinesis-data-firehose"}}, 14,
       std::string("Flow logs delivered to Kinesis Data Firehose cannot be queried from Calderix.")},
      {{{"logGroupName", ""}}, 14, std::string("This flow log has no CloudWatch log group.")},
  };
  for (const Case& c : cases) {
    const VpcFlowLog log = build_vpc_flow_log(flow_log(c.extra));
    EXPECT_EQ(log.fields.size(), c.fields) << c.extra.dump();
    EXPECT_EQ(log.query_issue, c.issue) << c.extra.dump();
    EXPECT_EQ(log.queryable(), !c.issue.has_value());
  }
  const VpcFlowLog plain = build_vpc_flow_log(flow_log(Json::object()));
  EXPECT_EQ(plain.fields, kDefaultFields);
  // The input has no logFormat, so the default is filled in: 101 characters of names, 42 for the
  // "${" and "}" around 14 fields, and 13 spaces make 156.
  EXPECT_EQ(plain.log_format.size(), 156u);
  // Comparing the dumped text fixes the key order as well as the values. Absent details appear as
  // null rather than being left out, while trafficType falls back to ALL.
  EXPECT_EQ(flow_log_json(plain).dump(),
            R"({"id":"fl-0a000001","resourceId":"vpc-0a1b2c3d","scope":"vpc","destinationType":"cloud-watch-logs",)"
            R"("logGroupName":"/vpc/flows","destination":null,"trafficType":"ALL","logFormat":")" +
                std::string(kDefaultLogFormat) +
                R"(","fields":["version","account-id","interface-id","srcaddr","dstaddr","srcport","dstport","protocol",)"
                R"("packets","bytes","start","end","action","log-status"],"status":null,"deliverStatus":null,)"
                R"("deliverError":null,"maxAggregationSeconds":null,"queryable":true,"queryIssue":null,)"
                R"("storedBytes":null,"retentionDays":null})");
  // The prefix counts together with its hyphen: "subnet-" with nothing after it is a subnet,
  // "subnet" is not.
  const std::pair<const char*, const char*> scopes[] = {{"subnet-0a", "subnet"}, {"subnet-", "subnet"}, {"subnet", "other"},
                                                        {"eni-", "interface"}, {"vpc-", "vpc"},       {"", "other"},
                                                        {"tgw-attach-1", "other"}};
  for (const auto& [id, scope] : scopes) EXPECT_EQ(flow_log_scope(id), scope) << id;
}

TEST(VpcFlowQuery, TheWorkedTimelineByteForByte) {
  VpcFlowFilters filters;
  filters.action = "ACCEPT";
  // With no limit asked for, timeline settles on 2000, and a 60-minute range gives one-minute
  // buckets. The first action filter drops lines whose parsed action is neither word; the user's
  // ACCEPT follows as a filter of its own. Names lose their hyphens, so account-id becomes
  // accountid.
  const FlowQueryText q = build_flow_query("timeline", kDefaultFields, 60, filters, settle_flow_limit("timeline", {}));
  ASSERT_TRUE(q.ok);
  EXPECT_EQ(q.text,
            "parse @message \"* * * * * * * * * * * * * *\" as version, accountid, interfaceid, srcaddr, dstaddr, "
            "srcport, dstport, protocol, packets, bytes, start, end, action, logstatus\n"
            "| filter action = \"ACCEPT\" or action = \"REJECT\"\n"
            "| filter action = \"ACCEPT\"\n"
            "| stats sum(bytes) as totalbytes, sum(packets) as totalpackets, count(*) as flows by bin(1m), action\n"
            "| limit 2000");
}

TEST(VpcFlowQuery, KindsFiltersAndFormats) {
  VpcFlowFilters port;
  port.port = 443;
  const FlowQueryText conversations = build_flow_query("conversations", kDefaultFields, 60, port, 2000);
  ASSERT_TRUE(conversations.ok);
  EXPECT_NE(conversations.text.find("\n| filter dstport = \"443\" or srcport = \"443\"\n| stats sum(bytes) as totalbytes, "
                                    "sum(packets) as totalpackets, count(*) as flows by srcaddr, dstaddr, dstport, "
                                    "protocol, action, interfaceid\n| sort totalbytes desc\n| limit 2000"),
            std::string::npos)
      << conversations.text;

  // A custom format without srcport or interface-id: the port filter on dstport alone, no suffix.
  const std::vector<std::string> custom = {"srcaddr", "dstaddr", "dstport", "protocol", "packets", "bytes", "action"};
  VpcFlowFilters all;
  // Zero is a port to filter on, not a sign for "no filter": it must come out as dstport = "0".
  all.port = 0;
  all.address = "10.0.";
  const FlowQueryText rejected = build_flow_query("rejected", custom, 60, all, 500);
  ASSERT_TRUE(rejected.ok);
  // The REJECT filter that belongs to this kind comes after the user's port and address filters.
  // The address uses like, so "10.0." can match part of either end.
  EXPECT_EQ(rejected.text,
            "parse @message \"* * * * * * *\" as srcaddr, dstaddr, dstport, protocol, packets, bytes, action\n"
            "| filter action = \"ACCEPT\" or action = \"REJECT\"\n| filter dstport = \"0\"\n"
            "| filter srcaddr like \"10.0.\" or dstaddr like \"10.0.\"\n| filter action = \"REJECT\"\n"
            "| stats count(*) as flows, sum(packets) as totalpackets, sum(bytes) as totalbytes by srcaddr, dstaddr, "
            "dstport, protocol\n| sort flows desc\n| limit 500");
  VpcFlowFilters eni;
  eni.interface_id = "eni-0a1b2c3d";
  const FlowQueryText records = build_flow_query("records", kDefaultFields, 60, eni, 1000);
  ASSERT_TRUE(records.ok);
  EXPECT_NE(records.text.find("| filter interfaceid = \"eni-0a1b2c3d\"\n| display @timestamp, version, accountid"),
            std::string::npos);
  EXPECT_TRUE(records.text.ends_with("logstatus\n| sort @timestamp desc\n| limit 1000"));
  // When ok is false, text carries a sentence for the user in place of a query, so a caller must
  // test ok before running it.
  const FlowQueryText no_eni = build_flow_query("records", custom, 60, eni, 1000);
  EXPECT_FALSE(no_eni.ok);
  EXPECT_EQ(no_eni.text, "This flow log's format has no interface-id field to filter on.");
  const FlowQueryText lacking = build_flow_query("timeline", {"srcaddr", "dstaddr"}, 60, {}, 1);
  EXPECT_FALSE(lacking.ok);
  EXPECT_EQ(lacking.text, "This flow log's format lacks fields Calderix needs: dstport, protocol, packets, bytes, action.");
}

TEST(VpcFlowQuery, FilterChecksInOrder) {
  struct Case {
    VpcFlowFilters f;
    std::optional<std::string> sentence;
  };
  const std::string action = "Action filter must be ACCEPT or REJECT.";
  const std::string port = "Port filter must be between 0 and 65535.";
  const std::string address = "Address filter accepts only IPv4/IPv6 characters (digits, a\u2013f, '.', ':').";
  const std::string eni = "Interface filter must be a network interface ID (eni-\u2026).";
  // The values go in as action, port, address and interface. An empty string is a value that fails
  // its check, unlike an unset one. The 46 ones use allowed characters, so it is their length that
  // fails. Refusing a quote mark matters because the address is placed between quotes in the query
  // text. Interface IDs take hex digits in either case after a lower-case "eni-", but 7 or 33 of
  // them are refused.
  const Case cases[] = {
      {{"accept", {}, {}, {}}, action},
      {{"", {}, {}, {}}, action},
      {{"REJECT", 65535, "fe80::1", "eni-0A1B2C3D"}, std::nullopt},
      {{{}, 65536, {}, {}}, port},
      {{{}, {}, "10.0.0.0/16", {}}, address},
      {{{}, {}, "", {}}, address},
      {{{}, {}, std::string(46, '1'), {}}, address},
      {{{}, {}, "10.0.\"", {}}, address},
      {{{}, {}, {}, "eni-0a1b2c3"}, eni},
      {{{}, {}, {}, "ENI-0a1b2c3d"}, eni},
      {{{}, {}, {}, "eni-" + std::string(33, 'a')}, eni},
      // Several wrong: the first in order.
      {{"x", 70000, "/", "eni-"}, action},
      {{{}, 70000, "/", "eni-"}, port},
  };
  for (const Case& c : cases) EXPECT_EQ(check_flow_filters(c.f), c.sentence);
}

TEST(VpcFlowQuery, IdsBinsAndLimits) {
  // Eight and 32 hex digits pass, 7 and 33 fail; the digits may be upper case, the prefix may not.
  const std::pair<const char*, bool> ids[] = {{"fl-0a1b2c3d", true},     {"fl-0A1B2C3D", true}, {"fl-0a1b2c3", false},
                                              {"FL-0a1b2c3d", false},    {"fl-0a1b2c3g", false},
                                              {"fl-0123456789abcdef0123456789abcdef", true},
                                              {"fl-0123456789abcdef0123456789abcdef0", false}};
  for (const auto& [id, ok] : ids) EXPECT_EQ(is_flow_log_id(id), ok) << id;
  const std::pair<std::string, bool> query_ids[] = {
      {"", false}, {std::string(64, 'a'), true}, {std::string(65, 'a'), false}, {"0A-b", true}, {"a_b", false}, {"a b", false}};
  for (const auto& [id, ok] : query_ids) EXPECT_EQ(is_flow_query_id(id), ok) << id;
  // The pairs fit one rule: the smallest step on offer for which range / step, rounded down, is at
  // most 90. 181 / 2 gives 90 and keeps two minutes; 182 / 2 gives 91 and moves on to five.
  // Likewise 16380 / 180 is 91, so the step becomes 360.
  const std::pair<std::uint32_t, std::uint32_t> bins[] = {{5, 1},    {90, 1},     {91, 2},     {181, 2},  {182, 5},
                                                          {910, 15}, {5459, 60},  {10080, 180}, {16380, 360}};
  for (const auto& [range, bin] : bins) EXPECT_EQ(flow_bin_minutes(range), bin) << range;
  // An explicit 0 is raised to 1, while an absent limit takes the kind's default. Too large a
  // request is cut to the kind's cap, 5000 for conversations but 1000 for records.
  EXPECT_EQ(settle_flow_limit("timeline", 0u), 1u);
  EXPECT_EQ(settle_flow_limit("conversations", 100000u), 5000u);
  EXPECT_EQ(settle_flow_limit("rejected", std::nullopt), 500u);
  EXPECT_EQ(settle_flow_limit("records", 100000u), 1000u);
  EXPECT_FALSE(is_flow_query_kind("Timeline"));
}

TEST(VpcFlowQuery, ResultRowsRenamedAndSorted) {
  // "bin(" is enough to make a bucket, so the width inside the brackets does not matter; a bare
  // "bin" keeps its name.
  const std::pair<const char*, const char*> names[] = {{"totalbytes", "bytes"}, {"totalpackets", "packets"},
                                                       {"bin(5m)", "bucket"},   {"bin(", "bucket"},
                                                       {"bin", "bin"},          {"flows", "flows"},
                                                       {"", ""},                {"Totalbytes", "Totalbytes"}};
  for (const auto& [from, to] : names) EXPECT_EQ(rename_flow_result_field(from), to);
  // One row holds the awkward cells: @ptr and the cell without a field name are dropped, flows
  // without a value becomes an empty string, and the second action replaces the first, so REJECT
  // remains. Keys come out sorted after renaming, which puts bucket before bytes.
  const Json answer = {
      {"status", "Complete"},
      {"results",
       Json::array({Json::array({{{"field", "totalbytes"}, {"value", "10"}},
                                 {{"field", "bin(1m)"}, {"value", "2024-05-01 12:00:00.000"}},
                                 {{"field", "action"}, {"value", "ACCEPT"}},
                                 {{"field", "@ptr"}, {"value", "Cm"}},
                                 {{"value", "nameless"}},
                                 {{"field", "flows"}},
                                 {{"field", "action"}, {"value", "REJECT"}}})})},
      {"statistics", {{"recordsMatched", 3.0}, {"recordsScanned", 40.0}, {"bytesScanned", 512.0}}}};
  EXPECT_EQ(flow_query_results(answer).dump(),
            R"({"status":"complete","rows":[{"action":"REJECT","bucket":"2024-05-01 12:00:00.000","bytes":"10","flows":""}],)"
            R"("recordsMatched":3.0,"recordsScanned":40.0,"bytesScanned":512.0})");
  // An empty answer still yields the full shape, with an unknown status, no rows and zero counts.
  EXPECT_EQ(flow_query_results(Json::object()).dump(),
            R"({"status":"unknown","rows":[],"recordsMatched":0.0,"recordsScanned":0.0,"bytesScanned":0.0})");
  EXPECT_EQ(flow_query_results({{"status", "SomethingNew"}})["status"], "somethingnew");
}

}  // namespace flow_query_test
