/*
 * Checks a mailbox of ints by running each test once per wake kind. Items enter through send,
 * called from plain threads or from coroutines, and leave through an awaited receive, which gives
 * an empty optional once the box has ended. The box ends when it is closed or when its last sender
 * is gone, so a test that drains it to the end first resets its own sender.
 */
#include "core/mailbox.hpp"

#include <gtest/gtest.h>

#include <boost/asio/detached.hpp>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/with_timeout.hpp"
#include "support/run_task.hpp"

namespace calderix {
namespace {

using testing::run_task;
using Box = Mailbox<int>;

// Every behaviour holds for both ways of waking the receiver.
class MailboxWake : public ::testing::TestWithParam<Box::Wake> {};

INSTANTIATE_TEST_SUITE_P(Kinds, MailboxWake, ::testing::Values(Box::Wake::post, Box::Wake::continuation),
                         [](const auto& info) { return info.param == Box::Wake::post ? "post" : "continuation"; });

TEST_P(MailboxWake, SendersOnManyThreadsLoseNothingAndKeepTheirOrder) {
  constexpr int kThreads = 4;
  constexpr int kEach = 2000;
  Runtime rt;
  auto [tx, rx] = Box::make(GetParam());
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([t, sender = tx] {
      for (int i = 0; i < kEach; ++i) EXPECT_TRUE(sender.send(t * kEach + i));
    });
  }
  tx.reset();  // the mailbox ends once every thread's copy is gone
  // Parameters live in the coroutine frame, so box stays valid across each suspension, whatever
  // becomes of the lambda object.
  auto got = run_task(rt, [](std::shared_ptr<Box> box) -> Task<std::vector<int>> {
    std::vector<int> items;
    while (auto item = co_await box->receive()) items.push_back(*item);
    co_return items;
  }(rx));
  for (auto& s : senders) s.join();
  ASSERT_EQ(got.size(), static_cast<std::size_t>(kThreads * kEach));
  std::vector<int> next(kThreads, 0);
  for (int item : got) {
    // Each value encodes its thread and position: 4003 is item 3 of thread 2, as 4003 / 2000 = 2
    // and 4003 % 2000 = 3. Threads may interleave, but the positions of one thread must rise by
    // one from 0.
    int t = item / kEach;
    EXPECT_EQ(item % kEach, next[t]) << "thread " << t << " out of order";
    next[t] = item % kEach + 1;
  }
}

TEST_P(MailboxWake, TheReceiverResumesOnlyAfterTheSendersHandlerReturns) {
  // One thread: a receiver woken inside send() would see the flag still unset.
  auto made = Box::make(GetParam());
  auto acks = Box::make(GetParam());
  auto seen = run_task([](Box::Sender sender, std::shared_ptr<Box> box, Box::Sender ack,
                          std::shared_ptr<Box> acked) -> Task<std::vector<bool>> {
    bool send_returned = false;
    std::vector<bool> seen;
    auto receiver = [&]() -> Task<void> {
      while (co_await box->receive()) {
        seen.push_back(send_returned);
        ack.send(0);
      }
    };
    asio::co_spawn(co_await asio::this_coro::executor, receiver(), asio::detached);
    for (int i = 0; i < 3; ++i) {
      // The flag is false only while send runs, so a receiver resumed inside send would record
      // false.
      send_returned = false;
      sender.send(i);
      send_returned = true;
      // Waiting for the ack keeps the rounds apart; otherwise the next round could clear the flag
      // before the receiver has looked at it.
      co_await acked->receive();
    }
    sender.reset();
    co_return seen;
  }(std::move(made.first), made.second, std::move(acks.first), acks.second));
  EXPECT_EQ(seen, (std::vector<bool>{true, true, true}));
}

TEST_P(MailboxWake, AWaitingReceiveEndsWithNoneWhenCancelledClosedOrLeft) {
  Runtime rt;
  struct Case {
    const char* name;
    void (*end)(Box::Sender&, Box&);  // what ends the wait; nullptr: a deadline cancels it
    bool later_send_works;
  };
  const Case cases[] = {
      {"deadline", nullptr, true},
      {"closed by the receiver", [](Box::Sender&, Box& box) { box.close(); }, false},
      {"every sender gone", [](Box::Sender& tx, Box&) { tx.reset(); }, false},
  };
  for (const auto& c : cases) {
    auto made = Box::make(GetParam());
    auto& tx = made.first;
    auto& rx = made.second;
    std::optional<std::optional<int>> first;
    if (c.end == nullptr) {
      // An empty raced means the deadline won. Had the box ended instead, raced would hold an
      // empty inner optional.
      auto raced = run_task(rt, with_timeout(rx->receive(), std::chrono::milliseconds(0)));
      EXPECT_FALSE(raced.has_value()) << c.name;
    } else {
      std::thread ender([&, end = c.end] {
        // Ends the wait from another thread once the receiver is waiting (or before: both are fine).
        end(tx, *rx);
      });
      first = run_task(rt, rx->receive());
      ender.join();
      EXPECT_FALSE(first->has_value()) << c.name;
    }
    // A cancelled receive must neither end the box nor swallow the next item, so 7 still arrives.
    // After a close or a reset of tx, send answers false.
    bool sent = tx.send(7);
    EXPECT_EQ(sent, c.later_send_works) << c.name;
    if (sent) {
      EXPECT_EQ(run_task(rt, rx->receive()), std::optional<int>(7)) << c.name;
    }
  }
}

TEST_P(MailboxWake, ASendFromAThreadOutsideTheRuntimeWakesTheReceiver) {
  Runtime rt;
  auto [tx, rx] = Box::make(GetParam());
  auto [back_tx, back_rx] = Box::make(GetParam());
  // Ping-pong: the runtime echoes each item back; a lost wake-up would hang here.
  rt.spawn("echo", [](std::shared_ptr<Box> in, Box::Sender out) -> Task<void> {
    while (auto item = co_await in->receive()) out.send(*item + 1);
  }(rx, back_tx));
  // The echo task now holds the last sender of the return box. Resetting tx below ends its loop,
  // which drops that sender and lets the final receive give none.
  back_tx.reset();
  int value = 0;
  for (int i = 0; i < 500; ++i) {
    ASSERT_TRUE(tx.send(value));
    auto answer = run_task(rt, back_rx->receive());
    ASSERT_TRUE(answer.has_value());
    value = *answer;
  }
  EXPECT_EQ(value, 500);
  tx.reset();
  EXPECT_FALSE(run_task(rt, back_rx->receive()).has_value());
}

}  // namespace
}  // namespace calderix
