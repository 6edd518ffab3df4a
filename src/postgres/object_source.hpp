// `postgres_object_source`: the SQL that would create one object of the tree, read from the
// catalog with the object's names bound as parameters (a table's script is assembled by
// `build_table_definition`). The statements queue on the session's connection behind a running
// one; the one-query permit is not taken. The shared pieces (`query_first_text`,
// `query_all_texts`, `definition_error_text`) answer a text or throw UserError with the sentence.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/runtime.hpp"
#include "postgres/postgres_session.hpp"

namespace calderix::postgres {

struct ObjectRef {
  std::string schema;
  std::string kind;
  std::string name;
  std::optional<std::string> parent;
};

using Parameters = std::vector<std::optional<std::string>>;

// The parameters in order (built without a braced list, which coroutines here cannot hold).
template <class... T>
Parameters params(T&&... values) {
  Parameters out;
  (out.emplace_back(std::forward<T>(values)), ...);
  return out;
}

inline constexpr const char* kObjectGone = "The object no longer exists. Refresh the database objects.";

std::string definition_error_text(const WireError& error);
// The non-null values of the first column, in order.
Task<std::vector<std::string>> query_all_texts(WireConnection& client, std::string sql, Parameters parameters);
// The first of them; none at all: kObjectGone.
Task<std::string> query_first_text(WireConnection& client, std::string sql, Parameters parameters);

// The policy statement: every policy of a table ($3 null), or the one named $3.
extern const char* const kPolicySql;

Task<std::string> read_object_definition(WireConnection& client, ObjectRef object);

// The definition text, or UserError with the sentence.
Task<std::string> postgres_object_source(PostgresState& state, std::string session_id, ObjectRef object);

}  // namespace calderix::postgres
