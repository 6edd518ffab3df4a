// What the console's local store keeps and answers: saved connections, history rows, and the
// schema introspection (`DbObject`s with their time), with their JSON forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/codec/codec.hpp"
#include "records/access_mode.hpp"

namespace calderix::postgres {

// Has no field for a password, so list_connections cannot hand one back and a caller that
// reconnects must get it elsewhere.
struct SavedConnection {
  std::string id;
  std::string target_key;
  std::string mode;  // "read" or "write", as stored
  std::string endpoint;
  std::uint16_t port = 0;
  std::uint16_t local_port = 0;
  std::string username;
  std::string database;
  std::string last_used_at;
};

// One entry of list_history. The target key it was asked for is not repeated here, so code that
// mixes entries of several targets must keep the key beside them.
struct QueryHistoryEntry {
  std::int64_t id = 0;
  std::string mode;
  std::string username;
  std::string database;
  std::string sql;
  std::string executed_at;
  // Whole milliseconds, while HistoryRow brings nanoseconds in: a run of 1,500,000 ns has no exact
  // form here.
  std::int64_t duration_ms = 0;
  // Empty means there is no count, which is not the same as a count of 0.
  std::optional<std::int64_t> row_count;
  bool success = false;
};

struct DbObject {
  std::string schema;
  std::string kind;
  std::string name;
  std::optional<std::string> parent;
  std::optional<std::string> detail;
};

// Names neither its target nor its database; both are passed separately to save_introspection and
// load_introspection.
struct IntrospectionResult {
  std::vector<DbObject> objects;
  bool truncated = false;
  std::string introspected_at;
};

}  // namespace calderix::postgres

// The quoted keys are the JSON contract: a member can be renamed freely, but a changed key breaks
// whoever reads or writes the JSON.
CALDERIX_RECORD(calderix::postgres::SavedConnection, "SavedConnection", false, required("id", &A::id),
                required("targetKey", &A::target_key), required("mode", &A::mode), required("endpoint", &A::endpoint),
                required("port", &A::port), required("localPort", &A::local_port),
                required("username", &A::username), required("database", &A::database),
                required("lastUsedAt", &A::last_used_at));
CALDERIX_RECORD(calderix::postgres::QueryHistoryEntry, "QueryHistoryEntry", false, required("id", &A::id),
                required("mode", &A::mode), required("username", &A::username), required("database", &A::database),
                required("sql", &A::sql), required("executedAt", &A::executed_at),
                required("durationMs", &A::duration_ms), optional("rowCount", &A::row_count),
                required("success", &A::success));
// The two optional keys match the two std::optional members; keep them in step when a member
// changes.
CALDERIX_RECORD(calderix::postgres::DbObject, "DbObject", false, required("schema", &A::schema),
                required("kind", &A::kind), required("name", &A::name), optional("parent", &A::parent),
                optional("detail", &A::detail));
CALDERIX_RECORD(calderix::postgres::IntrospectionResult, "IntrospectionResult", false,
                required("objects", &A::objects), required("truncated", &A::truncated),
                required("introspectedAt", &A::introspected_at));
