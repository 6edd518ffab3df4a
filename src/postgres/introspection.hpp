// `postgres_introspect`: everything the object tree shows of the session's database, read from
// the catalog in one statement (at most 200,000 objects kept), with the scheduled jobs of the
// job-scheduler extension when they can be read, stamped with the time and saved in the store.
// The statements queue on the session's connection behind a running one; the one-query permit
// is not taken. Failures are UserError sentences.
#pragma once

#include <cstddef>
#include <string>

#include "core/runtime.hpp"
#include "postgres/postgres_session.hpp"
#include "postgres/store_records.hpp"

namespace calderix::postgres {

inline constexpr std::size_t kMaxIntrospectedObjects = 200000;

// The catalog scan, one SELECT per family of objects joined by UNION ALL.
const std::string& introspection_sql();

Task<IntrospectionResult> postgres_introspect(PostgresState& state, std::string session_id);

}  // namespace calderix::postgres
