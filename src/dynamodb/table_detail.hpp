// A table as the item reads know it: its status and sizes, its key attributes with their
// scalar types, and its secondary indexes (global ones first, then local ones, each in AWS's
// order). Also the page of table names of the list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/codec/describe.hpp"
#include "core/json/json_fwd.hpp"

namespace calderix::dynamodb {

struct TablePage {
  std::string profile;  // as the page sent it
  std::string region;
  std::vector<std::string> tables;
  std::optional<std::string> next_table;
};

struct KeyAttribute {
  std::string name;
  std::string kind;  // "S", "N", "B" or AWS's text
};

struct IndexDetail {
  std::string name;
  std::string kind;  // "global" or "local"
  KeyAttribute partition_key;
  std::optional<KeyAttribute> sort_key;
};

struct TableDetail {
  std::string name;  // as the page sent it
  std::string status;
  std::optional<std::string> arn;
  std::optional<std::int64_t> item_count;
  std::optional<std::int64_t> size_bytes;
  KeyAttribute partition_key;
  std::optional<KeyAttribute> sort_key;
  std::vector<IndexDetail> indexes;

  // The index of exactly that name (the first one), or null.
  const IndexDetail* find_index(const std::string& index) const;
};

// The detail of a DescribeTable answer; throws UserError with the sentence when the answer has
// no table or a key cannot be summed up.
TableDetail table_detail_of(const Json& answer, const std::string& name);

}  // namespace calderix::dynamodb

CALDERIX_RECORD(calderix::dynamodb::TablePage, "TablePage", false, required("profile", &A::profile),
                required("region", &A::region), required("tables", &A::tables),
                optional("nextTable", &A::next_table));
CALDERIX_RECORD(calderix::dynamodb::KeyAttribute, "KeyAttribute", false, required("name", &A::name),
                required("kind", &A::kind));
CALDERIX_RECORD(calderix::dynamodb::IndexDetail, "IndexDetail", false, required("name", &A::name),
                required("kind", &A::kind), required("partitionKey", &A::partition_key),
                optional("sortKey", &A::sort_key));
CALDERIX_RECORD(calderix::dynamodb::TableDetail, "TableDetail", false, required("name", &A::name),
                required("status", &A::status), optional("arn", &A::arn), optional("itemCount", &A::item_count),
                optional("sizeBytes", &A::size_bytes), required("partitionKey", &A::partition_key),
                optional("sortKey", &A::sort_key), required("indexes", &A::indexes));
