// The PostgreSQL console's commands as the pages call them, and its managed state.
#include "core/json/json.hpp"
#include "dispatch/module.hpp"
#include "postgres/cancel.hpp"
#include "postgres/connect.hpp"
#include "postgres/query_commands.hpp"
#include "postgres/query_runner.hpp"
#include "postgres/session_commands.hpp"
#include "records/postgres_connect_request.hpp"
#include "tunnels/tunnel_manager.hpp"

namespace calderix::postgres {
namespace {

using dispatch::CommandContext;

struct SessionArgs {
  std::string session_id;
};

struct ConnectArgs {
  ConnectRequest request;
};

}  // namespace
}  // namespace calderix::postgres

CALDERIX_RECORD(calderix::postgres::SessionArgs, "SessionArgs", false, required("sessionId", &A::session_id));
CALDERIX_RECORD(calderix::postgres::ConnectArgs, "ConnectArgs", false, required("request", &A::request));
CALDERIX_RECORD(calderix::postgres::QueryRequest, "QueryArgs", false, required("sessionId", &A::session_id),
                required("sql", &A::sql), optional("cursorOffset", &A::cursor_offset),
                optional("recordHistory", &A::record_history), optional("explain", &A::explain),
                optional("timeoutSeconds", &A::timeout_seconds));
CALDERIX_RECORD(calderix::postgres::CatalogRequest, "CatalogArgs", false, required("sessionId", &A::session_id),
                required("kind", &A::kind), optional("schema", &A::schema), optional("table", &A::table));

namespace calderix::postgres {
namespace {

PostgresState& state_of(CommandContext& ctx) { return ctx.state<PostgresState>(); }

Task<Json> connect(const ConnectArgs& a, CommandContext& ctx) {
  return rds_connect(state_of(ctx), ctx.app().state<tunnels::TunnelManager>(), a.request);
}

Task<Json> ping(const SessionArgs& a, CommandContext& ctx) {
  co_return Json(co_await postgres_ping(state_of(ctx), a.session_id));
}

Task<Json> close(const SessionArgs& a, CommandContext& ctx) {
  postgres_close(state_of(ctx), a.session_id);
  co_return Json(nullptr);
}

Task<Json> cancel(const SessionArgs& a, CommandContext& ctx) {
  co_await postgres_cancel(state_of(ctx), a.session_id);
  co_return Json(nullptr);
}

Task<Json> query(const QueryRequest& a, CommandContext& ctx) {
  co_return query_result_json(co_await postgres_query(state_of(ctx), a));
}

Task<Json> catalog(const CatalogRequest& a, CommandContext& ctx) {
  co_return query_result_json(co_await postgres_catalog(state_of(ctx), a));
}

Task<Json> transaction_state(const SessionArgs& a, CommandContext& ctx) {
  auto& state = state_of(ctx);
  auto session = state.get(a.session_id);
  co_return Json(co_await probe_transaction_state(session, state.timings()));
}

}  // namespace

void register_module(dispatch::Module& module) {
  module.app().add_state(std::make_shared<PostgresState>());
  module.add("rds_connect", &connect);
  module.add("postgres_ping", &ping);
  module.add("postgres_close", &close);
  module.add("postgres_cancel", &cancel);
  module.add("postgres_query", &query);
  module.add("postgres_transaction_state", &transaction_state);
  module.add("postgres_catalog", &catalog);
}

}  // namespace calderix::postgres
