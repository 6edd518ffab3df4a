/*
 * Exercises the tunnel manager through its public calls: saving, running, stopping and removing
 * tunnels, and changing the session limit. Running tunnels are put in directly with scripted
 * session statuses, so no real session is started. Results are checked in three places that must
 * agree: the returned snapshot, the change events and the tunnels file on disk. Calls that can
 * refuse return either a snapshot or a sentence, and std::get on the wrong one throws and fails
 * the test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/codec/codec.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"
#include "tunnels/tunnel_manager.hpp"
#include "tunnels/tunnel_start.hpp"
#include "tunnels/tunnels_file.hpp"

namespace tunnel_manager_test {

using namespace calderix;
using namespace calderix::tunnels;
using namespace calderix::testing;
using Kind = ssm::SessionStatus::Kind;

namespace {

// Has no id, so saving it appends a new tunnel; set the id of a saved one to edit that instead.
SavedTunnel custom_tunnel(std::string name) {
  SavedTunnel t;
  t.name = std::move(name);
  t.profile = "dev";
  t.region = "eu-west-1";
  t.instance_id = "i-0123456789abcdef0";
  t.forwards = {{"db.internal", 5432}};
  return t;
}

// Member order matters: the manager is built after the folder and the event list it uses and is
// destroyed before them. Its callback holds this object's address, so a Fixture must not be copied
// or moved while in use.
struct Fixture {
  TempDir dir;
  std::vector<Json> events;
  std::shared_ptr<TunnelManager> manager =
      load_tunnel_manager(dir.path(), [this](const Json& snapshot) { events.push_back(snapshot); });

  std::string saved_id(std::size_t i) { return manager->snapshot_json()["tunnels"][i]["id"].get<std::string>(); }
};

// The sessions get a status but no handle, so idle time stays null in snapshots made from them.
std::shared_ptr<RunningTunnel> running_with(std::vector<ssm::SessionStatus> statuses) {
  auto r = std::make_shared<RunningTunnel>();
  for (auto& s : statuses) {
    r->sessions.push_back(std::make_shared<TunnelSession>("db.internal", 5432));
    r->sessions.back()->set_status(s);
  }
  return r;
}

}  // namespace

// One state stands for all sessions, and the worst decides. Sign-in outranks a failure, and a
// failure or a reconnect outranks an open session. Among reconnecting sessions the highest attempt
// is shown: 2 and 5 give 5. A sign-in status without its own text gets the general sentence, while
// a stale one without text has no reason. An empty list counts as connected.
TEST(TunnelState, Summaries) {
  const std::string kExpired =
      "The SSO token of AWS profile 'dev' has expired. Run `aws sso login --profile dev`, then try again.";
  ssm::SessionStatus sign_in{Kind::SignInNeeded, 0, {}};
  ssm::SessionStatus starting{};
  ssm::SessionStatus stale{Kind::NotResponding, 0, {}};
  auto open = ssm::SessionStatus::open();
  struct Case {
    std::vector<ssm::SessionStatus> in;
    TunnelState out;
  } cases[] = {
      {{open, ssm::SessionStatus::failed("gone")}, {"closed", std::nullopt, "gone"}},
      {{open, ssm::SessionStatus::reconnecting(3)}, {"reconnecting", 3, std::nullopt}},
      {{ssm::SessionStatus::reconnecting(2), ssm::SessionStatus::reconnecting(5)}, {"reconnecting", 5, std::nullopt}},
      {{ssm::SessionStatus::failed("x"), sign_in}, {"signIn", std::nullopt, std::string(kSignInText)}},
      // The sentence a session kept names the profile and its token.
      {{open, ssm::SessionStatus{Kind::SignInNeeded, 0, kExpired}}, {"signIn", std::nullopt, kExpired}},
      {{starting, starting}, {"connecting", std::nullopt, std::nullopt}},
      {{open, stale}, {"stale", std::nullopt, std::nullopt}},
      {{open, ssm::SessionStatus{Kind::NotResponding, 0, "Nothing has come from the bastion for 61 seconds."}},
       {"stale", std::nullopt, "Nothing has come from the bastion for 61 seconds."}},
      {{}, {"connected", std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) {
    auto got = summarize_tunnel_state(c.in);
    EXPECT_EQ(got.state, c.out.state);
    EXPECT_EQ(got.attempt, c.out.attempt);
    EXPECT_EQ(got.reason, c.out.reason);
  }
}

TEST(TunnelManager, SaveAppendsReplacesAndNeverKeepsAForeignId) {
  Fixture f;
  auto first = std::get<Json>(f.manager->save_definition(custom_tunnel("a")));
  std::string id = first["tunnels"][0]["id"].get<std::string>();
  EXPECT_EQ(id.size(), 36u);
  // In a UUID's text form, 8 digits, a hyphen, 4 digits and a hyphen fill positions 0 to 13, so
  // position 14 holds the version digit, 4 for a random UUID.
  EXPECT_EQ(id[14], '4');
  EXPECT_EQ(first["tunnels"][0]["state"], "stopped");
  EXPECT_TRUE(first["tunnels"][0]["idleSeconds"].is_null());
  EXPECT_EQ(f.events.size(), 1u);

  // An id the manager does not know is replaced by a new one and the tunnel is appended, so a
  // caller cannot choose ids.
  auto stranger = custom_tunnel("b");
  stranger.id = "not-saved";
  f.manager->save_definition(stranger);
  EXPECT_NE(f.saved_id(1), "not-saved");

  // A known id replaces the tunnel where it stands: the count stays 2 and index 0 has the new
  // name, in memory and on disk.
  auto edit = custom_tunnel("a2");
  edit.id = id;
  auto after = std::get<Json>(f.manager->save_definition(edit));
  EXPECT_EQ(after["tunnels"].size(), 2u);
  EXPECT_EQ(after["tunnels"][0]["name"], "a2");
  EXPECT_EQ(read_tunnels_file(f.manager->file()).tunnels.at(0).name, "a2");

  auto bad = custom_tunnel("c");
  bad.forwards.clear();
  EXPECT_EQ(std::get<std::string>(f.manager->save_definition(bad)), "Add at least one destination (host and port).");
}

TEST(TunnelManager, RunningTunnelRefusesEditUntilOnlyDeadSessionsRemain) {
  Fixture f;
  f.manager->save_definition(custom_tunnel("a"));
  auto id = f.saved_id(0);
  f.manager->put_running(id, running_with({ssm::SessionStatus::open()}));
  auto edit = custom_tunnel("b");
  edit.id = id;
  EXPECT_EQ(std::get<std::string>(f.manager->save_definition(edit)), "Stop the tunnel before editing it.");
  // Putting a tunnel under the same id replaces the running entry. With only a failed session left
  // the edit is accepted, but the entry stays, so the state reads "closed" and not "stopped".
  f.manager->put_running(id, running_with({ssm::SessionStatus::failed("gone")}));
  ASSERT_TRUE(std::holds_alternative<Json>(f.manager->save_definition(edit)));
  EXPECT_EQ(f.manager->snapshot_json()["tunnels"][0]["state"], "closed");
}

TEST(TunnelManager, SnapshotCountsSessionsInUse) {
  Fixture f;
  f.manager->save_definition(custom_tunnel("a"));
  // The open session and the one still starting count as in use; the failed one does not.
  f.manager->put_running(f.saved_id(0), running_with({ssm::SessionStatus::open(), ssm::SessionStatus{},
                                                      ssm::SessionStatus::failed("x")}));
  f.manager->put_running("gone-from-list", running_with({ssm::SessionStatus::open()}));
  f.manager->reserved_sessions = 1;
  Json s = f.manager->snapshot_json();
  EXPECT_EQ(s["sessionsUsed"], 3u);  // the one reservation and the two live sessions of the listed tunnel
  EXPECT_EQ(f.manager->sessions_in_use(), 4u);  // every running tunnel counts here
  const Json& session = s["tunnels"][0]["sessions"][0];
  // Comparing the dumped text fixes the order of the keys as well as their values, and shows that
  // absent values are written as null.
  EXPECT_EQ(session.dump(),
            R"({"host":"db.internal","port":5432,"state":"connected","attempt":null,"reason":null,)"
            R"("sessionId":null,"openConnections":0,"local":null,"localError":null})");
  EXPECT_TRUE(s["tunnels"][0]["idleSeconds"].is_null());  // no session has a handle yet
  EXPECT_EQ(f.manager->snapshot().sessions_used, 3u);
}

TEST(TunnelManager, StopAndDelete) {
  Fixture f;
  f.manager->save_definition(custom_tunnel("a"));
  auto id = f.saved_id(0);
  f.manager->put_running(id, running_with({ssm::SessionStatus::open()}));
  // Drops the events of the setup, so the counts below start from zero.
  f.events.clear();
  // Stopping an id that is not running still sends one event and does not fail.
  run_task(stop_running_tunnel(*f.manager, "not-running"));
  EXPECT_EQ(f.events.size(), 1u);
  run_task(stop_running_tunnel(*f.manager, id));
  auto after = std::get<Json>(f.manager->remove(id));
  EXPECT_TRUE(after["tunnels"].empty());
  EXPECT_FALSE(f.manager->is_running(id));
  EXPECT_EQ(f.events.size(), 3u);  // the stop, then the removal
  EXPECT_TRUE(read_tunnels_file(f.manager->file()).tunnels.empty());
}

// Tries the values just outside the range, 0 and 21; an accepted limit must also reach the file.
TEST(TunnelManager, MaxSessions) {
  Fixture f;
  for (std::uint64_t bad : {0u, 21u})
    EXPECT_EQ(std::get<std::string>(f.manager->set_max_sessions(bad)), "Choose between 1 and 20 concurrent sessions.");
  EXPECT_EQ(std::get<Json>(f.manager->set_max_sessions(3))["maxSessions"], 3u);
  EXPECT_EQ(read_tunnels_file(f.manager->file()).max_sessions, 3u);
}

// The two calls treat a failed write differently. The session limit goes back to its default of 6,
// while the new tunnel is kept in memory. Neither sends an event.
TEST(TunnelManager, FailedWritesKeepWhatThePageShows) {
  TempDir dir;
  std::vector<Json> events;
  // The parent folder does not exist, which is what makes each write fail. The event list is
  // captured by reference and so must outlive the manager.
  TunnelManager manager(dir / "missing" / "tunnels.json", Store{}, [&](const Json& s) { events.push_back(s); });
  const std::string sentence = "Could not save the tunnels to this computer's app data folder.";
  EXPECT_EQ(std::get<std::string>(manager.set_max_sessions(9)), sentence);
  EXPECT_EQ(manager.snapshot_json()["maxSessions"], 6u);
  EXPECT_EQ(std::get<std::string>(manager.save_definition(custom_tunnel("a"))), sentence);
  EXPECT_EQ(manager.snapshot_json()["tunnels"].size(), 1u);  // the edit stays in memory for the next write
  EXPECT_TRUE(events.empty());
}

}  // namespace tunnel_manager_test
