// What the page asks to read from a table (one item by key, a page of a query, a page of a
// scan), the checks it must pass against the table's own keys and indexes, the one DynamoDB
// request built from it, and the page of items answered.
//
// The tokens "#pk", "#sk", ":pk", ":sk" and ":sk_end" belong to the key condition of a query;
// the page's own expressions may use any other "#" and ":" tokens.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/codec/describe.hpp"
#include "core/json/json.hpp"
#include "dynamodb/table_detail.hpp"

namespace calderix::dynamodb {

inline constexpr std::int32_t kDefaultPageLimit = 50;

struct ReadRequest {
  std::string table;
  std::string operation;  // "get", "query" or "scan"
  std::optional<std::string> index;
  std::optional<std::map<std::string, Json>> key;
  std::optional<std::string> sort_condition;
  std::optional<Json> sort_value;
  std::optional<Json> sort_value_end;
  std::optional<std::string> filter_expression;
  std::optional<std::string> projection_expression;
  std::optional<std::map<std::string, std::string>> expression_names;
  std::optional<std::map<std::string, Json>> expression_values;
  std::optional<std::map<std::string, Json>> exclusive_start_key;
  std::optional<std::int32_t> limit;
  std::optional<bool> scan_forward;
  std::optional<bool> consistent_read;
};

struct ItemsPage {
  std::vector<Json> items;
  std::int32_t count = 0;
  std::int32_t scanned_count = 0;
  std::optional<double> consumed_capacity;
  std::optional<Json> next_key;
};

// Throws UserError with the first sentence that applies.
void validate_read_request(const ReadRequest& request, const TableDetail& table);

// Throws UserError unless the value is a non-empty scalar of the key attribute's kind.
void check_key_value(const Json& value, const KeyAttribute& key);

// The AWS operation ("GetItem", "Query", "Scan") and its parameters for a checked request.
struct ItemRequest {
  std::string operation;
  Json params;
};
ItemRequest build_item_request(const ReadRequest& request, const TableDetail& table);

// The page of an answer to the request's operation; the answer's items are moved into it.
ItemsPage items_page(const std::string& operation, Json answer);

// The page as the pages receive it, written once: the items are moved, never copied.
Json items_page_json(ItemsPage page);

}  // namespace calderix::dynamodb

template <>
struct calderix::codec::Record<calderix::dynamodb::ReadRequest> {
  using A = calderix::dynamodb::ReadRequest;
  static constexpr std::string_view name = "ReadRequest";
  static constexpr bool deny_unknown = true;
  static constexpr bool array_form = true;
  static auto fields() {
    return std::make_tuple(
        required("table", &A::table), required("operation", &A::operation), optional("index", &A::index),
        optional("key", &A::key), optional("sortCondition", &A::sort_condition), optional("sortValue", &A::sort_value),
        optional("sortValueEnd", &A::sort_value_end), optional("filterExpression", &A::filter_expression),
        optional("projectionExpression", &A::projection_expression),
        optional("expressionNames", &A::expression_names), optional("expressionValues", &A::expression_values),
        optional("exclusiveStartKey", &A::exclusive_start_key), optional("limit", &A::limit),
        optional("scanForward", &A::scan_forward), optional("consistentRead", &A::consistent_read));
  }
};

CALDERIX_RECORD(calderix::dynamodb::ItemsPage, "ItemsPage", false, required("items", &A::items),
                required("count", &A::count), required("scannedCount", &A::scanned_count),
                optional("consumedCapacity", &A::consumed_capacity), optional("nextKey", &A::next_key));
