#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/loopback_listener.hpp"
#include "support/temp_home.hpp"
#include "support/tunnel_stand_in.hpp"
#include "tunnels/tunnel_manager.hpp"
#include "tunnels/tunnel_streams.hpp"

namespace tunnel_streams_test {

using namespace calderix;
using namespace calderix::tunnels;
using namespace calderix::testing;
using Kind = ssm::SessionStatus::Kind;

namespace {

struct Streams : ::testing::Test {
  TempDir dir;
  // Declared after `dir` because members are built in this order and destroyed in reverse: the
  // directory exists when the manager loads from it and outlives it. The callback drops the Json
  // it is handed.
  std::shared_ptr<TunnelManager> manager = load_tunnel_manager(dir.path(), [](const Json&) {});

  std::string save(TargetKind kind, std::optional<std::string> resource = std::nullopt) {
    SavedTunnel t;
    t.name = "orders";
    t.profile = "dev";
    t.region = "eu-west-1";
    t.instance_id = "i-0123456789abcdef0";
    t.kind = kind;
    t.resource = std::move(resource);
    t.forwards = {{"orders.cluster-abc.eu-west-1.rds.amazonaws.com", 5432}};
    // Custom and MSK tunnels get a second destination. The tests rely on its position: it is the
    // second forward listed and `sessions[1]` of a running record.
    if (kind == TargetKind::Custom || kind == TargetKind::Msk) t.forwards.push_back({"replica.internal", 5433});
    auto saved = manager->save_definition(std::move(t));
    // ADD_FAILURE does not return, so a refused save logs its sentence first and then the
    // `std::get<Json>` below throws and ends the test.
    if (auto* refusal = std::get_if<std::string>(&saved)) ADD_FAILURE() << *refusal;
    // A new definition is appended, so the last entry is the one just saved.
    return std::get<Json>(saved)["tunnels"].back()["id"].get<std::string>();
  }

  // Turns both outcomes into text. An unexpected success becomes "connected" and shows up as a
  // plain mismatch; its stream is destroyed on return.
  std::string refusal(const std::string& id, const std::string& host, std::uint16_t port) {
    auto got = connect_through_tunnel(*manager, id, host, port);
    if (auto* text = std::get_if<std::string>(&got)) return *text;
    return "connected";
  }
};

}  // namespace

TEST_F(Streams, NothingRunningAnswersStartFirst) {
  const std::string id = save(TargetKind::Rds, "orders");
  EXPECT_FALSE(is_tunnel_running(*manager, id));
  EXPECT_FALSE(running_tunnel_forwards(*manager, id));
  EXPECT_EQ(refusal(id, "orders.cluster-abc.eu-west-1.rds.amazonaws.com", 5432),
            "Start the tunnel first (Tunnels page).");
}

TEST_F(Streams, ConnectsToTheForwardIgnoringHostCase) {
  const std::string id = save(TargetKind::Custom);
  LoopbackListener server;
  run_stand_in_tunnel(*manager, id, to_loopback_port(server.port));
  EXPECT_TRUE(is_tunnel_running(*manager, id));
  auto forwards = running_tunnel_forwards(*manager, id);
  ASSERT_TRUE(forwards);
  EXPECT_EQ(*forwards, (std::vector<Forward>{{"orders.cluster-abc.eu-west-1.rds.amazonaws.com", 5432},
                                             {"replica.internal", 5433}}));

  auto got = connect_through_tunnel(*manager, id, "ORDERS.cluster-abc.eu-west-1.rds.amazonaws.com", 5432);
  ASSERT_TRUE(std::holds_alternative<ssm::LocalStream>(got));
  // The stream was handed over before anyone called accept, because the kernel completes a
  // loopback connection in the listen backlog. That is why one thread can play both ends here.
  const int accepted = ::accept(server.fd, nullptr, nullptr);
  ASSERT_GE(accepted, 0);
  ASSERT_EQ(::write(std::get<ssm::LocalStream>(got).fd(), "ping", 4), 4);
  char buffer[4];
  EXPECT_EQ(::read(accepted, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "ping");
  ::close(accepted);

  // Each miss is one step away from a saved forward: the port of the other forward, a trailing
  // dot, a leading space. Only letter case is forgiven, and host and port must match as a pair.
  const struct {
    const char* host;
    std::uint16_t port;
  } misses[] = {{"orders.cluster-abc.eu-west-1.rds.amazonaws.com", 5433},
                {"orders.cluster-abc.eu-west-1.rds.amazonaws.com.", 5432},
                {" replica.internal", 5433}};
  for (const auto& m : misses)
    EXPECT_EQ(refusal(id, m.host, m.port), "This tunnel does not forward to that database endpoint.") << m.host;
}

TEST_F(Streams, SessionsWithoutAHandleAnswerByStatus) {
  const std::string id = save(TargetKind::Custom);
  // A default status counts as running. Sign-in and failure do not, and they answer with their own
  // text when they have one; a sign-in status with empty text falls back to `kSignInText`.
  const struct {
    ssm::SessionStatus status;
    bool running;
    const char* text;
  } cases[] = {
      {{}, true, "The tunnel is still connecting. Try again in a moment."},
      {ssm::SessionStatus::reconnecting(2), true, "The tunnel is still connecting. Try again in a moment."},
      {{Kind::NotResponding, 0, {}}, true, "The tunnel is still connecting. Try again in a moment."},
      {{Kind::SignInNeeded, 0, {}}, false, kSignInText.data()},
      {{Kind::SignInNeeded, 0, "AWS profile 'dev' is not signed in: it has no cached SSO token. Run `aws sso login "
                                "--profile dev`, then try again."},
       false,
       "AWS profile 'dev' is not signed in: it has no cached SSO token. Run `aws sso login --profile dev`, then try "
       "again."},
      {ssm::SessionStatus::failed("The instance is gone."), false, "The instance is gone."},
  };
  for (const auto& c : cases) {
    auto running = std::make_shared<RunningTunnel>();
    // Built without a handle, so there is nothing to connect through and the status alone picks
    // the answer.
    running->sessions.push_back(std::make_shared<TunnelSession>("replica.internal", 5433));
    running->sessions.back()->set_status(c.status);
    manager->put_running(id, running);
    EXPECT_EQ(is_tunnel_running(*manager, id), c.running) << c.text;
    EXPECT_EQ(refusal(id, "replica.internal", 5433), c.text);
    // A dead record still lists its destinations.
    EXPECT_TRUE(running_tunnel_forwards(*manager, id));
  }
}

TEST_F(Streams, ASessionThatStopsAnsweringRefusesWithItsStatus) {
  const std::string id = save(TargetKind::Custom);
  auto running = run_stand_in_tunnel(*manager, id, to_loopback_port(1));
  // Unlike the test above, this session has a handle, and the status is set on the state shared
  // with it. The sentence differs too: "reconnecting", not "still connecting".
  running->sessions[1]->handle()->shared->set_status(ssm::SessionStatus::reconnecting(1));
  EXPECT_EQ(refusal(id, "replica.internal", 5433), "The tunnel is reconnecting. Try again in a moment.");
}

TEST_F(Streams, TargetsCheckTheSavedKind) {
  // None of these is started: the targets are read from the saved definitions.
  const std::string rds = save(TargetKind::Rds, "orders");
  const std::string msk = save(TargetKind::Msk, "arn:aws:kafka:eu-west-1:123456789012:cluster/c/abc-1");
  const std::string cache = save(TargetKind::Valkey, "arn:aws:elasticache:eu-west-1:123456789012:replicationgroup:c");

  auto cache_target = valkey_tunnel_target(*manager, cache);
  ASSERT_TRUE(std::holds_alternative<CacheTarget>(cache_target));
  EXPECT_EQ(std::get<CacheTarget>(cache_target).cache_arn,
            "arn:aws:elasticache:eu-west-1:123456789012:replicationgroup:c");
  auto msk_target = msk_tunnel_target(*manager, msk);
  ASSERT_TRUE(std::holds_alternative<MskTarget>(msk_target));
  EXPECT_EQ(std::get<MskTarget>(msk_target).region, "eu-west-1");

  EXPECT_EQ(std::get<std::string>(valkey_tunnel_target(*manager, rds)),
            "Choose a tunnel of kind Valkey to read the cache through it.");
  EXPECT_EQ(std::get<std::string>(msk_tunnel_target(*manager, cache)),
            "Choose a tunnel of kind MSK to read Kafka through it.");
  // An unknown id gets its own sentence, not the one about the wrong kind.
  EXPECT_EQ(std::get<std::string>(msk_tunnel_target(*manager, "nope")), "That tunnel no longer exists.");
}

}  // namespace tunnel_streams_test
