// The wire client against the real PostgreSQL 15 server: logins, refusals, rows within caps,
// errors, cancel, abandoned requests and a backend ended by the server.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <future>
#include <thread>

#include "core/with_timeout.hpp"
#include "pg_peer.hpp"
#include "support/run_task.hpp"

namespace calderix::postgres::wire_client_itest {
namespace {

using calderix::testing::run_task;
using namespace std::chrono_literals;

// Options for one connection. WireClient::open replaces each empty string or zero port with the
// peer's value, so a case names only what it changes; an empty password therefore cannot be sent
// through this type.
struct Open {
  std::string user = "calderix_scram";
  std::string password;  // empty: the peer's
  std::string database;  // empty: the peer's
  std::string server_name;  // empty: the peer's
  bool trust_test_ca = true;
  std::uint16_t port = 0;  // 0: the peer's
};

class WireClient : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from here and the test body is not run. TearDown still runs, with no
  // connections to abort.
  void SetUp() override {
    auto found = testing::pg_peer();
    if (!found) GTEST_SKIP() << "PostgreSQL is not running (tools/services.d/postgres.sh)";
    peer = *found;
  }

  Task<std::shared_ptr<WireConnection>> open(Open o) {
    // The trust anchor is set before the TLS config is built, and on every call: the empty path
    // clears what an earlier case in the same process chose.
    set_test_trust_anchor_file(o.trust_test_ca ? peer.ca_file : "");
    auto tls = std::get<TlsConfig>(build_rds_tls_config(rds_ca_bundle_pem()));
    auto executor = rt.executor();
    auto socket = co_await connect_loopback(executor, o.port ? o.port : peer.port, 5s);
    StartupSettings settings{o.user, o.database.empty() ? peer.database : o.database,
                             o.password.empty() ? peer.password : o.password};
    auto conn = co_await WireConnection::open(std::move(socket), tls,
                                              o.server_name.empty() ? peer.tls_name : o.server_name, settings);
    // run() is started once open has finished the login, and goes on beside the test. It is
    // detached, so nothing waits for its end; tests observe that through is_closed().
    asio::co_spawn(conn->executor(), conn->run(), asio::detached);
    opened.push_back(conn);
    co_return conn;
  }

  // Ends the connections that are still running, including those a failed assertion left behind.
  void TearDown() override {
    for (auto& conn : opened) conn->abort();
  }

  std::shared_ptr<WireConnection> connect(Open o = {}) { return run_task(rt, open(std::move(o))); }

  QueryOutcome query(WireConnection& conn, const std::string& sql, RowCaps caps = {}) {
    return run_task(rt, conn.simple_query(sql, caps));
  }

  // The failure of a connect or query, as the client reports it.
  template <class F>
  WireError failure(F f) {
    // Only WireError is caught; anything else ends the test as an unexpected exception. If f
    // succeeds, the test is marked as failed and a placeholder error is returned, so the caller's
    // later checks can still run.
    try {
      f();
    } catch (const WireError& e) {
      return e;
    }
    ADD_FAILURE() << "no failure";
    return WireError(WireError::Kind::Protocol, "none");
  }

  // Members are destroyed in reverse order, so the connections in `opened` are released before the
  // runtime whose executor they use.
  Runtime rt;
  testing::PgPeer peer;
  std::vector<std::shared_ptr<WireConnection>> opened;
};

TEST_F(WireClient, LogsInWithCleartextAndScram) {
  for (const char* user : {"calderix_iam", "calderix_scram"}) {
    auto conn = connect({.user = user});
    // The server is asked about its own backend, so "t" shows that it sees the session as
    // encrypted, not merely that the client asked for it.
    auto outcome = query(*conn, "SELECT current_user, ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()");
    ASSERT_EQ(outcome.statements.size(), 1u);
    EXPECT_EQ(outcome.statements[0].rows.at(0), (wire::Row{std::string(user), std::string("t")}));
    EXPECT_NE(conn->cancel_token().process_id, 0);
  }
}

TEST_F(WireClient, LogsInOverAnAdoptedStream) {
  // The socket is made and connected with plain system calls, then handed over as a descriptor.
  // From adopt_stream on the stream owns it, so the test does not close it.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(peer.port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  set_test_trust_anchor_file(peer.ca_file);
  auto tls = std::get<TlsConfig>(build_rds_tls_config(rds_ca_bundle_pem()));
  auto conn = run_task(rt, WireConnection::open(adopt_stream(rt.executor(), fd), tls, peer.tls_name,
                                                {"calderix_iam", peer.database, peer.password}));
  asio::co_spawn(conn->executor(), conn->run(), asio::detached);
  opened.push_back(conn);
  EXPECT_EQ(query(*conn, "SELECT 41 + 1").statements.at(0).rows.at(0).at(0), "42");
}

TEST_F(WireClient, RefusesLoginsItShouldNot) {
  struct Case {
    const char* name;
    Open open;
    WireError::Kind kind;
    const char* sqlstate;
  };
  // The SQLSTATE tells who refused. It is empty where the client itself stopped, over the login
  // method or the certificate, and filled where the server answered: 28P01 for a wrong password,
  // 3D000 for an unknown database.
  const Case cases[] = {
      {"md5", {.user = "calderix_md5"}, WireError::Kind::Auth, ""},
      {"wrong scram password", {.user = "calderix_scram", .password = "nope"}, WireError::Kind::Server, "28P01"},
      {"wrong cleartext password", {.user = "calderix_iam", .password = "nope"}, WireError::Kind::Server, "28P01"},
      {"missing database", {.database = "no_such_db"}, WireError::Kind::Server, "3D000"},
      {"other server name", {.server_name = "other.eu-west-1.rds.amazonaws.com"}, WireError::Kind::Tls, ""},
      {"certificate outside the bundle", {.trust_test_ca = false}, WireError::Kind::Tls, ""},
  };
  for (const auto& c : cases) {
    auto e = failure([&] { connect(c.open); });
    EXPECT_EQ(e.kind(), c.kind) << c.name << ": " << e.what();
    EXPECT_EQ(e.server().sqlstate, c.sqlstate) << c.name;
  }
}

TEST_F(WireClient, AServerWithoutTlsIsRefused) {
  // A listener that answers the TLS request with N, as a server with ssl off does.
  asio::io_context io;
  // Port 0 lets the system pick a free port, read back below. The acceptor is already listening
  // before the thread starts, so the client cannot connect too early.
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
  std::thread server([&] {
    auto socket = acceptor.accept();
    // The request for TLS is exactly eight bytes long, and asio::read returns only once all of
    // them have arrived. The length of 1 in the answer leaves out the literal's closing NUL.
    char request[8];
    asio::read(socket, asio::buffer(request));
    asio::write(socket, asio::buffer("N", 1));
  });
  auto e = failure([&] { connect({.port = acceptor.local_endpoint().port()}); });
  server.join();
  EXPECT_EQ(e.kind(), WireError::Kind::TlsRefused) << e.what();
}

TEST_F(WireClient, KeepsRowsWithinTheCaps) {
  auto conn = connect();
  RowCaps caps{1000, 1048576, 100};
  auto many = query(*conn, "SELECT g, 'v' || g FROM generate_series(1, 5000) g", caps);
  ASSERT_EQ(many.statements.size(), 1u);
  EXPECT_EQ(many.statements[0].rows.size(), 1000u);
  // Rows beyond the cap are dropped but the statement still runs to its end: 1000 are kept, while
  // the affected count reports all 5000.
  EXPECT_EQ(many.statements[0].affected, 5000u);
  EXPECT_EQ(many.statements[0].rows[999], (wire::Row{std::string("1000"), std::string("v1000")}));
  EXPECT_TRUE(many.truncated);

  // The first value is one byte over the second cap, so its whole row is dropped and the rows
  // after it are still kept. NULL and the empty string must stay distinct.
  auto sizes = query(*conn, "SELECT repeat('x', 1048577) UNION ALL SELECT NULL UNION ALL SELECT ''", caps);
  EXPECT_EQ(sizes.statements.at(0).rows, (std::vector<wire::Row>{{std::nullopt}, {std::string()}}));
  EXPECT_TRUE(sizes.truncated);

  // A value of exactly 1048576 bytes fits, so nothing is reported as truncated.
  auto exact = query(*conn, "SELECT repeat('x', 1048576)", caps);
  EXPECT_EQ(exact.statements.at(0).rows.size(), 1u);
  EXPECT_FALSE(exact.truncated);
}

TEST_F(WireClient, StopsAfterTooManyStatements) {
  auto conn = connect();
  RowCaps caps{1000, 1048576, 100};
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "SELECT " + std::to_string(i) + ";";
  auto ok = query(*conn, hundred, caps);
  EXPECT_EQ(ok.statements.size(), 100u);
  EXPECT_FALSE(ok.too_many_results);
  // The 101st statement goes over the cap of 100. The query does not throw; it returns an outcome
  // with the flag set and gives up the connection.
  auto over = query(*conn, hundred + "SELECT 100;", caps);
  EXPECT_TRUE(over.too_many_results);
  // The connection is gone by the time the outcome is back, and stays gone.
  EXPECT_TRUE(conn->is_closed());
  EXPECT_EQ(failure([&] { query(*conn, "SELECT 1"); }).kind(), WireError::Kind::Closed);
}

TEST_F(WireClient, DescribesAndBindsParameters) {
  auto conn = connect();
  auto described = run_task(rt, conn->describe("SELECT 1::int4 AS a, $1::text AS b, now() AS c"));
  ASSERT_EQ(described.columns.size(), 3u);
  EXPECT_EQ(described.columns[0].name, "a");
  // The type numbers follow from the statement: 23 is int4, 25 is text and 1184 is timestamptz,
  // the type of now(). The single parameter is text because of its cast.
  EXPECT_EQ(described.columns[0].type_oid, 23u);
  EXPECT_EQ(described.columns[1].type_oid, 25u);
  EXPECT_EQ(described.columns[2].type_oid, 1184u);
  EXPECT_EQ(described.parameter_types, (std::vector<std::uint32_t>{25}));
  // Quotes and backslashes must come back unchanged, as the values travel apart from the SQL. The
  // second parameter is sent as NULL, which the server must not confuse with the empty text.
  for (const char* text : {"it's", "a\\b", "a\\'", "", "ünï 🐘"}) {
    auto outcome = run_task(rt, conn->query_params("SELECT $1::text, $2::text IS NULL", {std::string(text), std::nullopt}));
    EXPECT_EQ(outcome.statements.at(0).rows.at(0), (wire::Row{std::string(text), std::string("t")})) << text;
  }
}

TEST_F(WireClient, ErrorsLeaveTheConnectionUsable) {
  auto conn = connect();
  struct Case {
    const char* sql;
    const char* sqlstate;
  };
  // In the third case an error in the middle fails the whole call, even though the first SELECT
  // had already produced a row. In the COPY case the server waits for data, so the client has to
  // end the copy itself; 57014 is the server's answer to that.
  for (const Case& c : {Case{"SELECT * FROM no_such_table", "42P01"}, Case{"SELEC 1", "42601"},
                        Case{"SELECT 1; SELECT 1/0; SELECT 3", "22012"},
                        Case{"CREATE TEMP TABLE t(a int); COPY t FROM STDIN", "57014"}}) {
    auto e = failure([&] { query(*conn, c.sql); });
    EXPECT_EQ(e.kind(), WireError::Kind::Server) << c.sql;
    EXPECT_EQ(e.server().sqlstate, c.sqlstate) << c.sql << ": " << e.what();
    EXPECT_EQ(query(*conn, "SELECT 'after'").statements.at(0).rows.at(0).at(0), "after") << c.sql;
  }
  // The notice is neither an error nor a result: only the DO block and the SELECT count as
  // statements.
  auto noticed = query(*conn, "DO $$BEGIN RAISE NOTICE 'skipped'; END$$; SELECT 1");
  EXPECT_EQ(noticed.statements.size(), 2u);
}

TEST_F(WireClient, ReadOnlyOptionRefusesWrites) {
  // The option is part of the session's startup, so every transaction begins read-only and the
  // server itself refuses the write with 25006.
  auto conn = run_task(rt, testing::open_pg(rt, peer, "calderix_scram", "-c default_transaction_read_only=on"));
  opened.push_back(conn);
  auto e = failure([&] { query(*conn, "CREATE TABLE ro_refused(a int)"); });
  EXPECT_EQ(e.server().sqlstate, "25006") << e.what();
}

TEST_F(WireClient, AnAbandonedRequestDrainsBeforeTheNext) {
  auto conn = connect();
  // The wait ends after 20 ms while the server sleeps for 300 ms, so the reply to this request
  // arrives later. It must be read and thrown away, or the next query would receive 'first' as its
  // own answer.
  auto abandoned = run_task(rt, with_timeout(conn->simple_query("SELECT pg_sleep(0.3), 'first'"), 20ms));
  EXPECT_FALSE(abandoned.has_value());
  EXPECT_EQ(query(*conn, "SELECT 'second'").statements.at(0).rows.at(0).at(0), "second");
}

TEST_F(WireClient, CancelsARunningStatement) {
  auto conn = connect();
  std::promise<WireError> ended;
  auto ended_future = ended.get_future();
  // The handler fulfils the promise once however the query ends. Normal completion and foreign
  // exceptions become a Protocol error without the expected SQLSTATE, so the check below fails
  // instead of the test hanging.
  asio::co_spawn(rt.executor(), conn->simple_query("SELECT pg_sleep(30)"),
                 [&ended](std::exception_ptr e, QueryOutcome) {
                   try {
                     if (e) std::rethrow_exception(e);
                     ended.set_value(WireError(WireError::Kind::Protocol, "finished"));
                   } catch (const WireError& w) {
                     ended.set_value(w);
                   } catch (...) {
                     ended.set_value(WireError(WireError::Kind::Protocol, "other"));
                   }
                 });
  auto pid = std::to_string(conn->cancel_token().process_id);
  std::string active = "SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid +
                       " AND state = 'active' AND query LIKE '%pg_sleep(30)%'";
  // Polls for at least two seconds if need be, until the server shows the statement as active. A
  // cancel sent earlier would find nothing to stop. The filter on the process id keeps the polling
  // session from counting itself.
  for (int i = 0; i < 200 && testing::psql(peer, active) != "1"; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(testing::psql(peer, active), "1");

  auto tls = std::get<TlsConfig>(build_rds_tls_config(rds_ca_bundle_pem()));
  // The lambda captures by reference and is a temporary, which is sound because run_task blocks
  // until the coroutine is done, within the same expression. The cancel travels over a second
  // socket, since PostgreSQL takes it on a connection of its own, matched by the token.
  run_task(rt, [&]() -> Task<void> {
    auto executor = rt.executor();
    auto socket = co_await connect_loopback(executor, peer.port, 5s);
    co_await send_cancel_request(std::move(socket), tls, peer.tls_name, conn->cancel_token());
  }());
  // Ten seconds is well short of the 30-second sleep, so an ending within it cannot be the
  // statement finishing by itself.
  ASSERT_EQ(ended_future.wait_for(10s), std::future_status::ready);
  auto e = ended_future.get();
  EXPECT_EQ(e.server().sqlstate, "57014") << e.what();
  EXPECT_EQ(testing::psql(peer, active), "0");
}

TEST_F(WireClient, ABackendEndedByTheServerClosesTheConnection) {
  auto conn = connect();
  auto pid = std::to_string(conn->cancel_token().process_id);
  ASSERT_EQ(testing::psql(peer, "SELECT pg_terminate_backend(" + pid + ")"), "t");
  // pg_terminate_backend answers "t" once the signal is sent, not once the backend is gone, hence
  // the wait of up to about ten seconds. No query is pending, so the running connection has to
  // notice the close on its own.
  for (int i = 0; i < 1000 && !conn->is_closed(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(conn->is_closed());
  EXPECT_EQ(failure([&] { query(*conn, "SELECT 1"); }).kind(), WireError::Kind::Closed);
}

}  // namespace
}  // namespace calderix::postgres::wire_client_itest
