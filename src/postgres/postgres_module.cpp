// The PostgreSQL console's commands as the pages call them, and its managed state.
#include "core/json/json.hpp"
#include "dispatch/module.hpp"
#include "postgres/cancel.hpp"
#include "postgres/connect.hpp"
#include "postgres/introspection.hpp"
#include "postgres/legacy_secrets.hpp"
#include "postgres/object_source.hpp"
#include "postgres/postgres_texts.hpp"
#include "postgres/query_commands.hpp"
#include "postgres/query_runner.hpp"
#include "postgres/session_commands.hpp"
#include "postgres/storage.hpp"
#include "postgres/top_statements.hpp"
#include "core/files/app_log.hpp"
#include "core/files/data_folders.hpp"
#include "dispatch/no_args.hpp"
#include "records/postgres_connect_request.hpp"
#include "tunnels/tunnel_manager.hpp"

namespace calderix::postgres {
namespace {

using dispatch::CommandContext;

// Shared by the commands that need nothing but an open session, from `ping` to `introspect`.
struct SessionArgs {
  std::string session_id;
};

// The id of a saved connection in the store, not that of an open session.
struct ConnectionIdArgs {
  std::string id;
};

// Drafts and history belong to a target, not to a session, so they can be read with nothing
// connected.
struct TargetArgs {
  std::string target_key;
};

struct DraftSaveArgs {
  std::string target_key;
  std::string sql;
};

// Both parts are needed, as one target can have a saved scan for each of its databases.
struct IntrospectionGetArgs {
  std::string target_key;
  std::string database;
};

struct TransactionArgs {
  std::string session_id;
  std::string action;
};

struct ObjectSourceArgs {
  std::string session_id;
  ObjectRef object;
};

// `limit` is handed on as it came, so a page that leaves it out passes `nullopt` to
// `postgres_top_statements`.
struct TopStatementsArgs {
  std::string session_id;
  TopStatementsSort sort = TopStatementsSort::TotalTime;
  std::optional<std::uint32_t> limit;
};

struct ConnectArgs {
  ConnectRequest request;
};

}  // namespace
}  // namespace calderix::postgres

// The records tie the pages' camelCase keys to the members above. The keys are a contract with the
// pages: renaming a member is free, renaming a key breaks its callers. They stand at global scope
// with full names, which is why the namespaces are closed here and opened again below.
CALDERIX_RECORD(calderix::postgres::SessionArgs, "SessionArgs", false, required("sessionId", &A::session_id));
CALDERIX_RECORD(calderix::postgres::ConnectionIdArgs, "ConnectionIdArgs", false, required("id", &A::id));
CALDERIX_RECORD(calderix::postgres::TargetArgs, "TargetArgs", false, required("targetKey", &A::target_key));
CALDERIX_RECORD(calderix::postgres::DraftSaveArgs, "DraftSaveArgs", false, required("targetKey", &A::target_key),
                required("sql", &A::sql));
CALDERIX_RECORD(calderix::postgres::IntrospectionGetArgs, "IntrospectionGetArgs", false,
                required("targetKey", &A::target_key), required("database", &A::database));
CALDERIX_RECORD(calderix::postgres::TransactionArgs, "TransactionArgs", false,
                required("sessionId", &A::session_id), required("action", &A::action));
// `parent` matters for constraints, triggers and policies, which are looked up together with their
// table; for other kinds it can be left out.
CALDERIX_RECORD(calderix::postgres::ObjectRef, "ObjectRef", false, required("schema", &A::schema),
                required("kind", &A::kind), required("name", &A::name), optional("parent", &A::parent));
CALDERIX_RECORD(calderix::postgres::ObjectSourceArgs, "ObjectSourceArgs", false,
                required("sessionId", &A::session_id), required("object", &A::object));
CALDERIX_RECORD(calderix::postgres::TopStatementsArgs, "TopStatementsArgs", false,
                required("sessionId", &A::session_id), required("sort", &A::sort), optional("limit", &A::limit));
// The request is nested under its own key, so the page sends {"request": {...}} and not the bare
// fields.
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

// Not a coroutine itself: it hands back the task of `rds_connect`, which takes the request by
// value and so does not depend on `a` afterwards. The tunnel manager is looked up at each call,
// not at registration.
Task<Json> connect(const ConnectArgs& a, CommandContext& ctx) {
  return rds_connect(state_of(ctx), ctx.app().state<tunnels::TunnelManager>(), a.request);
}

// As in the other coroutines here, `a` and `ctx` are references that the coroutine does not copy,
// so both must stay alive until the task has finished.
Task<Json> ping(const SessionArgs& a, CommandContext& ctx) {
  co_return Json(co_await postgres_ping(state_of(ctx), a.session_id));
}

// Closing needs no wait; the `co_return` alone makes this a coroutine that fits the `Task<Json>`
// signature.
Task<Json> close(const SessionArgs& a, CommandContext& ctx) {
  postgres_close(state_of(ctx), a.session_id);
  co_return Json(nullptr);
}

// The null answer goes out only after `postgres_cancel` has finished; if that throws, the page
// gets the error instead.
Task<Json> cancel(const SessionArgs& a, CommandContext& ctx) {
  co_await postgres_cancel(state_of(ctx), a.session_id);
  co_return Json(nullptr);
}

Task<Json> query(const QueryRequest& a, CommandContext& ctx) {
  co_return query_result_json(co_await postgres_query(state_of(ctx), a));
}

// Catalog reads and transaction actions go through `query_result_json` as queries do, so the page
// can read all three answers in the same way.
Task<Json> catalog(const CatalogRequest& a, CommandContext& ctx) {
  co_return query_result_json(co_await postgres_catalog(state_of(ctx), a));
}

Task<Json> transaction_state(const SessionArgs& a, CommandContext& ctx) {
  auto& state = state_of(ctx);
  // The local handle keeps hold of the session while the probe is suspended.
  auto session = state.get(a.session_id);
  co_return Json(co_await probe_transaction_state(session, state.timings()));
}

Task<Json> transaction(const TransactionArgs& a, CommandContext& ctx) {
  co_return query_result_json(co_await postgres_transaction(state_of(ctx), a.session_id, a.action));
}

Task<Json> introspect(const SessionArgs& a, CommandContext& ctx) {
  co_return codec::write(co_await postgres_introspect(state_of(ctx), a.session_id));
}

Task<Json> object_source(const ObjectSourceArgs& a, CommandContext& ctx) {
  co_return Json(co_await postgres_object_source(state_of(ctx), a.session_id, a.object));
}

Task<Json> top_statements(const TopStatementsArgs& a, CommandContext& ctx) {
  co_return codec::write(co_await postgres_top_statements(state_of(ctx), a.session_id, a.sort, a.limit));
}

// The store commands return plain `Json`, not a task: they run to their end within the call, and a
// slow store holds up the caller for that time.
Json connections_list(const dispatch::NoArgs&, CommandContext& ctx) {
  return codec::write(state_of(ctx).store().list_connections());
}

Json connection_delete(const ConnectionIdArgs& a, CommandContext& ctx) {
  state_of(ctx).store().delete_connection(a.id);
  return Json(nullptr);
}

Json draft_get(const TargetArgs& a, CommandContext& ctx) {
  auto draft = state_of(ctx).store().load_draft(a.target_key);
  // Null means that there is no draft; a draft saved as an empty text still answers "".
  return draft ? Json(*draft) : Json(nullptr);
}

Json draft_save(const DraftSaveArgs& a, CommandContext& ctx) {
  state_of(ctx).store().save_draft(a.target_key, a.sql);
  return Json(nullptr);
}

Json history_list(const TargetArgs& a, CommandContext& ctx) {
  return codec::write(state_of(ctx).store().list_history(a.target_key));
}

// Answers the last saved scan without touching a server, or null when there is none for this pair;
// `introspect` is what makes a new one.
Json introspection_get(const IntrospectionGetArgs& a, CommandContext& ctx) {
  auto saved = state_of(ctx).store().load_introspection(a.target_key, a.database);
  return saved ? codec::write(*saved) : Json(nullptr);
}

// The store in the data folder; when that folder or the file cannot be used, one in memory
// (lost at exit), with the cause logged and a notice for the page; when even that fails the
// program cannot start.
std::shared_ptr<PostgresState> open_state() {
  // This local is the only owner, so the raw pointer passed below is good for the opening of the
  // state and not beyond `open_state`.
  auto secrets = secret_service_legacy_secrets();
  // Starts as the bare file name, so that the log line still names the file when finding the
  // folder throws before a full path is known.
  std::string where = "postgres-connections.db";
  std::string why;
  try {
    auto path = migrate_legacy_file("postgres-connections.db", legacy_data_dirs());
    where = path.string();
    return open_postgres_state(path.string(), secrets.get(), {}, &why);
  } catch (const std::exception& e) {
    // A cause that the opening has already written to `why` is kept; the exception's text fills in
    // only when there is none, as when the folder lookup failed.
    if (why.empty()) why = e.what();
  }
  app_log_error("postgres", "Saved connections, drafts and history are kept in memory for this run and lost at exit: " +
                                where + ": " + why);
  try {
    // An in-memory database starts empty and so has no old tables that name keyring items; hence
    // no `LegacySecrets` is passed.
    auto state = open_postgres_state(":memory:", nullptr);
    // Without the notice the page would have no sign that connections and drafts vanish at exit,
    // since the commands work as usual.
    state->set_storage_notice(texts::kSavingOff);
    return state;
  } catch (const std::exception&) {
    // Replaces whatever went wrong with a fixed sentence. Nothing here catches it, so it leaves
    // `register_module` before any command is added.
    throw std::runtime_error(texts::kInMemoryMetadataUnavailable);
  }
}

}  // namespace

// Opening the store is part of registration, so its file is opened, or replaced by memory, before
// the first command can run. The state goes in ahead of the commands because the handlers reach it
// through `state_of`.
void register_module(dispatch::Module& module) {
  module.app().add_state(open_state());
  // The texts are the names that the pages call, so a changed one breaks its callers even though
  // the code still builds. Plain and task-returning handlers are added in the same way.
  module.add("rds_connections_list", &connections_list);
  module.add("rds_connection_delete", &connection_delete);
  module.add("rds_draft_get", &draft_get);
  module.add("rds_draft_save", &draft_save);
  module.add("rds_history_list", &history_list);
  module.add("rds_introspection_get", &introspection_get);
  module.add("rds_connect", &connect);
  module.add("postgres_ping", &ping);
  module.add("postgres_close", &close);
  module.add("postgres_cancel", &cancel);
  module.add("postgres_query", &query);
  module.add("postgres_transaction_state", &transaction_state);
  module.add("postgres_catalog", &catalog);
  module.add("postgres_transaction", &transaction);
  module.add("postgres_introspect", &introspect);
  module.add("postgres_object_source", &object_source);
  module.add("postgres_top_statements", &top_statements);
}

}  // namespace calderix::postgres
