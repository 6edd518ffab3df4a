/*
 * Reads the object tree of a session's database and keeps a copy in the store. One large catalog
 * statement yields rows of one shape, which become `DbObject` entries; the scheduled jobs are then
 * read on the same connection and appended. The session is marked busy and its turn is held from
 * before the first statement until the end. A failed or late scan ends the work with a
 * `UserError`, while a wire error or timeout on the jobs, or a `UserError` from saving, only
 * leaves that part out.
 */
#include "postgres/introspection.hpp"

#include "core/errors.hpp"
#include "core/with_timeout.hpp"
#include "postgres/metadata_work.hpp"
#include "postgres/storage.hpp"

namespace calderix::postgres {

namespace {

// Expects `pg_namespace` under the alias n. The doubled backslash reaches the server as one, which
// makes the underscore in LIKE a literal character instead of a wildcard.
#define SCHEMA_FILTER \
  "n.nspname NOT IN ('pg_catalog','information_schema') AND n.nspname NOT LIKE 'pg\\_toast%' AND n.nspname NOT LIKE " \
  "'pg\\_temp\\_%'"

// Each branch answers schema, kind, name, parent, detail and a sort number. Only columns use the
// number, to keep their table order; it is never copied into the result. The sort puts objects
// without a parent first in each schema, then groups the rest by parent. Partitions are left out,
// and so are functions and types that belong to an extension. Extensions themselves skip the
// schema filter, so one installed in `pg_catalog` is listed. `read_object_definition` compares the
// kind texts word for word, and finds routines by the same name and argument text, so change both
// together.
constexpr const char* kScan =
    "SELECT n.nspname, 'schema', n.nspname, NULL::text, NULL::text, 0 "
    "FROM pg_namespace n WHERE " SCHEMA_FILTER
    " UNION ALL "
    "SELECT n.nspname, CASE c.relkind WHEN 'v' THEN 'view' WHEN 'm' THEN 'materialized view' "
    "WHEN 'f' THEN 'foreign table' WHEN 'S' THEN 'sequence' ELSE 'table' END, "
    "c.relname, NULL, obj_description(c.oid, 'pg_class'), 0 "
    "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
    "WHERE c.relkind IN ('r','p','v','m','f','S') AND NOT c.relispartition AND " SCHEMA_FILTER
    " UNION ALL "
    "SELECT n.nspname, 'column', a.attname, c.relname, "
    "format_type(a.atttypid, a.atttypmod) || CASE WHEN a.attnotnull THEN ' not null' ELSE '' END, a.attnum "
    "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
    "WHERE a.attnum > 0 AND NOT a.attisdropped AND c.relkind IN ('r','p','v','m','f') AND NOT c.relispartition AND "
    SCHEMA_FILTER
    " UNION ALL "
    "SELECT n.nspname, CASE k.contype WHEN 'p' THEN 'primary key' WHEN 'f' THEN 'foreign key' "
    "WHEN 'u' THEN 'unique' WHEN 'c' THEN 'check' ELSE 'exclusion' END, "
    "k.conname, t.relname, pg_get_constraintdef(k.oid), 0 "
    "FROM pg_constraint k JOIN pg_class t ON t.oid = k.conrelid JOIN pg_namespace n ON n.oid = t.relnamespace "
    "WHERE k.contype IN ('p','f','u','c','x') AND NOT t.relispartition AND " SCHEMA_FILTER
    " UNION ALL "
    "SELECT n.nspname, 'index', i.relname, t.relname, pg_get_indexdef(i.oid), 0 "
    "FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid JOIN pg_class t ON t.oid = x.indrelid "
    "JOIN pg_namespace n ON n.oid = t.relnamespace "
    "WHERE NOT t.relispartition AND " SCHEMA_FILTER
    " UNION ALL "
    "SELECT n.nspname, 'trigger', g.tgname, t.relname, pg_get_triggerdef(g.oid), 0 "
    "FROM pg_trigger g JOIN pg_class t ON t.oid = g.tgrelid JOIN pg_namespace n ON n.oid = t.relnamespace "
    "WHERE NOT g.tgisinternal AND NOT t.relispartition AND " SCHEMA_FILTER
    " UNION ALL "
    "SELECT n.nspname, CASE p.prokind WHEN 'p' THEN 'procedure' WHEN 'a' THEN 'aggregate' ELSE 'function' END, "
    "p.proname || '(' || pg_get_function_identity_arguments(p.oid) || ')', NULL, "
    "pg_get_function_result(p.oid), 0 "
    "FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
    "WHERE " SCHEMA_FILTER
    " AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_proc'::regclass AND d.objid = p.oid AND "
    "d.deptype = 'e')"
    " UNION ALL "
    "SELECT n.nspname, 'type', t.typname, NULL, "
    "CASE t.typtype WHEN 'e' THEN 'enum (' || (SELECT string_agg(e.enumlabel, ', ' ORDER BY e.enumsortorder) FROM "
    "pg_enum e WHERE e.enumtypid = t.oid) || ')' "
    "WHEN 'd' THEN 'domain over ' || format_type(t.typbasetype, t.typtypmod) "
    "WHEN 'r' THEN 'range' ELSE 'composite' END, 0 "
    "FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace "
    "WHERE t.typtype IN ('e','d','r','c') AND " SCHEMA_FILTER
    " AND (t.typtype <> 'c' OR (SELECT c.relkind FROM pg_class c WHERE c.oid = t.typrelid) = 'c') "
    "AND NOT EXISTS (SELECT 1 FROM pg_depend d WHERE d.classid = 'pg_type'::regclass AND d.objid = t.oid AND "
    "d.deptype = 'e')"
    " UNION ALL "
    "SELECT n.nspname, 'extension', x.extname, NULL, 'version ' || x.extversion, 0 "
    "FROM pg_extension x JOIN pg_namespace n ON n.oid = x.extnamespace"
    " UNION ALL "
    "SELECT n.nspname, 'policy', p.polname, t.relname, "
    "CASE p.polcmd WHEN 'r' THEN 'SELECT' WHEN 'a' THEN 'INSERT' WHEN 'w' THEN 'UPDATE' WHEN 'd' THEN 'DELETE' ELSE "
    "'ALL' END "
    "|| COALESCE(' USING (' || pg_get_expr(p.polqual, p.polrelid) || ')', ''), 0 "
    "FROM pg_policy p JOIN pg_class t ON t.oid = p.polrelid JOIN pg_namespace n ON n.oid = t.relnamespace "
    "WHERE " SCHEMA_FILTER
    " ORDER BY 1, 4 NULLS FIRST, 2, 6, 3";

#undef SCHEMA_FILTER

// From the catalog, so that a schema the user may not use answers no row rather than an error
// (to_regclass fails on it).
constexpr const char* kCronCheck =
    "SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "WHERE n.nspname = 'cron' AND c.relname = 'job' AND has_schema_privilege(n.oid, 'USAGE') "
    "AND has_table_privilege(c.oid, 'SELECT')";
// A job without a name is listed as "job 7" for id 7, the text by which the object source looks it
// up again. The detail reads like "0 3 * * * · app · paused", with the last part only for an
// inactive job.
constexpr const char* kCronJobs =
    "SELECT COALESCE(jobname, 'job ' || jobid), schedule || ' \u00b7 ' || database || CASE WHEN active THEN '' ELSE "
    "' \u00b7 paused' END FROM cron.job ORDER BY 1";

// The scheduled jobs, or none when they cannot be read.
Task<std::vector<DbObject>> cron_jobs(WireConnection& client, const PostgresTimings& timings) {
  std::vector<DbObject> jobs;
  try {
    auto checked = co_await client.simple_query(kCronCheck);
    std::size_t rows = 0;
    for (const auto& s : checked.statements) rows += s.rows.size();
    // No row means that the table is absent or the user lacks a privilege on it, so the job list
    // is never asked for.
    if (rows != 1) co_return jobs;
    // This statement has its own time limit; running over it gives an empty list and leaves the
    // finished scan usable.
    auto listed = co_await with_timeout(client.simple_query(kCronJobs), timings.cron_jobs);
    if (!listed || listed->statements.empty()) co_return jobs;
    for (const auto& row : listed->statements[0].rows) {
      // A row without a name could not be shown or looked up again.
      if (row.size() < 2 || !row[0]) continue;
      jobs.push_back({"cron", "cron job", *row[0], std::nullopt, row[1]});
    }
  } catch (const WireError&) {
    jobs.clear();
  }
  co_return jobs;
}

}  // namespace

const std::string& introspection_sql() {
  static const std::string sql = kScan;
  return sql;
}

// The session is marked busy before the wait for its turn, so that the wait counts as busy too.
// Both guards live until the coroutine ends, also when it throws, and so cover the retries, the
// job list and the save.
Task<IntrospectionResult> postgres_introspect(PostgresState& state, std::string session_id) {
  auto session = state.get(session_id);
  MetadataWork busy(session);
  auto turn = co_await session->take_turn();
  auto& client = *session->client;
  std::optional<QueryOutcome> scanned;
  // The definition functions read the catalog as it is now, not as the scan's snapshot saw it,
  // so an object dropped while the scan runs fails it; another pass no longer lists that object.
  for (int attempt = 1;; ++attempt) {
    bool dropped_meanwhile = false;
    try {
      // The limit applies to each pass by itself, and the wait for the turn is not part of it.
      scanned = co_await with_timeout(client.simple_query(introspection_sql()), state.timings().introspect);
    } catch (const WireError& e) {
      // Without a server error there is no message to pass on, and the connection may be unusable,
      // so the user is told to reconnect.
      if (!e.is_server()) throw UserError("Introspection failed; reconnect and try again");
      const auto& message = e.server().message;
      // Another pass needs all three: SQLSTATE XX000, one of the two message beginnings, and an
      // attempt below 3. The third failure is therefore reported, and any other server error is
      // reported at once.
      dropped_meanwhile = e.server().sqlstate == "XX000" && attempt < 3 &&
                          (message.starts_with("could not open relation with OID") ||
                           message.starts_with("cache lookup failed"));
      if (!dropped_meanwhile) throw UserError("Introspection failed: " + message);
    }
    // A timeout leaves the loop here as well, with `scanned` still empty, and is reported just
    // below.
    if (!dropped_meanwhile) break;
  }
  if (!scanned) throw UserError("Introspection timed out");
  IntrospectionResult result;
  if (!scanned->statements.empty()) {
    auto& rows = scanned->statements[0].rows;
    // Exactly 200,000 rows count as complete; 200,001 set the flag and lose the last row in sort
    // order. Jobs are appended after this cut, so the final list can be longer than the limit and
    // jobs never set the flag.
    result.truncated = rows.size() > kMaxIntrospectedObjects;
    if (result.truncated) rows.resize(kMaxIntrospectedObjects);
    result.objects.reserve(rows.size());
    for (auto& row : rows) {
      // Five columns are needed; the sixth has done its work in the ORDER BY.
      if (row.size() < 5) continue;
      // A NULL schema, kind or name becomes an empty text, while parent and detail stay absent, so
      // "no parent" remains distinct from an empty name.
      result.objects.push_back({row[0].value_or(""), row[1].value_or(""), row[2].value_or(""), std::move(row[3]),
                                std::move(row[4])});
    }
  }
  auto jobs = co_await cron_jobs(client, state.timings());
  result.objects.insert(result.objects.end(), jobs.begin(), jobs.end());
  result.introspected_at = store_timestamp(std::chrono::system_clock::now());
  try {
    // Saved under the target key and database, the pair by which `introspection_get` loads it. If
    // saving fails with a `UserError`, the caller still gets the fresh result.
    state.store().save_introspection(session->target_key, session->database, result);
  } catch (const UserError&) {
  }
  co_return result;
}

}  // namespace calderix::postgres
