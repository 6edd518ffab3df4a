// The cache connection against redis-server over TLS through a stand-in tunnel: the IAM token
// proven byte for byte by AUTH, each way opening fails, and how sends fail.
#include "valkey/cache_connection.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "aws/credentials/credentials_provider.hpp"
#include "core/text/ascii.hpp"
#include "core/text/percent.hpp"
#include "core/text/time_text.hpp"
#include "redis_peer.hpp"
#include "scripted_cache.hpp"
#include "support/loopback_listener.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"
#include "support/tunnel_stand_in.hpp"
#include "tunnels/tunnel_manager.hpp"
#include "valkey_tunnel.hpp"
#include "valkey/cache_error.hpp"
#include "valkey/key_scan.hpp"

namespace cache_connection_itest {

using namespace calderix;
using namespace calderix::valkey;
using namespace calderix::testing;

namespace {

// Milliseconds since the epoch, used by both the reference signer and the fixture's clock. The
// time is part of what is signed, so two different times would give two different tokens.
constexpr std::int64_t kSigningMs = 1718000000000LL;

// The token @smithy/signature-v4 presigns for the same request, keys and time.
std::string reference_token(const std::string& cache, const std::string& user, bool serverless) {
  const std::string src = FakeAws::source_dir();
  Json query = Json::array({Json::array({"Action", "connect"}), Json::array({"User", user})});
  // The serverless parameter has to be signed here and also written into the token text further
  // down. With only one of the two, signature and text would disagree.
  if (serverless) query.push_back(Json::array({"ResourceType", "ServerlessCache"}));
  // The host that is signed is the cache name, not the endpoint that is connected to. The token is
  // presigned for 900 seconds with an empty body.
  Json c{{"method", "GET"}, {"host", cache}, {"path", "/"}, {"query", query}, {"headers", Json{{"host", cache}}},
         {"body", ""}, {"service", "elasticache"}, {"region", "us-east-1"}, {"s3", false},
         {"accessKeyId", "AKIDEXAMPLE"}, {"secretAccessKey", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"},
         {"sessionToken", ""}, {"time", kSigningMs}, {"presign", 900}};
  TempDir temp("calderix-iam-token-");
  // The stream is a temporary, so the file is flushed and closed before node is started to read
  // it.
  std::ofstream(temp / "cases.json") << Json::array({c}).dump();
  // Starts at -1 so that a run that never reports an exit code does not look like success.
  int rc = -1;
  auto out = capture_output({"node", src + "/tests/fakes/aws/sign_reference.mjs", (temp / "cases.json").string()}, &rc,
                            {"NODE_PATH=" + src + "/node_modules"});
  EXPECT_EQ(rc, 0) << out;
  const Json signed_query = Json::parse(out)[0]["query"];
  // The token is used as a password and compared byte for byte, so the order of the parameters
  // matters as much as their values. It starts with the cache name and has no scheme in front.
  std::string token = cache + "/?Action=connect&User=" + percent_encode(user);
  if (serverless) token += "&ResourceType=ServerlessCache";
  for (const char* name : {"X-Amz-Algorithm", "X-Amz-Credential", "X-Amz-Date", "X-Amz-Expires", "X-Amz-SignedHeaders",
                           "X-Amz-Signature"}) {
    token += std::string("&") + name + "=" + percent_encode(signed_query[name].get<std::string>());
  }
  return token;
}

// A loopback listener that accepts and never answers.
using SilentListener = LoopbackListener;

// A cache without in-transit encryption: it reads the TLS hello as a command, answers with a
// plain error reply and hangs up.
struct PlainServer : SilentListener {
  // The thread starts while the object is being built. The base class comes first, so `fd` is
  // already open by then. It serves one client and ends.
  std::thread server{[this] {
    const int client = ::accept(fd, nullptr, nullptr);
    if (client < 0) return;
    char hello[4096];
    // Replies only after something has been read, so the client has sent its hello before the
    // plain text arrives.
    if (::read(client, hello, sizeof hello) > 0) {
      const std::string reply = "-ERR unknown command\r\n";
      (void)!::write(client, reply.data(), reply.size());
    }
    ::close(client);
  }};
  // If no client ever came, the thread is still blocked in accept; the shutdown wakes it so that
  // join can return. A thread that is still joinable when destroyed would end the whole process.
  ~PlainServer() {
    ::shutdown(fd, SHUT_RDWR);
    server.join();
  }
};

// Joins a real redis-server, a saved tunnel and a fixed clock. A test first picks the server with
// `route_to`, then calls `open`, which runs the coroutine to its end on the runtime.
struct CacheConnectionPeer : RedisPeer {
  // Before the runtime: coroutine frames destroyed with it may still read the clock.
  ManualClock clock{std::chrono::system_clock::time_point(std::chrono::milliseconds(kSigningMs))};
  Runtime rt{Runtime::Options{1, 1}};  // one loop for the connections and their sends
  TempDir dir;
  std::shared_ptr<tunnels::TunnelManager> manager = tunnels::load_tunnel_manager(dir.path(), [](const Json&) {});
  std::string tunnel_id;

  void SetUp() override {
    RedisPeer::SetUp();
    if (IsSkipped()) return;
    // Saved with the same host that `open` asks for, so the request matches a forward whichever
    // local port stands behind it.
    tunnel_id = save_valkey_tunnel(*manager, tls_host_);
  }

  void route_to(std::uint16_t port) { run_stand_in_tunnel(*manager, tunnel_id, to_loopback_port(port)); }

  // Only the clock is fixed by default; tests that wait for silence shorten one of the two limits
  // so that they need not wait the full time.
  CacheTimers timers(std::chrono::milliseconds reply = std::chrono::seconds(5)) {
    CacheTimers t;
    t.clock = &clock;
    t.open = std::chrono::seconds(5);
    t.reply = reply;
    return t;
  }

  // Uses the same access keys and region as the reference signer, without which the two tokens
  // could not match. The cache name and the serverless flag only matter where the user's password
  // is checked.
  CacheAuth auth(std::string user, std::string cache = "calderix-test", bool serverless = false) {
    CacheAuth a;
    a.cache_name = std::move(cache);
    a.user_id = std::move(user);
    a.region = "us-east-1";
    a.serverless = serverless;
    aws::Credentials keys;
    keys.access_key_id = "AKIDEXAMPLE";
    keys.secret_access_key = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
    a.config.credentials = aws::static_credentials(keys);
    return a;
  }

  std::unique_ptr<CacheConnection> open(CacheAuth a, CacheTimers t) {
    // 6379 is the port of the saved forward, not the one the server listens on; the tunnel
    // translates between them. A CacheError from the coroutine surfaces here, on the test's
    // thread.
    return run_task(rt, open_connection({tunnel_id, tls_host_, manager.get(), 6379}, std::move(a), t));
  }

  // The failure of opening, as kind and sentence.
  std::pair<CacheErrorKind, std::string> open_failure(CacheAuth a, CacheTimers t) {
    try {
      open(std::move(a), t);
    } catch (const CacheError& e) {
      return {e.kind(), e.what()};
    }
    // An unexpected success becomes a pair that no case expects, so it is reported as a mismatch
    // with the text "opened".
    return {CacheErrorKind::Uncertain, "opened"};
  }
};

// A reply that is not a string becomes "?", which matches no user name.
std::string whoami(Runtime& rt, CacheConnection& c) { return reply_as_string(run_task(rt, c.send_read({"ACL", "WHOAMI"}))).value_or("?"); }

}  // namespace

TEST_F(CacheConnectionPeer, AuthenticatesWithTheIamTokenTheReferenceSignerMakes) {
  route_to(tls_port_);
  struct Case {
    std::string user, cache;
    bool serverless;
  };
  // One cache of each sort, each with its own user, so that a token made for the first case cannot
  // let the second one in.
  for (const auto& c : std::vector<Case>{{"iam-proof", "Calderix-Test", false}, {"iam-proof-sl", "calderix-sl", true}}) {
    // The host part is the cache name in lower case.
    const auto token = reference_token(ascii_lower(c.cache), c.user, c.serverless);
    // `>` sets the reference token as the user's password. The login therefore succeeds only if
    // the connection produces exactly the same bytes.
    add_user(c.user, {">" + token, "~*", "+@all"});
    auto connection = open(auth(c.user, c.cache, c.serverless), timers());
    EXPECT_EQ(whoami(rt, *connection), c.user);
    // The connection also names itself, which makes it recognizable in the server's client list.
    EXPECT_NE(cli({"CLIENT", "LIST"}).find("name=calderix"), std::string::npos);
  }
}

TEST_F(CacheConnectionPeer, OpeningFailures) {
  // A `nopass` user accepts whatever password it is sent, so the cases that use it fail for their
  // own reason and not because of the token.
  add_user("nopass-user", {"nopass", "~*", "+@all"});
  add_user("wrong-password", {">not-the-token", "~*", "+@all"});
  SilentListener silent;
  PlainServer plain;
  // A copy with its credentials removed. It is routed to the working server, so the missing keys
  // are the only thing wrong.
  auto no_keys = auth("nopass-user");
  no_keys.config.credentials = nullptr;
  // Each failure but the silence comes well within the open limit of 5 seconds; the silence is
  // given up on after the shortened limit.
  struct Case {
    std::string name;
    // Run right before its own opening and not when the table is built, because the route and the
    // environment variable are shared by all the cases.
    std::function<void()> arrange;
    CacheAuth auth;
    CacheErrorKind kind;
    std::string sentence;
    std::chrono::milliseconds open_limit = std::chrono::seconds(5);
  };
  const std::vector<Case> cases = {
      {"rejected token", [&] { route_to(tls_port_); }, auth("wrong-password"), CacheErrorKind::Permission,
       "ElastiCache rejected IAM authentication for user wrong-password. Check that your role allows "
       "elasticache:Connect on this cache and user, and that the user is in the cache's user group."},
      {"no credentials", [&] { route_to(tls_port_); }, no_keys, CacheErrorKind::Request,
       "This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again."},
      {"no TLS on the cache", [&] { route_to(plain.port); }, auth("nopass-user"), CacheErrorKind::Connection,
       "The TLS handshake with the cache failed. ElastiCache needs in-transit encryption turned on for Calderix to "
       "connect."},
      {"untrusted certificate",
       [&] {
         // The environment belongs to the whole process. The end of the loop sets the test's own
         // CA again after each case, so this one does not spoil the silent one.
         route_to(tls_port_);
         ::setenv("SSL_CERT_FILE", "/nonexistent/ca.pem", 1);
       },
       auth("nopass-user"), CacheErrorKind::Connection,
       "TLS certificate not trusted: the cache's certificate does not chain to a public root Calderix trusts."},
      {"silence", [&] { route_to(silent.port); }, auth("nopass-user"), CacheErrorKind::Connection,
       "The cache did not answer in 25 seconds. Check that the tunnel is connected and the cache's security group "
       "allows the bastion.",
       std::chrono::milliseconds(300)},
  };
  for (const auto& c : cases) {
    c.arrange();
    auto t = timers();
    t.open = c.open_limit;
    EXPECT_EQ(open_failure(c.auth, t), std::make_pair(c.kind, c.sentence)) << c.name;
    ::setenv("SSL_CERT_FILE", std::getenv("CALDERIX_REDIS_CA"), 1);
  }
  manager->take_running(tunnel_id);  // the stand-in tunnel stops
  // The refusal of the tunnel layer comes through word for word, as a connection failure.
  EXPECT_EQ(open_failure(auth("nopass-user"), timers()),
            std::make_pair(CacheErrorKind::Connection, std::string("Start the tunnel first (Tunnels page).")));
}

TEST_F(CacheConnectionPeer, SendsAndTheirFailures) {
  route_to(tls_port_);
  // All commands except MEMORY, so that one command is sure to be denied while the rest work.
  add_user("sender", {"nopass", "~*", "+@all", "-memory"});
  auto connection = open(auth("sender"), timers());
  // A plain string, so that asking for its list length gives a type error.
  cli({"SET", "valkey-itest:s", "v"});

  // A refused command refuses the whole pipeline before anything is written.
  EXPECT_THROW(
      try { run_task(rt, connection->send_reads({{"PING"}, {"TYPE", "k"}, {"SET", "k", "v"}})); } catch (const CacheError& e) {
        // Checked inside and then thrown again, so that EXPECT_THROW still sees the exception. The
        // first two commands are reads; the SET alone gets all three refused.
        EXPECT_EQ(e.kind(), CacheErrorKind::Request);
        EXPECT_STREQ(e.what(), "Calderix only sends read commands");
        throw;
      },
      CacheError);
  EXPECT_FALSE(connection->broken());

  // Error replies: values in a pipeline, kinds for one command.
  auto replies = run_task(rt, connection->send_reads({{"PING"}, {"MEMORY", "USAGE", "k"}, {"LLEN", "valkey-itest:s"}}));
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(reply_as_string(replies[0]), "PONG");
  // Fatal, because the next line dereferences the result.
  ASSERT_TRUE(as_error(replies[1]));
  EXPECT_TRUE(as_error(replies[1])->text.starts_with("NOPERM"));
  ASSERT_TRUE(as_error(replies[2]));
  struct Case {
    Command command;
    CacheErrorKind kind;
    std::string prefix;
  };
  // The same two errors sent singly are thrown. NOPERM becomes a permission failure, while
  // WRONGTYPE stays a plain reply failure.
  for (const auto& c : std::vector<Case>{{{"MEMORY", "USAGE", "k"}, CacheErrorKind::Permission, "The cache answered: NOPERM"},
                                         {{"LLEN", "valkey-itest:s"}, CacheErrorKind::Reply, "The cache answered: WRONGTYPE"}}) {
    try {
      run_task(rt, connection->send_read(c.command));
      ADD_FAILURE() << c.prefix;
    } catch (const CacheError& e) {
      EXPECT_EQ(e.kind(), c.kind);
      EXPECT_TRUE(std::string(e.what()).starts_with(c.prefix)) << e.what();
    }
  }
  // An error reply is a complete reply, so the stream is still in step and the connection stays
  // usable.
  EXPECT_FALSE(connection->broken());

  // A cache that stops answering: the deadline (shortened to 300 ms, the pause is ten times
  // that) breaks the connection for good.
  auto paused = open(auth("sender"), timers(std::chrono::milliseconds(300)));
  cli({"CLIENT", "PAUSE", "3000", "ALL"});
  try {
    run_task(rt, paused->send_read({"PING"}));
    ADD_FAILURE() << "answered while paused";
  } catch (const CacheError& e) {
    EXPECT_EQ(e.kind(), CacheErrorKind::Connection);
    EXPECT_STREQ(e.what(), "The cache did not answer in 15 seconds.");
  }
  EXPECT_TRUE(paused->broken());
  try {
    run_task(rt, paused->send_read({"PING"}));
    ADD_FAILURE() << "a broken connection was used";
  } catch (const CacheError& e) {
    // The second attempt gives a different sentence, which shows that it was turned away for the
    // broken state and did not wait for another deadline.
    EXPECT_STREQ(e.what(), "The connection to the cache was lost.");
  }
  // The damage stays with the one connection; the other, opened for the same user, is untouched.
  EXPECT_FALSE(connection->broken());
  // Ends the pause early, or the next opening could be held for what is left of the 3 seconds.
  cli({"CLIENT", "UNPAUSE"});

  // The cache closing the connection.
  auto second = open(auth("sender"), timers());
  // Closes the connections of this user from the server's side, including the first one, which is
  // not used again.
  cli({"CLIENT", "KILL", "USER", "sender"});
  try {
    run_task(rt, second->send_read({"PING"}));
    ADD_FAILURE() << "answered after the kill";
  } catch (const CacheError& e) {
    EXPECT_EQ(e.kind(), CacheErrorKind::Connection);
    // Which sentence comes depends on whether the close is noticed during the send or before it,
    // so both are accepted.
    EXPECT_TRUE(std::string(e.what()) == "The cache closed the connection." ||
                std::string(e.what()) == "The connection to the cache was lost.")
        << e.what();
  }
  EXPECT_TRUE(second->broken());
  cli({"DEL", "valkey-itest:s"});
}

TEST_F(CacheConnectionPeer, RepliesNoServerShouldSend) {
  // Nine arrays of one element each, wrapped around the integer 1. The lambda is called on the
  // spot so that the finished text can be const.
  const std::string deep = [] {
    std::string wire;
    for (int i = 0; i < 9; ++i) wire += "*1\r\n";
    return wire + ":1\r\n";
  }();
  struct Case {
    std::string name;
    Json steps;
    std::string sentence;
  };
  // In the first case 3 bytes are announced but 4 come, so a "d" stands where the line end
  // belongs. 67108865 is 64 * 1024 * 1024 + 1, one byte past the limit, and it is refused from the
  // length alone since no content follows. The hang-up comes after 3 of 10 announced bytes.
  const std::vector<Case> cases = {
      {"bulk out of step with its length", Json::array({Json{{"reply", "$3\r\nabcd\r\n"}}}), "The cache sent something that is not RESP2."},
      {"nested nine deep", Json::array({Json{{"reply", deep}}}), "The cache sent a reply nested deeper than Calderix reads."},
      {"value announced past 64 MiB", Json::array({Json{{"reply", "$67108865\r\n"}}}), "A value from the cache was larger than Calderix reads (64 MiB)."},
      {"malformed integer", Json::array({Json{{"reply", ":1x\r\n"}}}), "The cache sent a malformed length."},
      {"RESP3 null", Json::array({Json{{"reply", "_\r\n"}}}), "The cache sent something that is not RESP2."},
      {"hang-up mid reply", Json::array({Json{{"reply", "$10\r\nabc"}}, Json{{"close", true}}}), "The cache closed the connection."},
  };
  for (const auto& c : cases) {
    // A new server for each case, because every case leaves its connection broken.
    ScriptedCache cache(c.steps);
    ASSERT_GT(cache.port(), 0) << "the scripted cache did not start";
    route_to(cache.port());
    // Outside the try on purpose: opening has to succeed, and the scripted steps are meant for the
    // commands sent after it.
    auto connection = open(auth("scripted"), timers());
    try {
      // Two commands are sent but the first reply is already bad. After it nobody can tell where
      // the next one starts, so the whole send fails.
      run_task(rt, connection->send_reads({{"PING"}, {"PING"}}));
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const CacheError& e) {
      EXPECT_EQ(e.kind(), CacheErrorKind::Connection) << c.name;
      EXPECT_EQ(e.what(), c.sentence) << c.name;
    }
    EXPECT_TRUE(connection->broken()) << c.name;
  }

  // Two replies of three, then silence: the send fails at its deadline and the connection is
  // broken for good.
  ScriptedCache silent(Json::array({Json{{"reply", "+one\r\n"}}, Json{{"reply", "+two\r\n"}}, Json{{"silence", true}}}));
  route_to(silent.port());
  // The short limit applies to replies only; the opening keeps its 5 seconds.
  auto connection = open(auth("scripted"), timers(std::chrono::milliseconds(300)));
  try {
    // The two replies that did arrive are not handed out: the send gives all of them or an
    // exception.
    run_task(rt, connection->send_reads({{"PING"}, {"PING"}, {"PING"}}));
    ADD_FAILURE() << "answered";
  } catch (const CacheError& e) {
    EXPECT_STREQ(e.what(), "The cache did not answer in 15 seconds.");
  }
  EXPECT_TRUE(connection->broken());

  // Pipelined replies that arrive in one piece are read one after another.
  ScriptedCache many(Json::array({Json{{"reply", "+a\r\n:2\r\n$1\r\nc\r\n"}}}));
  route_to(many.port());
  auto reading = open(auth("scripted"), timers());
  auto replies = run_task(rt, reading->send_reads({{"PING"}, {"PING"}, {"PING"}}));
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(reply_as_string(replies[0]), "a");
  EXPECT_EQ(reply_as_integer(replies[1]), 2);
  EXPECT_EQ(reply_as_string(replies[2]), "c");
}

TEST_F(CacheConnectionPeer, OneScanReplyGivesAtMostAThousandKeys) {
  // A cache answering SCAN with a million keys (about 14 MB): the first thousand are kept, the
  // rest are read past, and the page says it was cut.
  ScriptedCache flood(Json::array({Json{{"scanKeys", 1000000}}}));
  ASSERT_GT(flood.port(), 0) << "the scripted cache did not start";
  route_to(flood.port());
  // A longer limit than elsewhere, because the whole flood has to be read within it.
  auto connection = open(auth("scripted"), timers(std::chrono::seconds(20)));
  rusage before{};
  // `ru_maxrss` is the highest memory use so far, not the current one, so the difference shows how
  // far this scan pushed the peak.
  getrusage(RUSAGE_SELF, &before);
  // The 500 is what the scan asks for; the cache sends far more, so the limit on kept keys is what
  // holds here.
  auto page = run_task(rt, scan_keys(*connection, check_scan_arguments("0", "*", std::nullopt, 500)));
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  ASSERT_EQ(page.keys.size(), kMaxKeysPerScanReply);
  // The keys are numbered from 0, so the thousandth is key:999: the first ones are kept, not the
  // last.
  EXPECT_EQ(page.keys.back().key.text, "key:999");
  EXPECT_TRUE(page.cut);
  EXPECT_EQ(to_json(page)["cut"], true);
  // The cursor is still the cache's own, and 0 means that the scan has ended. The dropped keys can
  // therefore only be told from `cut`.
  EXPECT_EQ(page.cursor, "0");
  // 64 * 1024 KiB is 64 MiB of growth at most, which keeping a million keys as separate objects
  // could exceed.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);  // KiB
  // The reader's bound is the SCAN's alone: the next reply is read whole.
  EXPECT_EQ(connection->reader().item_limit(), static_cast<std::size_t>(ReplyReader::kMaxArrayItems));
  // The surplus was read to its end, not abandoned, so the next reply starts where it should.
  EXPECT_FALSE(connection->broken());
}

}  // namespace cache_connection_itest
