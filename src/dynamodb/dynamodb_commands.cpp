#include "dynamodb/dynamodb_commands.hpp"

#include "aws/client.hpp"
#include "aws/names.hpp"
#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "core/text/white_space.hpp"
#include "dynamodb/dynamodb_texts.hpp"

namespace calderix::dynamodb {

namespace {

constexpr char kInvalidRegion[] = "Choose a valid AWS region.";

// Calls the operation; a failure becomes the DynamoDB sentence naming the profile as sent.
Task<Json> call(const aws::ServiceClient& client, std::string_view operation, Json params, const std::string& profile,
                std::string_view action) {
  std::exception_ptr failure;
  try {
    co_return co_await client.call(operation, std::move(params));
  } catch (...) {
    failure = std::current_exception();
  }
  throw UserError(dynamodb_error_text(profile, action, failure));
}

Task<TableDetail> describe_table_detail(const aws::ServiceClient& client, const std::string& profile,
                                        const std::string& table) {
  if (trim_whitespace(table).empty()) throw UserError("Select a table first.");
  Json params = Json::object();
  params["TableName"] = table;
  Json answer = co_await call(client, "DescribeTable", std::move(params), profile, actions::kDescribeTable);
  co_return table_detail_of(answer, table);
}

std::string_view action_of(const std::string& operation) {
  if (operation == "GetItem") return actions::kGetItem;
  if (operation == "Query") return actions::kQuery;
  return actions::kScan;
}

}  // namespace

Task<aws::ClientAndRegion> dynamodb_client(const std::string& profile, const std::string& region,
                                           aws::ConfigLoader base) {
  const std::string_view name = trim_whitespace(profile);
  if (name.empty()) throw UserError("Select an AWS profile first.");
  const std::string_view wanted = trim_whitespace(region);
  if (!wanted.empty() && !aws::is_valid_region_name(wanted)) throw UserError(kInvalidRegion);
  base.profile = std::string(name);
  base.region = std::string(wanted);
  base.region_from_profile_only = false;
  aws::SdkConfig config = co_await base.load();
  if (config.region.empty()) throw UserError("Choose an AWS region first.");
  if (!aws::is_valid_region_name(config.region)) throw UserError(kInvalidRegion);
  std::string resolved = config.region;
  co_return aws::ClientAndRegion{aws::ServiceClient(std::move(config), aws::services::dynamodb), std::move(resolved)};
}

Task<TablePage> list_dynamodb_tables(std::string profile, std::string region, std::optional<std::string> next_table,
                                     aws::ConfigLoader base) {
  auto [client, resolved] = co_await dynamodb_client(profile, region, std::move(base));
  Json params = Json::object();
  params["Limit"] = 100;
  if (next_table && !next_table->empty()) params["ExclusiveStartTableName"] = *next_table;
  Json answer = co_await call(client, "ListTables", std::move(params), profile, actions::kListTables);
  TablePage page;
  page.profile = std::move(profile);
  page.region = std::move(resolved);
  if (auto names = answer.find("TableNames"); names != answer.end() && names->is_array()) {
    for (const Json& n : *names) {
      if (n.is_string()) page.tables.push_back(n.get<std::string>());
    }
  }
  if (auto last = answer.find("LastEvaluatedTableName"); last != answer.end() && last->is_string()) {
    page.next_table = last->get<std::string>();
  }
  co_return page;
}

Task<TableDetail> describe_dynamodb_table(std::string profile, std::string region, std::string table,
                                          aws::ConfigLoader base) {
  auto [client, resolved] = co_await dynamodb_client(profile, region, std::move(base));
  co_return co_await describe_table_detail(client, profile, table);
}

Task<ItemsPage> read_dynamodb_items(std::string profile, std::string region, ReadRequest request,
                                    aws::ConfigLoader base) {
  auto [client, resolved] = co_await dynamodb_client(profile, region, std::move(base));
  const TableDetail table = co_await describe_table_detail(client, profile, request.table);
  validate_read_request(request, table);
  ItemRequest item_request = build_item_request(request, table);
  Json answer = co_await call(client, item_request.operation, std::move(item_request.params), profile,
                              action_of(item_request.operation));
  co_return items_page(item_request.operation, std::move(answer));
}

}  // namespace calderix::dynamodb
