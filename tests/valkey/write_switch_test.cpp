#include "valkey/write_switch.hpp"

#include <gtest/gtest.h>

#include "support/temp_home.hpp"
#include "support/tunnel_stand_in.hpp"
#include "tunnels/tunnel_manager.hpp"
#include "valkey_tunnel.hpp"
#include "valkey/cache_error.hpp"

namespace write_switch_test {

using namespace calderix;
using namespace calderix::valkey;
using namespace calderix::testing;
using std::chrono::milliseconds;

namespace {

struct WriteSwitch : ::testing::Test {
  // Members are built in this order and destroyed in reverse: timers points at clock, and the
  // session is given a raw pointer from manager, so both must come after what they use.
  TempDir dir;
  std::shared_ptr<tunnels::TunnelManager> manager = tunnels::load_tunnel_manager(dir.path(), [](const Json&) {});
  ManualClock clock;
  CacheTimers timers = [this] {
    CacheTimers t;
    t.clock = &clock;
    return t;
  }();
  std::string tunnel_id;
  std::shared_ptr<ValkeySession> session;

  void SetUp() override {
    tunnel_id = save_valkey_tunnel(*manager, "c.cache.amazonaws.com");
    run_stand_in_tunnel(*manager, tunnel_id, to_loopback_port(1));
    session = std::make_shared<ValkeySession>(TunnelTarget{tunnel_id, "c.cache.amazonaws.com", manager.get(), 6379},
                                              CacheAuth{}, CacheIdentity{}, nullptr);
  }

  // Asking can change the answer: the first call after a timeout gives the timeout sentence, the
  // next one the plain sentence.
  std::string refusal() {
    try {
      check_writes_allowed(*session, timers);
    } catch (const CacheError& e) {
      EXPECT_EQ(e.kind(), CacheErrorKind::Request);
      return e.what();
    }
    return "allowed";
  }
};

}  // namespace

TEST_F(WriteSwitch, OffUntilTurnedOnAndAfterFifteenIdleMinutes) {
  EXPECT_EQ(refusal(), "Writes are off for this connection. Turn on Allow writes to write.");
  EXPECT_FALSE(write_switch_status(*session, timers).writesEnabled);

  set_write_switch(*session, true, timers);
  // 899,900 ms is 100 ms short of 15 minutes; the 100 ms added further down reach the limit
  // exactly, and that already counts as off.
  clock.advance(milliseconds(899900));
  auto status = write_switch_status(*session, timers);
  EXPECT_TRUE(status.writesEnabled);
  EXPECT_EQ(status.writesOffInMs, 100u);
  EXPECT_EQ(refusal(), "allowed");

  clock.advance(milliseconds(100));  // 900.0 s
  EXPECT_EQ(refusal(), "Writes are off for this connection: they turned off after 15 minutes without a write. Turn on Allow writes again to write.");
  EXPECT_EQ(refusal(), "Writes are off for this connection. Turn on Allow writes to write.") << "the timed-out switch stays off";

  set_write_switch(*session, true, timers);
  clock.advance(milliseconds(600000));
  restart_write_idle(*session, timers);
  clock.advance(milliseconds(600000));
  EXPECT_EQ(write_switch_status(*session, timers).writesOffInMs, 300000u) << "a write restarts the idle period";
  clock.advance(milliseconds(300000));
  status = write_switch_status(*session, timers);
  EXPECT_FALSE(status.writesEnabled);
  EXPECT_FALSE(status.writesOffInMs);
}

TEST_F(WriteSwitch, StoppedTunnelTurnsWritesOff) {
  set_write_switch(*session, true, timers);
  manager->take_running(tunnel_id);  // the stand-in tunnel stops
  EXPECT_FALSE(write_switch_status(*session, timers).writesEnabled);
  // Starting the same tunnel id again does not bring the earlier permission back.
  run_stand_in_tunnel(*manager, tunnel_id, to_loopback_port(1));
  EXPECT_EQ(refusal(), "Writes are off for this connection. Turn on Allow writes to write.");
  restart_write_idle(*session, timers);
  EXPECT_EQ(refusal(), "Writes are off for this connection. Turn on Allow writes to write.") << "a write does not turn writes on";
}

}  // namespace write_switch_test
