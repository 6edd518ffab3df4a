#include "postgres/read_session_check.hpp"

#include <set>

#include "core/with_timeout.hpp"
#include "postgres/postgres_texts.hpp"
#include "postgres/read_mode.hpp"

namespace calderix::postgres {

namespace {

// How many rounds of bodies and definitions the check follows.
constexpr int kMaxRounds = 8;

// A PostgreSQL array literal of texts: every element quoted, with backslashes and quotes escaped.
std::string text_array(const std::vector<std::string>& items) {
  std::string out = "{";
  for (std::size_t i = 0; i < items.size(); ++i) {
    out += i ? ",\"" : "\"";
    for (char c : items[i]) {
      if (c == '\\' || c == '"') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "}";
}

// For names of functions ($1 schemas, $2 names), relations ($3, $4), operators ($5, $6), types
// ($7, $8), prepared statements ($9) and the last names of column references ($10):
// - "f" rows: each function the server will call for a function name (on the search path, a
//   function hidden by one of the same arguments earlier on the path left out), each function of
//   one row argument named like a column reference's last name (t.f calls f(t)), the function of
//   each operator outside pg_catalog, the support functions of the aggregates among them, and the
//   cast functions to and from each type created after initdb; its volatility, language, the
//   body to judge for one created after initdb, and whether an extension installed it;
// - "r" rows: each relation created after initdb with the definition to judge: a view's query (a
//   materialized view's is not run by reading it) and its row policies' expressions;
// - "t" rows: each domain created after initdb with its checks, and its base type cast to, as a
//   text to judge;
// - "p" rows: each prepared statement of the session, as it was prepared.
// A schema of "*" stands for any schema: a function body's names are looked up when it runs,
// on a search path (the caller's, or the function's own setting) the check does not follow.
// Built-in objects (below the first normal object identifier) are PostgreSQL's own.
constexpr const char* kReachLookup = R"SQL(
WITH path AS (SELECT s.nspname, s.i FROM unnest(pg_catalog.current_schemas(true)) WITH ORDINALITY AS s(nspname, i)),
named AS (
  SELECT p.oid FROM unnest($1::text[], $2::text[]) AS q(schema, name)
  JOIN pg_catalog.pg_proc p ON p.proname = q.name
  JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace
  LEFT JOIN path ON path.nspname = n.nspname
  WHERE CASE WHEN q.schema = '*' THEN true
        WHEN q.schema <> '' THEN n.nspname = q.schema OR (q.schema = 'pg_temp' AND n.oid = pg_catalog.pg_my_temp_schema())
        ELSE path.i IS NOT NULL AND NOT EXISTS (
          SELECT FROM pg_catalog.pg_proc p2 JOIN pg_catalog.pg_namespace n2 ON n2.oid = p2.pronamespace
          JOIN path path2 ON path2.nspname = n2.nspname
          WHERE p2.proname = p.proname AND p2.proargtypes = p.proargtypes AND path2.i < path.i) END
  UNION
  SELECT p.oid FROM unnest($10::text[]) AS q(name)
  JOIN pg_catalog.pg_proc p ON p.proname = q.name AND p.pronargs = 1
  JOIN pg_catalog.pg_type ty ON ty.oid = p.proargtypes[0] AND ty.typtype = 'c'
  JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace JOIN path ON path.nspname = n.nspname
  UNION
  SELECT o.oprcode::oid FROM unnest($5::text[], $6::text[]) AS q(schema, name)
  JOIN pg_catalog.pg_operator o ON o.oprname = q.name
  JOIN pg_catalog.pg_namespace n ON n.oid = o.oprnamespace
  WHERE n.nspname <> 'pg_catalog' AND (q.schema IN ('', '*') OR n.nspname = q.schema)),
types AS (
  SELECT pg_catalog.to_regtype(CASE WHEN q.schema = '' THEN pg_catalog.quote_ident(q.name)
         ELSE pg_catalog.quote_ident(q.schema) || '.' || pg_catalog.quote_ident(q.name) END)::oid AS oid
  FROM unnest($7::text[], $8::text[]) AS q(schema, name) WHERE q.schema <> '*'
  UNION SELECT t.oid FROM unnest($7::text[], $8::text[]) AS q(schema, name)
  JOIN pg_catalog.pg_type t ON t.typname = q.name WHERE q.schema = '*' AND t.oid >= 16384),
funcs AS (
  SELECT oid FROM named
  UNION SELECT x FROM pg_catalog.pg_aggregate a,
    unnest(ARRAY[a.aggtransfn, a.aggfinalfn, a.aggcombinefn, a.aggserialfn, a.aggdeserialfn, a.aggmtransfn,
                 a.aggminvtransfn, a.aggmfinalfn]::oid[]) AS x
    WHERE a.aggfnoid IN (SELECT oid FROM named) AND x <> 0
  UNION SELECT c.castfunc FROM pg_catalog.pg_cast c JOIN types ON types.oid IN (c.castsource, c.casttarget)
    WHERE types.oid >= 16384 AND c.castfunc <> 0),
rels AS (
  SELECT pg_catalog.to_regclass(CASE WHEN q.schema = '' THEN pg_catalog.quote_ident(q.name)
         ELSE pg_catalog.quote_ident(q.schema) || '.' || pg_catalog.quote_ident(q.name) END)::oid AS oid
  FROM unnest($3::text[], $4::text[]) AS q(schema, name) WHERE q.schema <> '*'
  UNION SELECT c.oid FROM unnest($3::text[], $4::text[]) AS q(schema, name)
  JOIN pg_catalog.pg_class c ON c.relname = q.name WHERE q.schema = '*' AND c.oid >= 16384)
SELECT 'f', p.oid::text, n.nspname::text, p.proname::text, p.provolatile::text, l.lanname::text,
  CASE WHEN p.oid < 16384 THEN NULL WHEN l.lanname IN ('internal', 'c') THEN p.prosrc
       WHEN l.lanname NOT IN ('sql', 'plpgsql') THEN NULL
       WHEN p.prosqlbody IS NOT NULL THEN pg_catalog.pg_get_functiondef(p.oid) ELSE p.prosrc END,
  EXISTS (SELECT FROM pg_catalog.pg_depend x WHERE x.classid = 'pg_catalog.pg_proc'::regclass AND x.objid = p.oid
          AND x.deptype = 'e')::text
FROM funcs JOIN pg_catalog.pg_proc p ON p.oid = funcs.oid
JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace JOIN pg_catalog.pg_language l ON l.oid = p.prolang
UNION ALL
SELECT 'r', c.oid::text, n.nspname::text, c.relname::text, c.relkind::text, NULL,
  pg_catalog.concat_ws(E'\n', CASE WHEN c.relkind = 'v' THEN pg_catalog.pg_get_viewdef(c.oid) END,
    (SELECT pg_catalog.string_agg('SELECT ' || coalesce(pg_catalog.pg_get_expr(y.polqual, y.polrelid), 'true') || ', ' ||
       coalesce(pg_catalog.pg_get_expr(y.polwithcheck, y.polrelid), 'true') || ';', E'\n')
     FROM pg_catalog.pg_policy y WHERE y.polrelid = c.oid)),
  'false'
FROM rels JOIN pg_catalog.pg_class c ON c.oid = rels.oid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
WHERE c.oid >= 16384
UNION ALL
SELECT 't', t.oid::text, n.nspname::text, t.typname::text, t.typtype::text, NULL,
  pg_catalog.concat_ws(E'\n', 'SELECT NULL::' || pg_catalog.format_type(t.typbasetype, NULL) || ';',
    (SELECT pg_catalog.string_agg('SELECT ' || pg_catalog.pg_get_expr(k.conbin, 0) || ';', E'\n')
     FROM pg_catalog.pg_constraint k WHERE k.contypid = t.oid AND k.conbin IS NOT NULL)),
  'false'
FROM types JOIN pg_catalog.pg_type t ON t.oid = types.oid JOIN pg_catalog.pg_namespace n ON n.oid = t.typnamespace
WHERE t.oid >= 16384 AND t.typtype = 'd'
UNION ALL
SELECT 'p', s.name::text, '', s.name::text, '', NULL, s.statement, 'false'
FROM pg_catalog.pg_prepared_statements s WHERE s.name = ANY ($9::text[])
)SQL";

// The names one round asks about: those of a scan.
using Names = ReadModeScan;

bool no_names(const Names& names) {
  return names.calls.empty() && names.relations.empty() && names.operators.empty() && names.types.empty() &&
         names.prepared.empty() && names.attributes.empty();
}

std::string shown(const QualifiedName& name) { return name.schema.empty() ? name.name : name.schema + "." + name.name; }

std::vector<std::optional<std::string>> lookup_parameters(const Names& names) {
  std::vector<std::string> columns[8];
  auto add = [&](const std::vector<QualifiedName>& list, int at) {
    for (const auto& n : list) {
      columns[at].push_back(n.schema);
      columns[at + 1].push_back(n.name);
    }
  };
  add(names.calls, 0);
  add(names.relations, 2);
  add(names.operators, 4);
  add(names.types, 6);
  std::vector<std::optional<std::string>> parameters;
  for (const auto& column : columns) parameters.emplace_back(text_array(column));
  parameters.emplace_back(text_array(names.prepared));
  parameters.emplace_back(text_array(names.attributes));
  return parameters;
}

// The server's rows for the names, or the sentence of why there are none.
using LookupAnswer = std::variant<std::vector<wire::Row>, std::string>;

Task<LookupAnswer> ask_server(std::shared_ptr<WireConnection> client, Names names) {
  try {
    auto found = co_await client->query_params(kReachLookup, lookup_parameters(names));
    co_return LookupAnswer(std::move(found.statements.at(0).rows));
  } catch (const WireError& e) {
    co_return LookupAnswer(e.is_server() ? e.server().message
                                         : std::string(client->is_closed() ? texts::kConnectionLost : texts::kQueryFailed));
  }
}

// Adds what a body or definition uses to the next round's names; the unqualified names of a
// function body stand for that name in any schema.
void add_names(Names& next, const ReadModeScan& scan, bool body = false) {
  auto add = [body](std::vector<QualifiedName>& to, const std::vector<QualifiedName>& from) {
    for (auto name : from) {
      if (body && name.schema.empty()) name.schema = "*";
      to.push_back(std::move(name));
    }
  };
  add(next.calls, scan.calls);
  add(next.relations, scan.relations);
  add(next.operators, scan.operators);
  add(next.types, scan.types);
  next.prepared.insert(next.prepared.end(), scan.prepared.begin(), scan.prepared.end());
  next.attributes.insert(next.attributes.end(), scan.attributes.begin(), scan.attributes.end());
}

// The name of a function as the text wrote it when it called it by name, else schema.name.
std::string function_shown(const std::vector<FunctionCall>& written, const std::string& schema, const std::string& name) {
  for (const auto& call : written) {
    if (call.name == name && (call.schema.empty() || call.schema == schema)) return shown(call);
  }
  return schema == "pg_catalog" ? name : schema + "." + name;
}

}  // namespace

Task<std::optional<std::string>> read_session_refusal(SessionRef session, std::string sql,
                                                      const PostgresTimings& timings) {
  auto scan = scan_for_read_mode(sql);
  if (scan.refusal) co_return std::move(scan.refusal);
  Names names = scan;
  if (no_names(names)) co_return std::nullopt;
  auto permit = session->try_permit();
  if (!permit) co_return std::string(texts::kQueryAlreadyRunning);
  const auto first_name = !names.calls.empty()       ? shown(names.calls.front())
                          : !names.relations.empty() ? shown(names.relations.front())
                          : !names.operators.empty() ? shown(names.operators.front())
                          : !names.types.empty()     ? shown(names.types.front())
                          : !names.prepared.empty()  ? names.prepared.front()
                                                     : names.attributes.front();
  std::set<std::string> judged;  // "f" or "r" and the object's identifier
  for (int round = 0; !no_names(names); ++round) {
    if (round == kMaxRounds) co_return too_deep_refusal();
    // Asked from the connection's own loop, as the statements are (query_runner.cpp).
    auto asked = co_await with_timeout(run_on(session->client->executor(), ask_server(session->client, names)),
                                       timings.probe);
    if (!asked) co_return volatility_unknown_refusal(first_name, "it did not answer in time");
    if (auto* why = std::get_if<std::string>(&*asked)) co_return volatility_unknown_refusal(first_name, *why);
    Names next;
    for (const auto& row : std::get<0>(*asked)) {
      if (row.size() != 8 || !row[0] || !row[1] || !row[2] || !row[3] || !row[4]) continue;
      if (!judged.insert(*row[0] + *row[1]).second) continue;
      const auto& schema = *row[2];
      const auto& name = *row[3];
      if (*row[0] != "f") {
        if (row[6]) {
          auto inner = scan_relation_text(*row[6]);
          if (inner.refusal) co_return std::move(inner.refusal);
          add_names(next, inner);
        }
        continue;
      }
      const auto what = function_shown(scan.calls, schema, name);
      if (auto refusal = reached_function_refusal(what, name)) co_return refusal;
      ReachedFunction function{schema, name, row[4]->empty() ? 'v' : (*row[4])[0], row[7] && *row[7] == "true"};
      if (auto refusal = volatility_refusal(what, function)) co_return refusal;
      if (row[5] && row[6]) {
        auto inner = scan_function_body(what, *row[5], *row[6]);
        if (inner.refusal) co_return std::move(inner.refusal);
        add_names(next, inner, true);
      }
    }
    names = std::move(next);
  }
  co_return std::nullopt;
}

}  // namespace calderix::postgres
