// rds_connect, postgres_ping and postgres_close against the real server, with a stand-in aws
// that prints the test password as the token, by a local port and through a stand-in tunnel.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <fstream>
#include <future>
#include <new>
#include <thread>

#include "core/errors.hpp"
#include "core/json/json.hpp"
#include "pg_peer.hpp"
#include "postgres/cancel.hpp"
#include "postgres/connect.hpp"
#include "postgres/session_commands.hpp"
#include "postgres/storage.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"
#include "support/tunnel_stand_in.hpp"
#include "tunnels/tunnel_manager.hpp"

namespace calderix::postgres {
namespace {

using calderix::testing::run_task;

// Opens, pings, cancels and closes database sessions on a running PostgreSQL server and checks the
// sentence for each way a connect can fail. SetUp puts a small aws script first on PATH and steers
// it through environment variables, so a test changes the login token or makes the login fail
// without touching the script. Sessions live in the fixture's shared state and are found there by
// the ID a connect returned. PATH, the token variables and the trust anchor belong to the whole
// process, so SetUp sets them again for each test.
class Connect : public ::testing::Test {
 protected:
  void SetUp() override {
    auto found = testing::pg_peer();
    if (!found) GTEST_SKIP() << "PostgreSQL is not running (tools/services.d/postgres.sh)";
    peer = *found;
    set_test_trust_anchor_file(peer.ca_file);
    std::filesystem::create_directories(dir / "bin");
    // The script reads its token and exit code when it runs, so a later setenv is enough to change
    // them. The temporary stream is closed at the end of this statement, so the file is complete
    // before chmod makes it executable.
    std::ofstream(dir / "bin/aws") << "#!/bin/sh\nexit_code=${FAKE_TOKEN_EXIT:-0}\nprintf '%s\\n' \"$FAKE_TOKEN\"\n"
                                      "exit $exit_code\n";
    chmod((dir / "bin/aws").c_str(), 0755);
    old_path = getenv("PATH") ? getenv("PATH") : "";
    // The script's directory goes in front, so it is found before any installed aws.
    setenv("PATH", ((dir / "bin").string() + ":" + old_path).c_str(), 1);
    setenv("FAKE_TOKEN", peer.password.c_str(), 1);
    unsetenv("FAKE_TOKEN_EXIT");
  }
  void TearDown() override {
    // After a skipped SetUp old_path is still empty, and PATH must then be left as it is, not set
    // to nothing.
    if (!old_path.empty()) setenv("PATH", old_path.c_str(), 1);
    unsetenv("FAKE_TOKEN");
    unsetenv("FAKE_TOKEN_EXIT");
  }

  // host and port name the database itself, while local_port is where the connection is really
  // made. The TLS name serves as host because the connection does not go to that address directly.
  ConnectRequest request(AccessMode mode = AccessMode::Write) {
    ConnectRequest r;
    r.target_key = "cluster:test";
    r.mode = mode;
    r.profile = "dev";
    r.region = "eu-west-1";
    r.host = peer.tls_name;
    r.port = 5432;
    r.local_port = peer.port;
    r.database = peer.database;
    r.user = "calderix_iam";
    return r;
  }

  // The answer of rds_connect, or its sentence.
  std::variant<Json, std::string> connect(ConnectRequest r, tunnels::TunnelManager* tunnels = nullptr) {
    // Just a UserError becomes a sentence. Any other exception leaves this function and fails the
    // test.
    try {
      return run_task(rt, rds_connect(state, tunnels, std::move(r)));
    } catch (const UserError& e) {
      return std::string(e.what());
    }
  }
  std::string sentence(ConnectRequest r) {
    auto got = connect(std::move(r));
    return got.index() == 1 ? std::get<1>(got) : "connected";
  }
  std::string ping(const std::string& id) { return run_task(rt, postgres_ping(state, id)); }

  // Starts pg_sleep(30) on the session, cancels it with postgres_cancel and answers the SQLSTATE
  // the statement ended with; the backend no longer runs it afterwards.
  void cancel_a_sleep(const std::string& id) {
    auto session = state.get(id);
    std::promise<std::string> ended;
    auto ended_future = ended.get_future();
    // The statement runs on the runtime while this thread watches and cancels it. The promise
    // carries the result across: "finished" if the sleep ran out, else the server's SQLSTATE.
    asio::co_spawn(rt.executor(), session->client->simple_query("SELECT pg_sleep(30)"),
                   [&ended](std::exception_ptr e, QueryOutcome) {
                     try {
                       if (e) std::rethrow_exception(e);
                       ended.set_value("finished");
                     } catch (const WireError& w) {
                       ended.set_value(w.server().sqlstate);
                     }
                   });
    auto pid = std::to_string(session->client->cancel_token().process_id);
    // The backend's pid is part of the condition because this query contains the text pg_sleep(30)
    // too and would otherwise count itself.
    std::string active = "SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid +
                         " AND state = 'active' AND query LIKE '%pg_sleep(30)%'";
    // PostgreSQL ignores a cancel that arrives when no statement is running, so the sleep must be
    // seen active first. The loop pauses up to 200 times for 10 ms, about 2 s besides the time
    // psql takes.
    for (int i = 0; i < 200 && testing::psql(peer, active) != "1"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(testing::psql(peer, active), "1");
    EXPECT_NO_THROW(run_task(rt, postgres_cancel(state, id)));
    // Ten seconds is well under the 30 of the sleep, so a statement that simply ran to its end
    // cannot pass. 57014 is PostgreSQL's code for a cancelled query.
    ASSERT_EQ(ended_future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(ended_future.get(), "57014");
    EXPECT_EQ(testing::psql(peer, active), "0");
  }

  // Declared first and so destroyed last, which keeps the runtime alive while the sessions in
  // state are torn down.
  Runtime rt;
  PostgresState state;
  testing::PgPeer peer;
  testing::TempDir dir;
  std::string old_path;
};

TEST_F(Connect, ConnectsPingsAndCloses) {
  auto got = connect(request());
  ASSERT_EQ(got.index(), 0u) << std::get<1>(got);
  auto info = std::get<0>(got);
  auto id = info["sessionId"].get<std::string>();
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(info.dump(), Json({{"sessionId", id}, {"targetKey", "cluster:test"}, {"mode", "write"},
                               {"host", peer.tls_name}, {"database", peer.database}, {"user", "calderix_iam"},
                               {"storageNotice", nullptr}})
                             .dump());
  EXPECT_EQ(ping(id), "ok");
  {
    // While the permit is held, ping answers busy at once and does not wait for it. The block ends
    // the hold before the next check.
    auto session = state.get(id);
    auto permit = session->try_permit();
    EXPECT_EQ(ping(id), "busy");
  }
  // Metadata work makes a session busy as well, even with the permit free. The count is put back
  // so that the later answers depend on the close alone.
  state.get(id)->metadata_work++;
  EXPECT_EQ(ping(id), "busy");
  state.get(id)->metadata_work--;
  postgres_close(state, id);
  // Closing twice must be harmless. Afterwards ping cannot tell a closed session from an ID that
  // was never issued, and calls both lost.
  postgres_close(state, id);
  EXPECT_EQ(ping(id), "lost");
  EXPECT_EQ(ping("never-issued"), "lost");
  try {
    // Ping reports a missing session as an ordinary answer, but cancel throws.
    run_task(rt, postgres_cancel(state, id));
    ADD_FAILURE() << "cancelled a closed session";
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(), "Session closed");
  }
}

// PostgreSQL takes a cancel on a new connection, so that connection too has to find its way
// through the local port the session used.
TEST_F(Connect, CancelsByTheLocalPort) {
  auto got = connect(request());
  ASSERT_EQ(got.index(), 0u) << std::get<1>(got);
  cancel_a_sleep(std::get<0>(got)["sessionId"].get<std::string>());
}

TEST_F(Connect, ReadModeRefusesWrites) {
  auto got = connect(request(AccessMode::Read));
  ASSERT_EQ(got.index(), 0u) << std::get<1>(got);
  auto session = state.get(std::get<0>(got)["sessionId"].get<std::string>());
  try {
    // Sent straight through the session's client, so the refusal comes from the server: 25006 is
    // its code for a write in a read-only transaction.
    run_task(rt, session->client->simple_query("CREATE TABLE read_mode_refused(a int)"));
    ADD_FAILURE() << "the write ran";
  } catch (const WireError& e) {
    EXPECT_EQ(e.server().sqlstate, "25006") << e.what();
  }
}

TEST_F(Connect, PingAnswersLostAfterTheBackendIsTerminated) {
  auto got = connect(request());
  ASSERT_EQ(got.index(), 0u) << std::get<1>(got);
  auto id = std::get<0>(got)["sessionId"].get<std::string>();
  auto pid = std::to_string(state.get(id)->client->cancel_token().process_id);
  ASSERT_EQ(testing::psql(peer, "SELECT pg_terminate_backend(" + pid + ")"), "t");
  // The client learns of the lost connection some time after the server ends it, so this waits up
  // to 1000 times 10 ms, about 10 s, before pinging.
  for (int i = 0; i < 1000 && !state.get(id)->client->is_closed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ping(id), "lost");
  EXPECT_NO_THROW(state.get(id));  // it stays until closed
}

TEST_F(Connect, EachFailureSaysWhatToDoNext) {
  struct Case {
    const char* name;
    void (*change)(ConnectRequest&);
    std::string expected;
  };
  // Each row changes one field of a working request, so the sentence can be traced to that field.
  // The rejected login names both the local port and the host it should lead to, since a port
  // leading to the wrong server can look the same.
  const Case cases[] = {
      {"wrong local port", [](ConnectRequest& r) { r.local_port = 1; },
       "Nothing is listening on local port 1. Start your own tunnel there, or choose a Calderix tunnel for this "
       "database"},
      {"missing database", [](ConnectRequest& r) { r.database = "no_such_db"; }, "Database 'no_such_db' does not exist."},
      {"user without the grant", [](ConnectRequest& r) { r.user = "nobody_here"; },
       "The database rejected IAM login for 'nobody_here'. Check that the user has the rds_iam role and that "
       "local port " + std::to_string(peer.port) + " leads to " + peer.tls_name + "."},
      {"invalid target", [](ConnectRequest& r) { r.target_key = ""; }, "Invalid RDS target"},
  };
  for (const auto& c : cases) {
    auto r = request();
    c.change(r);
    EXPECT_EQ(sentence(r), c.expected) << c.name;
  }
  setenv("FAKE_TOKEN_EXIT", "1", 1);
  EXPECT_EQ(sentence(request()),
            "AWS authentication failed for profile 'dev' in region 'eu-west-1'; check AWS SSO login and permissions");
  unsetenv("FAKE_TOKEN_EXIT");
  // The script succeeds here but prints a token with a blank in it, so it is the check of the
  // token that refuses, not the AWS login.
  setenv("FAKE_TOKEN", "two words", 1);
  EXPECT_EQ(sentence(request()), "IAM authentication token is invalid");
  // The good token is put back before the trust anchor is cleared; otherwise the token would fail
  // first and the TLS handshake would never be tried.
  setenv("FAKE_TOKEN", peer.password.c_str(), 1);
  set_test_trust_anchor_file("");
  const auto direct = request();
  // rfind with position 0 matches at the start of the string or not at all. The rest of the TLS
  // message is left open.
  EXPECT_EQ(sentence(direct).rfind(
                "Could not connect through local port " + std::to_string(direct.local_port) + ": TLS handshake failed", 0),
            0u);
}

// A listener that accepts the TLS request with S and then says nothing more; it tells when the
// client's first handshake bytes have come, so the client is waiting inside the handshake.
class SilentTlsListener {
 public:
  SilentTlsListener() {
    // The first accept is queued before the thread starts, because run() returns at once when it
    // has no work.
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~SilentTlsListener() {
    // An accept is always waiting, so run() would not end by itself. The join must finish before
    // the members the thread uses are destroyed.
    io_.stop();
    thread_.join();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }
  // A promise gives out its future once, so call this a single time per listener.
  std::future<void> in_handshake() { return hello_.get_future(); }

 private:
  void accept() {
    acceptor_.async_accept([this](boost::system::error_code ec, asio::ip::tcp::socket socket) {
      if (ec) return;
      // The handlers share ownership of the socket, which keeps it open from one step to the next.
      // When a step returns early the last owner goes and the socket closes.
      auto held = std::make_shared<asio::ip::tcp::socket>(std::move(socket));
      // PostgreSQL's request for TLS is 8 bytes long, and the single byte S agrees to it. The
      // client then starts its handshake, whose first 5 bytes are a TLS record header.
      auto request = std::make_shared<std::array<char, 8>>();
      asio::async_read(*held, asio::buffer(*request), [this, held, request](boost::system::error_code e, std::size_t) {
        if (e) return;  // the port probe leaves at once
        asio::async_write(*held, asio::buffer("S", 1), [this, held](boost::system::error_code, std::size_t) {
          auto hello = std::make_shared<std::array<char, 5>>();
          asio::async_read(*held, asio::buffer(*hello), [this, held, hello](boost::system::error_code e2, std::size_t) {
            // Without this the socket would close when the handler ends, and the client would see
            // a closed connection in place of a silent server.
            held_.push_back(held);  // open and silent until the listener ends
            if (!e2) hello_.set_value();
          });
        });
      });
      // Accepts again after each connection, because the port probe uses up one before the real
      // connect arrives.
      accept();
    });
  }

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_{io_, {asio::ip::address_v4::loopback(), 0}};
  std::promise<void> hello_;
  std::vector<std::shared_ptr<asio::ip::tcp::socket>> held_;
  std::thread thread_;
};

// Cancelled by its caller while the server has not finished the handshake: the sentence says
// the attempt was cancelled, not that the server closed the connection.
TEST_F(Connect, ACancelledConnectSaysItWasCancelled) {
  SilentTlsListener listener;
  auto r = request();
  r.local_port = listener.port();
  // co_spawn finds the cancellation slot through this type's get_cancellation_slot, which is how a
  // signal from the caller reaches the running connect. The result or the error text goes into the
  // promise.
  struct Answer {
    using cancellation_slot_type = asio::cancellation_slot;
    cancellation_slot_type get_cancellation_slot() const noexcept { return slot; }
    void operator()(std::exception_ptr e, Json) {
      try {
        if (e) std::rethrow_exception(e);
        out->set_value("connected");
      } catch (const std::exception& x) {
        out->set_value(x.what());
      }
    }
    asio::cancellation_slot slot;
    std::promise<std::string>* out;
  };
  asio::cancellation_signal caller;
  std::promise<std::string> answer;
  asio::co_spawn(rt.executor(), rds_connect(state, nullptr, r), Answer{caller.slot(), &answer});
  // Cancelling earlier could stop the connect before the handshake and test a different step.
  ASSERT_EQ(listener.in_handshake().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  caller.emit(asio::cancellation_type::terminal);
  auto got = answer.get_future();
  ASSERT_EQ(got.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(got.get(),
            "Could not connect through local port " + std::to_string(r.local_port) + ": the operation was cancelled");
}

TEST_F(Connect, ThroughATunnel) {
  auto manager = tunnels::load_tunnel_manager(dir.path(), [](const Json&) {});
  tunnels::SavedTunnel t;
  t.name = "db";
  t.profile = "dev";
  t.region = "eu-west-1";
  t.instance_id = "i-0123456789abcdef0";
  t.kind = tunnels::TargetKind::Rds;
  t.resource = "test";
  // The forward has the same host and port as the request, so the tunnel leads to the database
  // being asked for.
  t.forwards = {{peer.tls_name, 5432}};
  auto saved = manager->save_definition(std::move(t));
  ASSERT_EQ(saved.index(), 0u);
  auto id = std::get<Json>(saved)["tunnels"].back()["id"].get<std::string>();
  auto r = request();
  // With no local port given, the port has to come from the tunnel. The tunnel is saved but not
  // started, so the first connect must be refused.
  r.local_port = 0;
  r.tunnel_id = id;
  auto not_running = connect(r, manager.get());
  ASSERT_EQ(not_running.index(), 1u);
  EXPECT_EQ(std::get<1>(not_running), "Start the tunnel first (Tunnels page).");

  testing::run_stand_in_tunnel(*manager, id, testing::to_loopback_port(peer.port));
  auto got = connect(r, manager.get());
  ASSERT_EQ(got.index(), 0u) << std::get<1>(got);
  auto session_id = std::get<0>(got)["sessionId"].get<std::string>();
  EXPECT_EQ(ping(session_id), "ok");
  // Shows that the separate connection for a cancel also goes through the tunnel.
  cancel_a_sleep(session_id);
}

}  // namespace
}  // namespace calderix::postgres

namespace calderix::postgres {
namespace {

TEST_F(Connect, ASuccessfulConnectIsRememberedAndAStoreFailureDoesNotUndoIt) {
  // Three connects leave two rows: the second write connect repeats the target, mode and user of
  // the first, and the read connect differs in mode.
  ASSERT_EQ(sentence(request(AccessMode::Write)), "connected");
  ASSERT_EQ(sentence(request(AccessMode::Write)), "connected");
  ASSERT_EQ(sentence(request(AccessMode::Read)), "connected");
  // The failed connect to another target must leave no row, which the check of target_key on the
  // saved rows confirms.
  setenv("FAKE_TOKEN_EXIT", "1", 1);
  auto other = request();
  other.target_key = "cluster:other";
  EXPECT_NE(sentence(other), "connected");
  unsetenv("FAKE_TOKEN_EXIT");

  auto saved = state.store().list_connections();
  ASSERT_EQ(saved.size(), 2u);  // one row per target, mode and user
  for (const auto& c : saved) {
    EXPECT_EQ(c.target_key, "cluster:test");
    EXPECT_EQ(c.endpoint, peer.tls_name);
    EXPECT_EQ(c.local_port, peer.port);
    EXPECT_EQ(c.username, "calderix_iam");
  }

  // An error thrown inside the store's callback comes out as a UserError, even a bad_alloc. The
  // connect after it must still succeed.
  EXPECT_THROW(state.store().with_lock("Draft unavailable", [](sqlite3*) { throw std::bad_alloc(); }), UserError);
  EXPECT_EQ(sentence(other), "connected");
}

}  // namespace
}  // namespace calderix::postgres
