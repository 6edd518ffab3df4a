/*
 * Turns a page's read request into one DynamoDB call and the answer into a page of items.
 * Validation comes first, against the table's own keys and indexes, and throws at the first rule
 * broken. Building then relies on that result: it dereferences the optional key, index and sort
 * values without testing them, so it must get the same request and table that passed. Typed values
 * go through the typed_json converters in both directions, which check them on the way in and
 * normalise them on the way out.
 */
#include "dynamodb/read_request.hpp"

#include <fmt/format.h>

#include "core/codec/codec.hpp"
#include "core/errors.hpp"
#include "core/text/white_space.hpp"
#include "dynamodb/typed_json.hpp"

namespace calderix::dynamodb {

namespace {

[[noreturn]] void refuse(const std::string& sentence) { throw UserError(sentence); }

constexpr char kOnlyTheKey[] = "Get item accepts only the complete table key.";

// An unset expression is not blank; only one that is present and holds nothing but white space is.
bool blank(const std::optional<std::string>& text) { return text && trim_whitespace(*text).empty(); }

template <class V>
Json object_of(const std::map<std::string, V>& members) {
  Json out = Json::object();
  for (const auto& [name, value] : members) out[name] = value;
  return out;
}

// The key attributes a request reads by: the named index's, else the table's.
struct Keys {
  // Both members refer into the TableDetail, so a Keys must not outlive the table it was taken
  // from.
  const KeyAttribute& partition;
  const std::optional<KeyAttribute>& sort;
};

Keys keys_of(const ReadRequest& r, const TableDetail& t) {
  if (r.index) {
    // Dereferenced without a null test: validate_read_request has already refused an index name
    // the table lacks.
    const IndexDetail* index = t.find_index(*r.index);
    return {index->partition_key, index->sort_key};
  }
  return {t.partition_key, t.sort_key};
}

const Json* member(const std::map<std::string, Json>& object, const std::string& name) {
  auto it = object.find(name);
  return it == object.end() ? nullptr : &it->second;
}

void check_names(const ReadRequest& r, bool query) {
  const auto& names = *r.expression_names;
  // The reserved tokens are refused for a query only, since build_item_request writes its own #pk
  // and #sk into the same map and would overwrite the page's. A get or scan may use them freely.
  if (query) {
    for (const auto& [name, value] : names) {
      if (name == "#pk" || name == "#sk") refuse("#pk and #sk are reserved for key conditions.");
    }
  }
  for (const auto& [name, value] : names) {
    if (name.empty() || name[0] != '#' || value.empty()) refuse("Expression names must map #tokens to attribute names.");
  }
}

void check_values(const ReadRequest& r, bool query) {
  const auto& values = *r.expression_values;
  if (query) {
    for (const auto& [name, value] : values) {
      if (name == ":pk" || name == ":sk" || name == ":sk_end") {
        refuse(":pk, :sk, and :sk_end are reserved for key conditions.");
      }
    }
  }
  for (const auto& [name, value] : values) {
    if (name.empty() || name[0] != ':') refuse("Expression values must use :tokens.");
  }
  // Called for its checks alone: it throws on a malformed typed value, and the converted result is
  // dropped. build_item_request converts again.
  dynamodb_item_from_json(object_of(values));
}

void check_get(const ReadRequest& r, const TableDetail& t) {
  if (r.index || r.filter_expression || r.exclusive_start_key || r.sort_condition || r.sort_value || r.sort_value_end) {
    refuse(kOnlyTheKey);
  }
  // Names are accepted only beside a projection, the one expression a get can carry. Values have
  // no use here, so even an empty map of them is refused.
  if ((r.expression_names && !r.projection_expression) || r.expression_values || r.scan_forward) refuse(kOnlyTheKey);
  if (!r.key) refuse("Enter the complete item key.");
  // The exact size together with the lookups below rules out extra attributes: two members, with
  // both key names found, can only be the full key.
  if (r.key->size() != (t.sort_key ? 2u : 1u)) refuse("Enter exactly the table key attributes.");
  const Json* partition = member(*r.key, t.partition_key.name);
  if (!partition) refuse("Partition key is required.");
  check_key_value(*partition, t.partition_key);
  if (t.sort_key) {
    const Json* sort = member(*r.key, t.sort_key->name);
    if (!sort) refuse("Sort key is required.");
    check_key_value(*sort, *t.sort_key);
  }
}

// Checks the key condition against the index's keys when one is named, otherwise the table's. The
// partition key alone is enough and reads the whole partition; a sort condition adds one value, or
// two for between.
void check_query(const ReadRequest& r, const TableDetail& t) {
  const Keys keys = keys_of(r, t);
  if (!r.key) refuse("Enter a partition key to query.");
  if (r.key->size() != 1) refuse("Query requires one partition key.");
  const Json* partition = member(*r.key, keys.partition.name);
  if (!partition) refuse("Partition key is required.");
  check_key_value(*partition, keys.partition);
  if (!r.sort_condition) {
    // A sort value without a condition would otherwise be silently left out of the request.
    if (r.sort_value || r.sort_value_end) refuse("Select a sort key condition.");
    return;
  }
  if (!keys.sort) refuse("Selected table or index has no sort key.");
  const std::string& c = *r.sort_condition;
  if (c != "eq" && c != "lt" && c != "lte" && c != "gt" && c != "gte" && c != "between" && c != "begins_with") {
    refuse("Unsupported sort key condition.");
  }
  if (!r.sort_value) refuse("Sort key value is required.");
  check_key_value(*r.sort_value, *keys.sort);
  if (c == "between") {
    if (!r.sort_value_end) refuse("Second sort key value is required.");
    check_key_value(*r.sort_value_end, *keys.sort);
    return;
  }
  if (r.sort_value_end) refuse("Second sort key value requires Between.");
  // DynamoDB's begins_with compares prefixes of strings or bytes, so a number key cannot use it.
  if (c == "begins_with" && keys.sort->kind == "N") refuse("Begins with requires a string or binary sort key.");
}

void check_cursor(const std::map<std::string, Json>& cursor) {
  if (cursor.empty()) refuse("Page cursor is invalid.");
  for (const auto& [name, value] : cursor) {
    // Key attributes are always a string, number or binary, so a cursor member must be an object
    // with exactly one of these types, such as {"N": "7"}. The conversion after the loop checks
    // the data itself.
    const bool scalar = value.is_object() && value.size() == 1 &&
                        (value.contains("S") || value.contains("N") || value.contains("B"));
    if (!scalar) refuse("Page cursor must contain scalar keys.");
  }
  dynamodb_item_from_json(object_of(cursor));
}

// The text appended to "#pk = :pk". The last return serves between, the only condition left once
// check_query has passed.
std::string_view sort_clause(const std::string& condition) {
  if (condition == "eq") return " AND #sk = :sk";
  if (condition == "lt") return " AND #sk < :sk";
  if (condition == "lte") return " AND #sk <= :sk";
  if (condition == "gt") return " AND #sk > :sk";
  if (condition == "gte") return " AND #sk >= :sk";
  if (condition == "begins_with") return " AND begins_with(#sk, :sk)";
  return " AND #sk BETWEEN :sk AND :sk_end";
}

// The parameters every operation sets the same way when the request has them.
void common_params(const ReadRequest& r, Json& p) {
  p["TableName"] = r.table;
  if (r.index) p["IndexName"] = *r.index;
  if (r.filter_expression) p["FilterExpression"] = *r.filter_expression;
  if (r.projection_expression) p["ProjectionExpression"] = *r.projection_expression;
}

// A count that is absent, not an integer or outside 32 bits becomes 0 instead of failing the page
// or wrapping; 3000000000, for example, gives 0.
int32_t int32_of(const Json& answer, const char* key) {
  auto it = answer.find(key);
  if (it == answer.end() || !it->is_number_integer()) return 0;
  const auto v = it->get<std::int64_t>();
  return v < INT32_MIN || v > INT32_MAX ? 0 : static_cast<std::int32_t>(v);
}

}  // namespace

// The value must contain the key's kind, and the converter allows exactly one type, so the two
// tests together pin the type. For a key of kind S, {"N": "5"} is refused at once, while {"S": ""}
// converts and is then refused as empty.
void check_key_value(const Json& value, const KeyAttribute& key) {
  if (!value.is_object() || !value.contains(key.kind)) refuse(fmt::format("{} must be a {} value.", key.name, key.kind));
  const Json converted = dynamodb_attribute_from_json(value);
  const auto first = converted.begin();
  const std::string& code = first.key();
  const Json& data = first.value();
  const bool scalar = code == "S" || code == "N" || code == "B";
  // The scalar test must come first: get_ref to a string throws a JSON error on data that is not a
  // string, as a set or map would be.
  if (!scalar || data.get_ref<const std::string&>().empty()) refuse(fmt::format("{} cannot be empty.", key.name));
}

// Shared checks run before those of the operation, so a bad limit or expression is reported ahead
// of a missing key. The index must be found here, before check_query reads its keys.
void validate_read_request(const ReadRequest& r, const TableDetail& t) {
  if (r.limit && (*r.limit < 1 || *r.limit > 1000)) refuse("Page limit must be 1–1000.");
  if (blank(r.filter_expression)) refuse("Filter expression cannot be blank.");
  if (blank(r.projection_expression)) refuse("Projection expression cannot be blank.");
  const bool query = r.operation == "query";
  if (r.expression_names) check_names(r, query);
  if (r.expression_values) check_values(r, query);
  if (r.index) {
    const IndexDetail* index = t.find_index(*r.index);
    if (!index) refuse("Selected index is unavailable.");
    // An unset or false consistent_read passes. Local indexes support strong reads, global ones do
    // not.
    if (r.consistent_read == true && index->kind == "global") {
      refuse("Global secondary indexes do not support strong consistency.");
    }
  }
  if (r.operation == "get") {
    check_get(r, t);
  } else if (r.operation == "scan") {
    if (r.key || r.sort_condition || r.sort_value || r.sort_value_end || r.scan_forward) {
      refuse("Scan cannot use key conditions or sort order.");
    }
  } else if (query) {
    check_query(r, t);
  } else {
    refuse("Choose Get, Query, or Scan.");
  }
  // A get never reaches this with a cursor, because check_get refuses one; it applies to query and
  // scan.
  if (r.exclusive_start_key) check_cursor(*r.exclusive_start_key);
}

ItemRequest build_item_request(const ReadRequest& r, const TableDetail& t) {
  Json p = Json::object();
  common_params(r, p);
  // DynamoDB rejects an empty map of names or values, so an empty one is left out. A query needs
  // no such test, as #pk and :pk are always in its maps.
  const bool any_names = r.expression_names && !r.expression_names->empty();
  const bool any_values = r.expression_values && !r.expression_values->empty();
  std::string operation;
  if (r.operation == "get") {
    operation = "GetItem";
    p["Key"] = dynamodb_item_from_json(object_of(*r.key));
    if (any_names) p["ExpressionAttributeNames"] = object_of(*r.expression_names);
  } else if (r.operation == "query") {
    operation = "Query";
    const Keys keys = keys_of(r, t);
    Json names = r.expression_names ? object_of(*r.expression_names) : Json::object();
    Json values = r.expression_values ? dynamodb_item_from_json(object_of(*r.expression_values)) : Json::object();
    // Names go through tokens so that an attribute called by a DynamoDB reserved word, such as
    // "name", still works. A between query ends up with "#pk = :pk AND #sk BETWEEN :sk AND
    // :sk_end".
    names["#pk"] = keys.partition.name;
    // check_query made sure the key has exactly one member, so the first is the partition key.
    values[":pk"] = dynamodb_attribute_from_json(r.key->begin()->second);
    std::string condition = "#pk = :pk";
    if (r.sort_condition) {
      names["#sk"] = keys.sort->name;
      values[":sk"] = dynamodb_attribute_from_json(*r.sort_value);
      if (*r.sort_condition == "between") values[":sk_end"] = dynamodb_attribute_from_json(*r.sort_value_end);
      condition += sort_clause(*r.sort_condition);
    }
    p["KeyConditionExpression"] = condition;
    p["ExpressionAttributeNames"] = std::move(names);
    p["ExpressionAttributeValues"] = std::move(values);
  } else {
    operation = "Scan";
    if (any_names) p["ExpressionAttributeNames"] = object_of(*r.expression_names);
    if (any_values) p["ExpressionAttributeValues"] = dynamodb_item_from_json(object_of(*r.expression_values));
  }
  // GetItem takes no cursor, limit or direction. A limit on a get passes validation and is dropped
  // here; a query or scan without one asks for kDefaultPageLimit items.
  if (operation != "GetItem") {
    if (r.exclusive_start_key) p["ExclusiveStartKey"] = dynamodb_item_from_json(object_of(*r.exclusive_start_key));
    p["Limit"] = r.limit.value_or(kDefaultPageLimit);
    if (operation == "Query" && r.scan_forward) p["ScanIndexForward"] = *r.scan_forward;
  }
  if (r.consistent_read) p["ConsistentRead"] = *r.consistent_read;
  p["ReturnConsumedCapacity"] = "TOTAL";
  return {std::move(operation), std::move(p)};
}

// Missing parts of the answer leave their defaults, so a get that finds nothing gives an empty
// page with both counts 0.
ItemsPage items_page(const std::string& operation, Json answer) {
  ItemsPage page;
  if (operation == "GetItem") {
    auto item = answer.find("Item");
    if (item != answer.end() && item->is_object()) page.items.push_back(dynamodb_item_to_json(std::move(*item)));
    page.count = page.scanned_count = static_cast<std::int32_t>(page.items.size());
  } else {
    auto items = answer.find("Items");
    if (items != answer.end() && items->is_array()) {
      auto& list = items->get_ref<Json::array_t&>();
      page.items.reserve(list.size());
      for (Json& item : list) page.items.push_back(dynamodb_item_to_json(std::move(item)));
    }
    page.count = int32_of(answer, "Count");
    // Items examined before the filter, so it can exceed the count; a filtered page may even be
    // empty and still have a next key.
    page.scanned_count = int32_of(answer, "ScannedCount");
    auto last = answer.find("LastEvaluatedKey");
    // Without a last key the read is finished, and next_key stays unset.
    if (last != answer.end() && last->is_object() && !last->empty()) page.next_key = dynamodb_item_to_json(std::move(*last));
  }
  if (auto c = answer.find("ConsumedCapacity"); c != answer.end() && c->is_object()) {
    if (auto u = c->find("CapacityUnits"); u != c->end() && u->is_number()) page.consumed_capacity = u->get<double>();
  }
  return page;
}

Json items_page_json(ItemsPage page) {
  Json items = Json::array();
  auto& list = items.get_ref<Json::array_t&>();
  list.reserve(page.items.size());
  for (Json& item : page.items) list.push_back(std::move(item));
  // The moved-from values are still elements; clearing them lets the record write an empty list.
  page.items.clear();
  // The record writes every other member; its empty list of items is then replaced in place.
  Json out = codec::write(page);
  out["items"] = std::move(items);
  return out;
}

}  // namespace calderix::dynamodb
