// The DynamoDB commands as the pages call them: each reads its arguments record and runs the
// command of dynamodb_commands.hpp.
#include "dispatch/module.hpp"
#include "dynamodb/dynamodb_commands.hpp"

namespace calderix::dynamodb {
namespace {

using dispatch::CommandContext;

struct ListArgs {
  std::string profile;
  std::string region;
  std::optional<std::string> next_table;
};

struct TableArgs {
  std::string profile;
  std::string region;
  std::string table;
};

struct ReadArgs {
  std::string profile;
  std::string region;
  ReadRequest request;
};

}  // namespace
}  // namespace calderix::dynamodb

CALDERIX_RECORD(calderix::dynamodb::ListArgs, "DynamoListArgs", false, required("profile", &A::profile),
                required("region", &A::region), optional("nextTable", &A::next_table));
CALDERIX_RECORD(calderix::dynamodb::TableArgs, "DynamoTableArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("table", &A::table));
CALDERIX_RECORD(calderix::dynamodb::ReadArgs, "DynamoReadArgs", false, required("profile", &A::profile),
                required("region", &A::region), required("request", &A::request));

namespace calderix::dynamodb {
namespace {

Task<TablePage> list_tables(const ListArgs& a, CommandContext&) {
  return list_dynamodb_tables(a.profile, a.region, a.next_table);
}

Task<TableDetail> describe_table(const TableArgs& a, CommandContext&) {
  return describe_dynamodb_table(a.profile, a.region, a.table);
}

// A page of up to 1,000 items is written for the page once, its items moved.
Task<Json> read_items(const ReadArgs& a, CommandContext&) {
  ItemsPage page = co_await read_dynamodb_items(a.profile, a.region, a.request);
  co_return items_page_json(std::move(page));
}

}  // namespace

void register_module(dispatch::Module& module) {
  module.add("list_dynamodb_tables", &list_tables);
  module.add("describe_dynamodb_table", &describe_table);
  module.add("read_dynamodb_items", &read_items);
}

}  // namespace calderix::dynamodb
