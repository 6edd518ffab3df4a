#include "postgres/read_session_check.hpp"

#include "core/with_timeout.hpp"
#include "postgres/postgres_texts.hpp"
#include "postgres/read_mode.hpp"

namespace calderix::postgres {

namespace {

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

// For each call (by its 1-based position), whether a function of that name in its schema (any
// schema on the server when the call names none) is volatile, in pg_catalog and elsewhere. The
// columns come in text format, so the booleans are "t" or "f".
constexpr const char* kVolatilityLookup =
    "SELECT q.i, bool_or(p.provolatile = 'v' AND n.nspname = 'pg_catalog'), "
    "bool_or(p.provolatile = 'v' AND n.nspname <> 'pg_catalog') "
    "FROM unnest($1::text[], $2::text[]) WITH ORDINALITY AS q(schema, name, i) "
    "JOIN pg_catalog.pg_proc p ON p.proname = q.name "
    "JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace AND (q.schema = '' OR n.nspname = q.schema OR "
    "(q.schema = 'pg_temp' AND n.oid = pg_catalog.pg_my_temp_schema())) "
    "GROUP BY q.i";

// The server's answers for the calls, or the sentence of why there are none.
using VolatilityAnswers = std::variant<std::vector<std::optional<CallVolatility>>, std::string>;

Task<VolatilityAnswers> ask_volatility(std::shared_ptr<WireConnection> client, std::vector<FunctionCall> calls) {
  std::vector<std::string> schemas;
  std::vector<std::string> names;
  for (const auto& call : calls) {
    schemas.push_back(call.schema);
    names.push_back(call.name);
  }
  std::vector<std::optional<std::string>> parameters = {text_array(schemas), text_array(names)};
  try {
    auto found = co_await client->query_params(kVolatilityLookup, std::move(parameters));
    std::vector<std::optional<CallVolatility>> answers(calls.size());
    for (const auto& row : found.statements.at(0).rows) {
      if (row.size() != 3 || !row[0] || !row[1] || !row[2]) continue;
      const auto i = std::stoul(*row[0]);
      if (i == 0 || i > answers.size()) continue;
      answers[i - 1] = CallVolatility{*row[1] == "t", *row[2] == "t"};
    }
    co_return VolatilityAnswers(std::move(answers));
  } catch (const WireError& e) {
    co_return VolatilityAnswers(e.is_server() ? e.server().message
                                    : std::string(client->is_closed() ? texts::kConnectionLost : texts::kQueryFailed));
  }
}

}  // namespace

Task<std::optional<std::string>> read_session_refusal(SessionRef session, std::string sql,
                                                      const PostgresTimings& timings) {
  auto scan = scan_for_read_mode(sql);
  if (scan.refusal) co_return std::move(scan.refusal);
  std::vector<FunctionCall> unknown;
  for (const auto& call : scan.calls) {
    if (!session->volatility.find(call)) unknown.push_back(call);
  }
  if (!unknown.empty()) {
    auto permit = session->try_permit();
    if (!permit) co_return std::string(texts::kQueryAlreadyRunning);
    // Asked from the connection's own loop, as the statements are (query_runner.cpp).
    auto asked = co_await with_timeout(run_on(session->client->executor(), ask_volatility(session->client, unknown)),
                                       timings.probe);
    if (!asked) co_return volatility_unknown_refusal(unknown.front(), "it did not answer in time");
    if (auto* why = std::get_if<std::string>(&*asked)) co_return volatility_unknown_refusal(unknown.front(), *why);
    const auto& answers = std::get<0>(*asked);
    for (std::size_t i = 0; i < unknown.size(); ++i) {
      if (answers[i]) session->volatility.keep(unknown[i], *answers[i]);
    }
  }
  for (const auto& call : scan.calls) {
    // A name the server does not know is left to it: the statement fails there.
    auto volatility = session->volatility.find(call);
    if (!volatility) continue;
    if (auto refusal = volatility_refusal(call, *volatility)) co_return refusal;
  }
  co_return std::nullopt;
}

}  // namespace calderix::postgres
