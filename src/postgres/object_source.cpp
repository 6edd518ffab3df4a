/*
 * Rebuilds the SQL of one database object from the catalog. `postgres_object_source` takes the
 * session's turn and puts a time limit on `read_object_definition`, which picks a statement by the
 * object's kind and binds the names. Most kinds are a single query that formats the whole text on
 * the server; tables and materialized views are put together from several parts. Results pass
 * through `query_all_texts`, which turns wire errors into sentences, and `query_first_text`, which
 * treats an empty answer as an object that is gone.
 */
#include "postgres/object_source.hpp"

#include "core/errors.hpp"
#include "core/with_timeout.hpp"
#include "postgres/metadata_work.hpp"
#include "postgres/table_definition.hpp"

namespace calderix::postgres {

namespace {

// Left open inside its WHERE clause, so that each user can add a test on `c.relkind`. Without that
// test a view lookup would also match a table of the same name.
#define RELATION_LOOKUP \
  "SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = $1::text AND " \
  "c.relname = $2::text"

// The test on $2 is there to use the parameter: the caller binds schema and name for this kind
// too, and the server refuses a bind whose parameter count differs from the statement's.
constexpr const char* kSchemaSql =
    "SELECT format('CREATE SCHEMA %I;', nspname) || CASE WHEN obj_description(oid, 'pg_namespace') IS NULL THEN '' "
    "ELSE format(E'\\nCOMMENT ON SCHEMA %I IS %L;', nspname, obj_description(oid, 'pg_namespace')) END FROM pg_namespace WHERE nspname = $1::text AND $2::text IS NOT NULL";
// `pg_get_viewdef` ends its text with a semicolon, so none is added.
constexpr const char* kViewSql =
    "SELECT format(E'CREATE OR REPLACE VIEW %I.%I AS\\n%s', $1::text, $2::text, pg_get_viewdef(c.oid, true)) FROM "
    "(" RELATION_LOOKUP " AND c.relkind = 'v') c";
// The closing semicolon is cut off because `materialized_view` still appends WITH DATA to the
// statement.
constexpr const char* kMatviewSql =
    "SELECT format(E'CREATE MATERIALIZED VIEW %I.%I AS\\n%s', $1::text, $2::text, rtrim(pg_get_viewdef(c.oid, true), "
    "';')) FROM (" RELATION_LOOKUP " AND c.relkind = 'm') c";
constexpr const char* kMatviewIndexesSql =
    "SELECT pg_get_indexdef(i.indexrelid) || ';' FROM pg_index i WHERE i.indrelid = (" RELATION_LOOKUP
    " AND c.relkind = 'm') ORDER BY 1";
constexpr const char* kSequenceSql =
    "SELECT format('CREATE SEQUENCE %I.%I AS %s INCREMENT BY %s MINVALUE %s MAXVALUE %s START WITH %s CACHE %s%s;', "
    "schemaname, sequencename, data_type, increment_by, min_value, max_value, start_value, cache_size, CASE WHEN "
    "cycle THEN ' CYCLE' ELSE '' END) FROM pg_sequences WHERE schemaname = $1::text AND sequencename = $2::text";
// $2 is the name with its arguments, such as "add(a integer, b integer)", put together just as the
// introspection scan does. The arguments tell overloads apart; the bare name would match several.
constexpr const char* kRoutineSql =
    "SELECT pg_get_functiondef(p.oid) || ';' FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
    "WHERE n.nspname = $1::text AND p.proname || '(' || pg_get_function_identity_arguments(p.oid) || ')' = $2::text";
constexpr const char* kAggregateSql =
    "SELECT format(E'CREATE AGGREGATE %I.%s (\\n    SFUNC = %s,\\n    STYPE = %s%s%s\\n);', n.nspname, $2::text, "
    "a.aggtransfn::regproc, format_type(a.aggtranstype, NULL), "
    "CASE WHEN a.aggfinalfn <> 0 THEN E',\\n    FINALFUNC = ' || a.aggfinalfn::regproc ELSE '' END, "
    "CASE WHEN a.agginitval IS NOT NULL THEN E',\\n    INITCOND = ' || quote_literal(a.agginitval) ELSE '' END) "
    "FROM pg_aggregate a JOIN pg_proc p ON p.oid = a.aggfnoid JOIN pg_namespace n ON n.oid = p.pronamespace "
    "WHERE n.nspname = $1::text AND p.proname || '(' || pg_get_function_identity_arguments(p.oid) || ')' = $2::text";
// Enum labels and composite attributes are sorted by their catalog position, since their order is
// part of the type. Whatever is not an enum, domain or range takes the composite branch.
constexpr const char* kTypeSql =
    "SELECT CASE t.typtype "
    "WHEN 'e' THEN format('CREATE TYPE %I.%I AS ENUM (%s);', n.nspname, t.typname, (SELECT "
    "string_agg(quote_literal(e.enumlabel), ', ' ORDER BY e.enumsortorder) FROM pg_enum e WHERE e.enumtypid = t.oid)) "
    "WHEN 'd' THEN format('CREATE DOMAIN %I.%I AS %s%s%s;', n.nspname, t.typname, format_type(t.typbasetype, "
    "t.typtypmod), "
    "CASE WHEN t.typnotnull THEN ' NOT NULL' ELSE '' END, "
    "COALESCE((SELECT string_agg(E'\\n    CONSTRAINT ' || quote_ident(k.conname) || ' ' || pg_get_constraintdef(k.oid, "
    "true), '') FROM pg_constraint k WHERE k.contypid = t.oid), '')) "
    "WHEN 'r' THEN format('CREATE TYPE %I.%I AS RANGE (SUBTYPE = %s);', n.nspname, t.typname, (SELECT "
    "format_type(r.rngsubtype, NULL) FROM pg_range r WHERE r.rngtypid = t.oid)) "
    "ELSE format(E'CREATE TYPE %I.%I AS (\\n%s\\n);', n.nspname, t.typname, (SELECT string_agg('    ' || "
    "quote_ident(a.attname) || ' ' || format_type(a.atttypid, a.atttypmod), E',\\n' ORDER BY a.attnum) FROM "
    "pg_attribute a WHERE a.attrelid = t.typrelid AND a.attnum > 0 AND NOT a.attisdropped)) "
    "END FROM pg_type t JOIN pg_namespace n ON n.oid = t.typnamespace WHERE n.nspname = $1::text AND t.typname = "
    "$2::text";
constexpr const char* kExtensionSql =
    "SELECT format('CREATE EXTENSION IF NOT EXISTS %I WITH SCHEMA %I VERSION %L;', x.extname, n.nspname, "
    "x.extversion) FROM pg_extension x JOIN pg_namespace n ON n.oid = x.extnamespace WHERE x.extname = $2::text AND "
    "n.nspname = $1::text";
// The first line is an SQL comment with facts that the call itself does not carry. An unnamed job
// gets the two-argument form of `cron.schedule`, and is found by the "job 7" text that the job
// list gave it.
constexpr const char* kCronSql =
    "SELECT format(E'-- pg_cron job %s \u00b7 database %s \u00b7 user %s%s\\nSELECT cron.schedule(%s%L, %L);', "
    "jobid, database, username, CASE WHEN active THEN '' ELSE ' \u00b7 paused' END, "
    "CASE WHEN jobname IS NULL THEN '' ELSE quote_literal(jobname) || ', ' END, schedule, command) "
    "FROM cron.job WHERE COALESCE(jobname, 'job ' || jobid) = $2::text AND $1::text = 'cron'";
// $3 names the table, since two tables in a schema may have constraints of the same name. Triggers
// need it for the same reason; index names are unique within their schema and do without.
constexpr const char* kConstraintSql =
    "SELECT format('ALTER TABLE %I.%I ADD CONSTRAINT %I %s;', n.nspname, t.relname, k.conname, "
    "pg_get_constraintdef(k.oid, true)) "
    "FROM pg_constraint k JOIN pg_class t ON t.oid = k.conrelid JOIN pg_namespace n ON n.oid = t.relnamespace "
    "WHERE n.nspname = $1::text AND k.conname = $2::text AND t.relname = $3::text";
constexpr const char* kIndexSql =
    "SELECT pg_get_indexdef(c.oid) || ';' FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE "
    "n.nspname = $1::text AND c.relname = $2::text AND c.relkind IN ('i','I')";
constexpr const char* kTriggerSql =
    "SELECT pg_get_triggerdef(g.oid, true) || ';' FROM pg_trigger g JOIN pg_class t ON t.oid = g.tgrelid JOIN "
    "pg_namespace n ON n.oid = t.relnamespace "
    "WHERE n.nspname = $1::text AND g.tgname = $2::text AND t.relname = $3::text";

#undef RELATION_LOOKUP

bool has_nul(const std::string& s) { return s.find('\0') != std::string::npos; }

// The definition is read first, so a view that has vanished throws before its indexes are asked
// for. WITH DATA ends its line and each index starts with a line break, which leaves one blank
// line ahead of the first index.
Task<std::string> materialized_view(WireConnection& client, const ObjectRef& o) {
  auto definition = co_await query_first_text(client, kMatviewSql, params(o.schema, o.name));
  auto indexes = co_await query_all_texts(client, kMatviewIndexesSql, params(o.schema, o.name));
  std::string text = definition + "\nWITH DATA;\n";
  for (const auto& index : indexes) text += "\n" + index;
  co_return text;
}

}  // namespace

// The table is $2 and the policy $3, unlike the other statements, where $2 is the object's own
// name. A NULL $3 matches every policy of the table. USING and WITH CHECK appear only when the
// policy has them.
const char* const kPolicySql =
    "SELECT format(E'CREATE POLICY %I ON %I.%I AS %s FOR %s TO %s%s%s;', policyname, schemaname, tablename, "
    "permissive, cmd, "
    "array_to_string(roles, ', '), COALESCE(E'\\n    USING (' || qual || ')', ''), COALESCE(E'\\n    WITH CHECK (' || "
    "with_check || ')', '')) "
    "FROM pg_policies WHERE schemaname = $1::text AND tablename = $2::text AND ($3::text IS NULL OR policyname = "
    "$3::text) ORDER BY policyname";

std::string definition_error_text(const WireError& error) {
  if (error.is_server()) return "Could not read the definition: " + error.server().message;
  return "Could not read the definition; reconnect and try again";
}

// The SQL and parameters are taken by value, so the coroutine owns them while it is suspended;
// `client` is a reference and must outlive the task.
Task<std::vector<std::string>> query_all_texts(WireConnection& client, std::string sql, Parameters parameters) {
  QueryOutcome outcome;
  try {
    outcome = co_await client.query_params(std::move(sql), std::move(parameters));
  } catch (const WireError& e) {
    throw UserError(definition_error_text(e));
  }
  std::vector<std::string> texts;
  for (auto& statement : outcome.statements) {
    for (auto& row : statement.rows) {
      // A NULL definition is skipped like a missing row, so `query_first_text` reports both as an
      // object that is gone.
      if (!row.empty() && row[0]) texts.push_back(std::move(*row[0]));
    }
  }
  co_return texts;
}

Task<std::string> query_first_text(WireConnection& client, std::string sql, Parameters parameters) {
  auto texts = co_await query_all_texts(client, std::move(sql), std::move(parameters));
  if (texts.empty()) throw UserError(kObjectGone);
  co_return std::move(texts.front());
}

Task<std::string> read_object_definition(WireConnection& client, ObjectRef o) {
  // A missing parent becomes an empty text, which matches no table, so a constraint, trigger or
  // policy without one ends in `kObjectGone`.
  const std::string parent = o.parent.value_or("");
  // A bound text ends at a NUL byte for the server, which refuses it; say so before sending.
  if (has_nul(o.schema) || has_nul(o.name) || has_nul(parent)) {
    throw UserError("The object's name contains a NUL character, which PostgreSQL cannot receive.");
  }
  const std::string& k = o.kind;
  if (k == "table" || k == "foreign table") {
    co_return co_await build_table_definition(client, o.schema, o.name, k == "foreign table");
  }
  if (k == "materialized view") co_return co_await materialized_view(client, o);
  const char* sql = nullptr;
  // Schema and name suit most kinds. Constraints and triggers add the parent as $3 below, and a
  // policy replaces the whole list because its table comes second.
  Parameters parameters = params(o.schema, o.name);
  if (k == "schema") sql = kSchemaSql;
  else if (k == "view") sql = kViewSql;
  else if (k == "sequence") sql = kSequenceSql;
  else if (k == "function" || k == "procedure") sql = kRoutineSql;
  else if (k == "aggregate") sql = kAggregateSql;
  else if (k == "type") sql = kTypeSql;
  else if (k == "extension") sql = kExtensionSql;
  else if (k == "cron job") sql = kCronSql;
  else if (k == "index") sql = kIndexSql;
  else if (k == "primary key" || k == "foreign key" || k == "unique" || k == "check" || k == "exclusion") {
    sql = kConstraintSql;
    parameters.push_back(parent);
  } else if (k == "trigger") {
    sql = kTriggerSql;
    parameters.push_back(parent);
  } else if (k == "policy") {
    sql = kPolicySql;
    parameters = params(o.schema, parent, o.name);
  } else {
    // Kinds that the tree lists but that have no statement of their own end here: a column gives
    // "Calderix cannot show the source of a column."
    throw UserError("Calderix cannot show the source of a " + k + ".");
  }
  co_return co_await query_first_text(client, sql, std::move(parameters));
}

Task<std::string> postgres_object_source(PostgresState& state, std::string session_id, ObjectRef object) {
  auto session = state.get(session_id);
  MetadataWork busy(session);
  auto turn = co_await session->take_turn();
  // One limit covers all statements of the definition, such as a materialized view and its indexes
  // together. The wait for the turn comes before it and does not count.
  auto text = co_await with_timeout(read_object_definition(*session->client, std::move(object)),
                                    state.timings().definition);
  if (!text) throw UserError("Reading the definition timed out");
  co_return std::move(*text);
}

}  // namespace calderix::postgres
