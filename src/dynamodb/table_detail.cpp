/*
 * Reduces a DescribeTable answer to the keys, indexes and figures the item reads need. Keys are
 * strict: one that cannot be resolved to a definition throws. Descriptive fields are lenient and
 * fall back to a default or stay unset.
 */
#include "dynamodb/table_detail.hpp"

#include "core/errors.hpp"
#include "core/json/json.hpp"

namespace calderix::dynamodb {

namespace {

// A missing or mistyped list reads as empty, so callers can loop without testing. The result
// refers into the object or to the shared empty array, so the object must outlive it.
const Json& list_of(const Json& object, const char* key) {
  static const Json empty = Json::array();
  auto it = object.find(key);
  return it != object.end() && it->is_array() ? *it : empty;
}

std::optional<std::string> text_of(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::int64_t> integer_of(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  // An unsigned value above INT64_MAX would turn negative in the conversion, so it gives none, as
  // a fraction does.
  if (it->is_number_integer() && !(it->is_number_unsigned() && it->get<std::uint64_t>() > INT64_MAX)) {
    return it->get<std::int64_t>();
  }
  return std::nullopt;
}

// The key attribute of the schema's first element of that key type, its kind from the table's
// attribute definitions; none when there is no such element.
std::optional<KeyAttribute> key_of(const Json& schema, const Json& definitions, std::string_view key_type) {
  for (const Json& element : schema) {
    if (!element.is_object() || text_of(element, "KeyType") != key_type) continue;
    const std::string name = text_of(element, "AttributeName").value_or("");
    for (const Json& d : definitions) {
      if (d.is_object() && text_of(d, "AttributeName") == name) {
        return KeyAttribute{name, text_of(d, "AttributeType").value_or("")};
      }
    }
    throw UserError("Table key type is unavailable.");
  }
  return std::nullopt;
}

std::pair<KeyAttribute, std::optional<KeyAttribute>> key_summary(const Json& schema, const Json& definitions) {
  auto partition = key_of(schema, definitions, "HASH");
  if (!partition) throw UserError("Table partition key is unavailable.");
  // A missing RANGE element is normal and means the key has no sort part; only HASH is required.
  return {std::move(*partition), key_of(schema, definitions, "RANGE")};
}

}  // namespace

// The pointer is into the indexes vector, so it is valid only while the detail lives and that
// vector is unchanged.
const IndexDetail* TableDetail::find_index(const std::string& index) const {
  for (const IndexDetail& i : indexes) {
    if (i.name == index) return &i;
  }
  return nullptr;
}

TableDetail table_detail_of(const Json& answer, const std::string& name) {
  auto table_it = answer.find("Table");
  if (table_it == answer.end() || !table_it->is_object()) throw UserError("Table details are unavailable.");
  const Json& table = *table_it;
  const Json& definitions = list_of(table, "AttributeDefinitions");
  TableDetail d;
  auto [partition, sort] = key_summary(list_of(table, "KeySchema"), definitions);
  d.partition_key = std::move(partition);
  d.sort_key = std::move(sort);
  // Index key types come from the table's own attribute definitions, which cover index keys too.
  // An index with an unresolvable key fails the whole detail.
  for (auto [key, kind] : {std::pair{"GlobalSecondaryIndexes", "global"}, std::pair{"LocalSecondaryIndexes", "local"}}) {
    for (const Json& index : list_of(table, key)) {
      if (!index.is_object()) continue;
      auto [ipartition, isort] = key_summary(list_of(index, "KeySchema"), definitions);
      d.indexes.push_back(IndexDetail{text_of(index, "IndexName").value_or(""), kind, std::move(ipartition),
                                      std::move(isort)});
    }
  }
  d.name = name;
  d.status = text_of(table, "TableStatus").value_or("unknown");
  d.arn = text_of(table, "TableArn");
  d.item_count = integer_of(table, "ItemCount");
  d.size_bytes = integer_of(table, "TableSizeBytes");
  return d;
}

}  // namespace calderix::dynamodb
