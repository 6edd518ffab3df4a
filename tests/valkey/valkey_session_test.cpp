/*
 * Checks how cache sessions are registered, swept and locked, and how a key argument is decoded.
 * ValkeyState hands out an id for a registered session, which is then fetched or closed by that
 * id. A session owns its connection; the sweep may drop that connection while the session itself
 * stays, unless the session's connection_lock is held. Time comes from a clock moved by hand, and
 * the lock's waiters are coroutines on a local io_context.
 */
#include "valkey/valkey_session.hpp"

#include <gtest/gtest.h>

#include <boost/asio/detached.hpp>

#include <regex>

#include "core/text/base64.hpp"
#include "support/run_task.hpp"
#include "valkey/cache_error.hpp"

namespace valkey_session_test {

using namespace calderix;
using namespace calderix::valkey;
using namespace calderix::testing;

namespace {

std::shared_ptr<ValkeySession> session_with(std::unique_ptr<CacheConnection> connection = nullptr) {
  return std::make_shared<ValkeySession>(TunnelTarget{}, CacheAuth{}, CacheIdentity{}, std::move(connection));
}

// If nothing is thrown, the marker text makes the comparison with the expected sentence fail
// readably. Other exception types pass through.
std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const CacheError& e) {
    EXPECT_EQ(e.kind(), CacheErrorKind::Request);
    return e.what();
  }
  return "(no failure)";
}

}  // namespace

TEST(ValkeySessions, SixteenAtOnceWithRandomIds) {
  ValkeyState state;
  std::vector<std::string> ids;
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}");
  for (int i = 0; i < 16; ++i) {
    ids.push_back(state.register_session(session_with()));
    EXPECT_TRUE(std::regex_match(ids.back(), uuid)) << ids.back();
  }
  // Owns nothing, so it can show that the refusal let go of the session that was moved into the
  // call.
  std::weak_ptr<ValkeySession> refused_one;
  EXPECT_EQ(failure([&] {
              auto s = session_with();
              refused_one = s;
              state.register_session(std::move(s));
            }),
            "Too many cache sessions are open. Close one first.");
  EXPECT_TRUE(refused_one.expired()) << "the refused session is dropped";

  state.close(ids[3]);
  // Closing an ended session again must do nothing.
  state.close(ids[3]);
  EXPECT_EQ(failure([&] { state.get(ids[3]); }), "The cache session ended. Connect again.");
  EXPECT_EQ(failure([&] { state.get("unknown"); }), "The cache session ended. Connect again.");
  // Fits because the close freed one place: 16 - 1 + 1 = 16.
  EXPECT_NO_THROW(state.register_session(session_with()));
  EXPECT_NE(state.get(ids[0]), nullptr);
}

TEST(ValkeySessions, SweeperClosesIdleAndBrokenConnections) {
  ManualClock clock;
  CacheTimers timers;
  timers.clock = &clock;
  struct Case {
    std::string name;
    std::chrono::seconds idle;
    bool broken, held, closed;
  };
  // Exactly 120 s still stays open; 121 s closes. The clock is not reset between cases, but each
  // connection is made just before the advance, so only its own seconds count.
  for (const auto& c : std::vector<Case>{{"119 s", std::chrono::seconds(119), false, false, false},
                                         {"120 s", std::chrono::seconds(120), false, false, false},
                                         {"121 s", std::chrono::seconds(121), false, false, true},
                                         {"broken", std::chrono::seconds(0), true, false, true},
                                         {"in use", std::chrono::seconds(500), true, true, false}}) {
    auto session = session_with(std::make_unique<CacheConnection>(nullptr, timers));
    if (c.broken) session->connection->mark_broken();
    clock.advance(c.idle);
    {
      // The lock must outlive the sweep call. The last case is both broken and 500 s idle, so the
      // held lock alone saves its connection.
      auto held = c.held ? session->connection_lock.try_lock() : std::nullopt;
      sweep_idle_connection(*session, timers);
    }
    EXPECT_EQ(session->connection == nullptr, c.closed) << c.name;
  }
}

TEST(ValkeySessions, ConnectionLockServesWaitersInTurn) {
  ConnectionLock lock;
  std::vector<int> order;
  asio::io_context io;
  auto first = lock.try_lock();
  ASSERT_TRUE(first);
  EXPECT_FALSE(lock.try_lock());
  for (int i = 0; i < 3; ++i) {
    // i is copied because the loop moves on before the coroutine runs. When held goes out of
    // scope, the next waiter gets the lock.
    asio::co_spawn(io, [&, i]() -> Task<void> {
      auto held = co_await lock.lock();
      order.push_back(i);
    }, asio::detached);
  }
  // Queues all three waiters before the lock is released.
  io.poll();
  EXPECT_TRUE(order.empty());
  first.reset();
  io.run();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(lock.try_lock());
}

TEST(ValkeyKeys, DecodeKeyArgument) {
  struct Case {
    std::string text;
    std::optional<std::string> key;
  };
  // Spare bits must be zero: /w== is the byte ff, while /x== leaves a set bit over. The size limit
  // counts decoded bytes, not base64 characters.
  const std::vector<Case> cases = {
      {"a2V5", "key"},
      {"a2V5=", std::nullopt},
      {"", std::nullopt},
      {"/w==", "\xff"},
      {"/x==", std::nullopt},
      {"a2V 5", std::nullopt},
      {encode_base64(std::string(65536, 'k')), std::string(65536, 'k')},
      {encode_base64(std::string(65537, 'k')), std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.key) {
      EXPECT_EQ(decode_key_argument(c.text), *c.key);
    } else {
      EXPECT_EQ(failure([&] { decode_key_argument(c.text); }), "The key is not valid.") << c.text.substr(0, 20);
    }
  }
}

}  // namespace valkey_session_test
