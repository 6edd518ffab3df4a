// The DynamoDB commands against dynalite, the DynamoDB peer started by
// tools/services.d/dynalite.sh (CALDERIX_DYNALITE_URL), seeded by seed_dynalite.sh. Our items are
// compared with what the aws CLI reads for the same request.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "support/aws_profiles.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws.hpp"
#include "support/temp_home.hpp"

#include <nlohmann/json.hpp>

using namespace calderix;
using namespace calderix::testing;

namespace {

// Null when the variable is not set, which the fixture takes as the sign to skip.
const char* dynalite_url() { return std::getenv("CALDERIX_DYNALITE_URL"); }

// A value with its members in no particular order, to compare documents by content.
nlohmann::json unordered(const Json& value) { return nlohmann::json::parse(value.dump()); }

// Gives each test its own home with two profiles and a fresh command harness, all pointed at the
// local peer through the environment.
class DynamoCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip returns from here before the harness exists. `TearDown` still runs, and resetting the
    // empty optional does nothing.
    if (!dynalite_url()) GTEST_SKIP() << "dynalite is not running (tools/services.d/dynalite.sh)";
    // `noregion` has keys but no region, so the missing-region refusal can be reached without also
    // failing on credentials.
    write_aws_profiles(home, "[profile test]\nregion = eu-west-1\n[profile noregion]\n",
                       static_keys("test", "AKIDDYNALITE", "dynalite-secret") +
                           static_keys("noregion", "AKIDDYNALITE", "dynalite-secret"));
    ::setenv("AWS_ENDPOINT_URL_DYNAMODB", dynalite_url(), 1);
    ::unsetenv("AWS_REGION");  // it would choose the region of every profile, as for the aws CLI
    // Built last, so the profiles and the endpoint variable are in place before any command can
    // look at them.
    commands.emplace(CommandHarness::quiet(), std::chrono::seconds(30));
  }
  void TearDown() override {
    // The harness goes before the variables are cleared, so no command outlives the endpoint it
    // was pointed at.
    commands.reset();
    ::unsetenv("AWS_ENDPOINT_URL_DYNAMODB");
    ::unsetenv("AWS_REGION");
  }

  Json read(Json request) { return commands->ok("read_dynamodb_items", args(std::move(request))); }
  std::string refused_read(Json request) { return commands->refused("read_dynamodb_items", args(std::move(request))); }
  // The blank region makes the command use the profile's own, `eu-west-1`, the same one that is
  // passed to the CLI below.
  static Json args(Json request) { return {{"profile", "test"}, {"region", ""}, {"request", std::move(request)}}; }

  // The items the aws CLI reads with these arguments.
  Json cli_items(std::vector<std::string> argv) {
    // Callers give just the operation and its options; the program and service names go in front
    // and the shared options at the end. The URL can't be null here, since `SetUp` has skipped the
    // test in that case.
    argv.insert(argv.begin(), {"aws", "dynamodb"});
    for (const char* a : {"--endpoint-url", dynalite_url(), "--output", "json", "--region", "eu-west-1"}) argv.push_back(a);
    int code = -1;
    // The credentials come through the environment, so the CLI needs no profile from the temporary
    // home.
    std::string out = capture_output(argv, &code, {"AWS_ACCESS_KEY_ID=AKIDDYNALITE", "AWS_SECRET_ACCESS_KEY=x"});
    EXPECT_EQ(code, 0) << out;
    // The CLI may print nothing when no item is found; that is read as an empty object and ends as
    // an empty list.
    Json answer = Json::parse(out.empty() ? "{}" : out);
    // A single item is wrapped in an array so that a get can be compared with our `items` just
    // like a query.
    if (answer.contains("Item")) return Json::array({answer["Item"]});
    return answer.value("Items", Json::array());
  }

  // Declared before the harness, so the directory outlives it.
  TempHome home;
  std::optional<CommandHarness> commands;
};

// Starts from all orders of partition `c1`; members of `more` are added, or replace the default of
// the same name.
Json query(Json more) {
  Json r = {{"table", "orders"}, {"operation", "query"}, {"key", {{"pk", {{"S", "c1"}}}}}};
  r.update(more);
  return r;
}

}  // namespace

TEST_F(DynamoCommands, TablesInPagesOfAHundred) {
  // The profile comes back as typed, spaces included, although the lookup finds `test`; the region
  // comes back resolved.
  Json first = commands->ok("list_dynamodb_tables", {{"profile", " test "}, {"region", ""}, {"nextTable", ""}});
  EXPECT_EQ(first["profile"], " test ");
  EXPECT_EQ(first["region"], "eu-west-1");
  ASSERT_EQ(first["tables"].size(), 100u);
  EXPECT_EQ(first["tables"][0], "orders");
  EXPECT_EQ(first["nextTable"], "t-098");
  Json second = commands->ok("list_dynamodb_tables", {{"profile", "test"}, {"region", " eu-west-1 "}, {"nextTable", "t-098"}});
  // 100 names on the first page and 22 here make 122 tables, and the null cursor marks the end.
  EXPECT_EQ(second["tables"].size(), 22u);
  EXPECT_EQ(second["tables"][21], "users");
  EXPECT_TRUE(second["nextTable"].is_null());
  // Leaving the cursor out means the same as sending it blank: start at the first table.
  EXPECT_EQ(commands->ok("list_dynamodb_tables", {{"profile", "test"}, {"region", ""}})["tables"][0], "orders");
}

TEST_F(DynamoCommands, ClientRefusalsComeBeforeAnyRequest) {
  struct Case {
    Json args;
    std::string text;
  };
  // The first case has a blank profile and a blank table and gets the profile's sentence, so the
  // profile is checked first. The last table name contains `sso` and `token`, yet the answer stays
  // a plain describe failure and doesn't ask for a sign-in.
  for (const auto& c : std::vector<Case>{
           {{{"profile", "  "}, {"region", ""}, {"table", " "}}, "Select an AWS profile first."},
           {{{"profile", "noregion"}, {"region", ""}, {"table", "orders"}}, "Choose an AWS region first."},
           {{{"profile", "test"}, {"region", "x.example/"}, {"table", "orders"}}, "Choose a valid AWS region."},
           {{{"profile", "test"}, {"region", ""}, {"table", "  "}}, "Select a table first."},
           {{{"profile", "test"}, {"region", ""}, {"table", "sso-token-archive"}},
            "Could not describe DynamoDB table with AWS profile 'test'. Check the table, region, and permissions."},
       }) {
    EXPECT_EQ(commands->refused("describe_dynamodb_table", c.args), c.text) << c.args.dump();
  }
}

TEST_F(DynamoCommands, DescribesKeysAndIndexesGlobalFirst) {
  Json d = commands->ok("describe_dynamodb_table", {{"profile", "test"}, {"region", ""}, {"table", "orders"}});
  EXPECT_EQ(d["status"], "ACTIVE");
  EXPECT_TRUE(d["arn"].get<std::string>().ends_with(":table/orders"));  // dynalite names its own region
  EXPECT_TRUE(d["itemCount"].is_number());  // dynalite reports 0 until its counters catch up
  // Comparing the dumped text also pins the order of the members, which a comparison of parsed
  // values would not.
  EXPECT_EQ(d["partitionKey"].dump(), R"({"name":"pk","kind":"S"})");
  EXPECT_EQ(d["sortKey"].dump(), R"({"name":"sk","kind":"N"})");
  EXPECT_EQ(d["indexes"].dump(),
            R"([{"name":"byStatus","kind":"global","partitionKey":{"name":"status","kind":"S"},"sortKey":{"name":"createdAt","kind":"N"}},)"
            R"({"name":"byTotal","kind":"local","partitionKey":{"name":"pk","kind":"S"},"sortKey":{"name":"total","kind":"N"}}])");
  // A table without a sort key gives null, but one without indexes gives an empty array.
  Json u = commands->ok("describe_dynamodb_table", {{"profile", "test"}, {"region", ""}, {"table", "users"}});
  EXPECT_TRUE(u["sortKey"].is_null());
  EXPECT_EQ(u["indexes"].dump(), "[]");
}

TEST_F(DynamoCommands, GetFoundAndNotFound) {
  Json found = read({{"table", "users"}, {"operation", "get"}, {"key", {{"id", {{"S", "u1"}}}}}});
  EXPECT_EQ(found["items"].dump(), R"([{"active":{"BOOL":true},"gone":{"NULL":true},"id":{"S":"u1"},"name":{"S":"Ada"}}])");
  EXPECT_EQ(found["count"], 1);
  EXPECT_TRUE(found["nextKey"].is_null());
  // The CLI may list the attributes in another order, so both sides are compared by content.
  EXPECT_EQ(unordered(found["items"]), unordered(cli_items({"get-item", "--table-name", "users", "--key", R"({"id":{"S":"u1"}})"})));
  Json missing = read({{"table", "users"}, {"operation", "get"}, {"key", {{"id", {{"S", "nobody"}}}}}});
  // A missing item is an empty page and not an error. The read still costs half a unit, the price
  // of a small eventually consistent read.
  EXPECT_EQ(missing.dump(), R"({"items":[],"count":0,"scannedCount":0,"consumedCapacity":0.5,"nextKey":null})");
}

TEST_F(DynamoCommands, EachSortConditionOnTableAndIndexes) {
  // An empty `cli` means that only the count is checked; otherwise the same condition is also read
  // through the CLI.
  struct Case {
    Json request;
    std::size_t count;
    std::vector<std::string> cli;
  };
  const std::string c1 = R"(":pk":{"S":"c1"})";
  // The counts fit sort keys running from 1 to 30: below 5 gives 4 items, up to 5 gives 5, above
  // 25 gives 5, from 25 gives 6, and 10 to 12 gives 3 because both ends of a range count.
  for (const auto& c : std::vector<Case>{
           {query({{"sortCondition", "eq"}, {"sortValue", {{"N", "5"}}}}), 1, {"--key-condition-expression", "pk = :pk AND sk = :sk", "--expression-attribute-values", "{" + c1 + R"(,":sk":{"N":"5"}})"}},
           {query({{"sortCondition", "lt"}, {"sortValue", {{"N", "5"}}}}), 4, {"--key-condition-expression", "pk = :pk AND sk < :sk", "--expression-attribute-values", "{" + c1 + R"(,":sk":{"N":"5"}})"}},
           {query({{"sortCondition", "lte"}, {"sortValue", {{"N", "5"}}}}), 5, {}},
           {query({{"sortCondition", "gt"}, {"sortValue", {{"N", "25"}}}}), 5, {}},
           {query({{"sortCondition", "gte"}, {"sortValue", {{"N", "25"}}}, {"scanForward", false}}), 6,
            {"--key-condition-expression", "pk = :pk AND sk >= :sk", "--expression-attribute-values", "{" + c1 + R"(,":sk":{"N":"25"}})", "--no-scan-index-forward"}},
           {query({{"sortCondition", "between"}, {"sortValue", {{"N", "10"}}}, {"sortValueEnd", {{"N", "12"}}}}), 3, {}},
           {query({{"index", "byTotal"}, {"sortCondition", "gt"}, {"sortValue", {{"N", "70"}}}, {"consistentRead", true}}), 2, {}},
           {{{"table", "orders"}, {"operation", "query"}, {"index", "byStatus"}, {"key", {{"status", {{"S", "open"}}}}},
             {"sortCondition", "gte"}, {"sortValue", {{"N", "1700000020"}}}, {"limit", 1000}},
            6,
            {"--index-name", "byStatus", "--key-condition-expression", "#s = :s AND createdAt >= :t", "--expression-attribute-names",
             R"({"#s":"status"})", "--expression-attribute-values", R"({":s":{"S":"open"},":t":{"N":"1700000020"}})"}},
       }) {
    Json page = read(c.request);
    EXPECT_EQ(page["items"].size(), c.count) << c.request.dump();
    EXPECT_EQ(page["count"], c.count);
    // Each result fits on one page, so a cursor here would mean that the count above is
    // incomplete.
    EXPECT_TRUE(page["nextKey"].is_null());
    if (!c.cli.empty()) {
      std::vector<std::string> argv = {"query", "--table-name", "orders"};
      argv.insert(argv.end(), c.cli.begin(), c.cli.end());
      EXPECT_EQ(unordered(page["items"]), unordered(cli_items(argv))) << c.request.dump();
    }
  }
  // Descending order as asked.
  Json down = read(query({{"sortCondition", "gte"}, {"sortValue", {{"N", "29"}}}, {"scanForward", false}}));
  EXPECT_EQ(down["items"][0]["sk"].dump(), R"({"N":"30"})");
}

TEST_F(DynamoCommands, AFilteredScanPagesWithItsCursor) {
  Json request = {{"table", "orders"}, {"operation", "scan"}, {"filterExpression", "#s = :s"},
                  {"expressionNames", {{"#s", "status"}}}, {"expressionValues", {{":s", {{"S", "open"}}}}}, {"limit", 10}};
  std::size_t open = 0, pages = 0;
  Json page = read(request);
  // The limit applies to items scanned, before the filter, so a page may hold few matches or none.
  // Only a null cursor ends the loop; stopping at an empty page could lose later matches.
  while (true) {
    ++pages;
    EXPECT_LE(page["scannedCount"].get<int>(), 10);
    for (auto& item : page["items"]) EXPECT_EQ(item["status"].dump(), R"({"S":"open"})");
    open += page["items"].size();
    if (page["nextKey"].is_null()) break;
    // The cursor is sent back just as it was received, with the rest of the request unchanged.
    request["exclusiveStartKey"] = page["nextKey"];
    page = read(request);
  }
  // The matches are summed over all pages. At most 10 items are scanned per page, so the four or
  // more pages expected below mean the filter was spread over several reads.
  EXPECT_EQ(open, 17u);
  EXPECT_GE(pages, 4u);
}

TEST_F(DynamoCommands, ATypoInAFilterShowsWhatTheServiceSaid) {
  const std::string typo = refused_read({{"table", "orders"}, {"operation", "scan"}, {"filterExpression", "status == :token"},
                                         {"expressionValues", {{":token", {{"S", "x"}}}}}});
  // The service's own text is passed on, because it is what points to the typo. The word `token`
  // in the expression must not turn it into advice on permissions or signing in.
  EXPECT_TRUE(typo.starts_with("AWS refused the request to scan DynamoDB table: Invalid FilterExpression")) << typo;
  EXPECT_EQ(typo.find("permission"), std::string::npos) << typo;
  // The sort key of `orders` is a number, and a prefix test has no meaning for it.
  EXPECT_EQ(refused_read(query({{"sortCondition", "begins_with"}, {"sortValue", {{"N", "1"}}}})),
            "Begins with requires a string or binary sort key.");
  EXPECT_EQ(refused_read(query({{"index", "byStatus"}, {"consistentRead", true}})),
            "Global secondary indexes do not support strong consistency.");
}
