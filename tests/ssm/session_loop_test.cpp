// The session loop against a scripted agent (tests/fakes/ssm) on a manual clock with its timers
// scaled to milliseconds: acknowledgements, resends and their limit, reordering, keep-alive,
// the handshake, flags, publication pauses, stream frames and the end of a session.
#include "ssm/session_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "core/json/json_reader.hpp"
#include "fakes/ssm/scripted_channel.hpp"
#include "ssm/smux.hpp"
#include "ssm/ssm_test_support.hpp"
#include "support/loopback_listener.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"

namespace calderix::ssm::session_loop_test {
namespace {

using namespace test;
using namespace std::chrono_literals;
using testing::ScriptedChannel;
using testing::WrittenMessage;

const std::string kPortRequest =
    R"({"AgentVersion":"3.3","RequestedClientActions":[{"ActionType":"SessionType","ActionParameters":{"SessionType":"Port"}}]})";

struct Loop {
  explicit Loop(const std::function<void(SessionTimings&)>& adjust = {}) {
    SessionTimings timings = fast_timings(&clock);
    if (adjust) adjust(timings);
    auto [tx, box] = ScriptedChannel::Incoming::make();
    agent = std::move(tx);
    StartedSession started{"sess-1", std::make_unique<ScriptedChannel>(box, log)};
    // Reconnects go to a port where nothing listens and keep failing with class retry.
    session = launch_ssm_session(rt.executor(), start_request(ssm_client("http://127.0.0.1:1"), timings),
                                 std::move(started), [this](const SessionStatus& s) {
                                   std::lock_guard lock(mu);
                                   statuses.push_back(s);
                                 });
  }
  ~Loop() {
    session.handle.reset();
    agent.reset();
    rt.shutdown();
  }

  void send(std::string frame) { agent.send(ChannelFrame{ChannelFrame::Kind::Binary, std::move(frame)}); }
  void output(std::int64_t seq, std::uint32_t type, std::string payload) { send(agent_output(seq, type, std::move(payload))); }
  void control(std::string_view type, std::string payload = "") { send(agent_output(0, 0, std::move(payload), std::string(type))); }
  void pong() { agent.send(ChannelFrame{ScriptedChannel::kPong, {}}); }

  std::optional<std::string> ready() { return calderix::testing::run_task(rt, wait_for_handshake(*session.ready, 5s)); }
  void handshake() {
    output(0, kPayloadHandshakeRequest, kPortRequest);
    output(1, kPayloadHandshakeComplete, "{}");
    ASSERT_EQ(ready(), std::nullopt);
  }

  // Waits (on the log's changes, 5 s at most) until pred holds over the written messages.
  bool wait(const std::function<bool(const ScriptedChannel::Log&)>& pred, std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(log->mu);
    return log->changed.wait_for(lock, limit, [&] { return pred(*log); });
  }
  std::vector<WrittenMessage> messages() {
    std::lock_guard lock(log->mu);
    return log->messages;
  }
  std::vector<WrittenMessage> of_type(std::string_view type, std::optional<std::uint32_t> payload_type = {}) {
    std::vector<WrittenMessage> out;
    for (auto& m : messages()) {
      if (m.type == type && (!payload_type || m.payload_type == *payload_type)) out.push_back(m);
    }
    return out;
  }
  std::size_t count(std::string_view type, std::optional<std::uint32_t> payload_type = {}) {
    return of_type(type, payload_type).size();
  }
  bool wait_count(std::string_view type, std::size_t n, std::optional<std::uint32_t> payload_type = {},
                  std::chrono::milliseconds limit = 5s) {
    return wait(
        [&](const ScriptedChannel::Log& l) {
          std::size_t c = 0;
          for (const auto& m : l.messages) c += m.type == type && (!payload_type || m.payload_type == *payload_type);
          return c >= n;
        },
        limit);
  }
  SessionStatus status() { return session.handle->shared->status(); }
  bool wait_status(const std::function<bool(const SessionStatus&)>& pred) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
      if (pred(status())) return true;
      std::this_thread::sleep_for(1ms);  // polling, not waiting for the loop's time to pass
    }
    return false;
  }
  // Gives the loop's millisecond ticks a chance to run with the manual clock standing still.
  void settle() {
    for (int i = 0; i < 20; ++i) calderix::testing::run_task(rt, sleep_for(1ms));
  }

  ManualClock clock;
  std::shared_ptr<ScriptedChannel::Log> log = std::make_shared<ScriptedChannel::Log>();
  std::mutex mu;
  std::vector<SessionStatus> statuses;
  // Declared after what the session's coroutines use: frames still queued at shutdown are
  // destroyed with the runtime, and their guards read the clock and report statuses.
  Runtime rt{Runtime::Options{2, 2}};
  ScriptedChannel::Incoming::Sender agent;
  LaunchedSession session;
};

TEST(SessionLoop, AnswersTheHandshake) {
  struct Case {
    std::string request;
    std::string answer;
    std::optional<std::string> ready;
  };
  const Case cases[] = {
      {kPortRequest,
       R"({"ClientVersion":"1.3.0.0","Errors":[],"ProcessedClientActions":[{"ActionResult":null,"ActionStatus":1,"ActionType":"SessionType","Error":""}]})",
       std::nullopt},
      {R"({"RequestedClientActions":[{"ActionType":"SessionType","ActionParameters":{"SessionType":"Standard_Stream"}}]})",
       R"({"ClientVersion":"1.3.0.0","Errors":["Unsupported action SessionType"],"ProcessedClientActions":[{"ActionResult":null,"ActionStatus":3,"ActionType":"SessionType","Error":"Unsupported action SessionType"}]})",
       "Unsupported action SessionType"},
      {R"({"RequestedClientActions":[{"ActionType":"KMSEncryption"},{"ActionType":7}]})",
       R"({"ClientVersion":"1.3.0.0","Errors":["Calderix does not support KMS-encrypted Session Manager sessions yet.","Unsupported action "],"ProcessedClientActions":[{"ActionResult":null,"ActionStatus":2,"ActionType":"KMSEncryption","Error":"Calderix does not support KMS-encrypted Session Manager sessions yet."},{"ActionResult":null,"ActionStatus":3,"ActionType":"","Error":"Unsupported action "}]})",
       "Calderix does not support KMS-encrypted Session Manager sessions yet."},
      {R"({"AgentVersion":"3"})", R"({"ClientVersion":"1.3.0.0","Errors":[],"ProcessedClientActions":[]})", std::nullopt},
      {"not json", "", "The bastion sent a handshake Calderix could not read."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    Loop loop;
    loop.output(0, kPayloadHandshakeRequest, c.request);
    if (!c.answer.empty()) {
      ASSERT_TRUE(loop.wait_count("input_stream_data", 1));
      const auto answer = loop.of_type("input_stream_data").at(0);
      EXPECT_EQ(answer.payload, c.answer);
      EXPECT_EQ(answer.payload_type, kPayloadHandshakeResponse);
      EXPECT_EQ(answer.seq, 0);
    }
    // The handshake request itself is acknowledged.
    ASSERT_TRUE(loop.wait_count("acknowledge", 1));
    EXPECT_EQ(json::parse(loop.of_type("acknowledge")[0].payload)["AcknowledgedMessageSequenceNumber"], 0);
    if (!c.ready) loop.output(1, kPayloadHandshakeComplete, "{}");
    EXPECT_EQ(loop.ready(), c.ready);
    if (c.ready) {
      EXPECT_TRUE(loop.wait_status([&](const SessionStatus& s) { return s == SessionStatus::failed(*c.ready); }));
    } else {
      EXPECT_EQ(loop.status(), SessionStatus::open());
    }
  }
}

TEST(SessionLoop, ResendsAfterMoreThanTheAgeAndGivesUpAfterTheLimit) {
  Loop loop;
  loop.output(0, kPayloadHandshakeRequest, kPortRequest);
  ASSERT_TRUE(loop.wait_count("input_stream_data", 1));
  loop.settle();
  loop.clock.advance(1000ms);  // exactly the age: not yet
  loop.settle();
  EXPECT_EQ(loop.count("input_stream_data"), 1u);
  loop.clock.advance(1ms);
  ASSERT_TRUE(loop.wait_count("input_stream_data", 2));
  const auto sent = loop.of_type("input_stream_data");
  EXPECT_EQ(sent[1].bytes, sent[0].bytes);  // byte for byte, id and time included
  for (std::size_t n = 3; n <= 301; ++n) {  // the first send and 300 resends
    loop.pong();  // the agent is alive, it just does not acknowledge
    // The age counts from the moment the channel took the bytes, which the log may show a
    // moment before the loop notes it: move on until the resend shows.
    for (int tries = 0; tries < 50 && !loop.wait_count("input_stream_data", n, {}, 20ms); ++tries) {
      loop.clock.advance(1001ms);
    }
    ASSERT_EQ(loop.count("input_stream_data"), n);
  }
  // Due for the 301st resend, the loop gives up instead. As above, the loop may note the last
  // send a moment after the log shows it, so the clock keeps moving until the answer comes.
  std::atomic<bool> answered{false};
  std::thread ticker([&] {
    for (int tries = 0; tries < 50 && !answered; ++tries) {
      loop.clock.advance(1001ms);
      loop.wait_count("input_stream_data", 302, {}, 20ms);  // never comes: only paces the ticks
    }
  });
  const auto failure = loop.ready();
  answered = true;
  ticker.join();
  EXPECT_EQ(failure, "The bastion stopped acknowledging data.");
  EXPECT_EQ(loop.count("input_stream_data"), 301u);
}

TEST(SessionLoop, BacksOffOneTwoFiveFifteenSixtyThenSixtyForEver) {
  const SessionTimings real;
  std::vector<long> seconds;
  for (std::uint32_t attempt = 1; attempt <= 7; ++attempt) {
    seconds.push_back(std::chrono::duration_cast<std::chrono::seconds>(real.backoff_for(attempt)).count());
  }
  EXPECT_EQ(seconds, (std::vector<long>{1, 2, 5, 15, 60, 60, 60}));

  // After the first handshake a break leads to numbered attempts; here each one fails (no SSM).
  Loop loop;
  loop.handshake();
  loop.agent.send(ChannelFrame{ChannelFrame::Kind::Failed, {}});
  // Each attempt asks the (absent) SSM endpoint twice through the AWS client's own retries, so a
  // loaded two-core machine needs longer than the rest of the loop's checks.
  const auto until = std::chrono::steady_clock::now() + 30s;
  std::unique_lock lock(loop.mu);
  while (loop.statuses.size() < 4 && std::chrono::steady_clock::now() < until) {
    lock.unlock();
    std::this_thread::sleep_for(1ms);  // polling the notifier's record, not waiting for time to pass
    lock.lock();
  }
  const std::string why = "Reconnecting: the SSM connection dropped.";
  const std::vector<SessionStatus> expected{SessionStatus::open(), SessionStatus::reconnecting(1, why),
                                            SessionStatus::reconnecting(2, why), SessionStatus::reconnecting(3, why)};
  ASSERT_GE(loop.statuses.size(), 4u);
  EXPECT_EQ(std::vector<SessionStatus>(loop.statuses.begin(), loop.statuses.begin() + 4), expected);
}

TEST(SessionLoop, AcknowledgementsStopResendsOnlyWhenTheyNameASequence) {
  struct Case {
    std::string ack;
    bool stops;
  };
  const Case cases[] = {
      {R"({"AcknowledgedMessageSequenceNumber":0})", true},
      {R"({"AcknowledgedMessageSequenceNumber":0.0})", false},
      {R"({"AcknowledgedMessageSequenceNumber":18446744073709551615})", false},
      {R"({"AcknowledgedMessageSequenceNumber":"0"})", false},
      {"not json", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ack);
    Loop loop;
    loop.output(0, kPayloadHandshakeRequest, kPortRequest);
    ASSERT_TRUE(loop.wait_count("input_stream_data", 1));
    loop.control("acknowledge", c.ack);
    loop.pong();  // a marker: the acknowledgement before it has been handled
    loop.settle();
    loop.clock.advance(1500ms);
    loop.settle();
    EXPECT_EQ(loop.count("input_stream_data") == 1, c.stops);
  }
}

TEST(SessionLoop, DeliversInSequenceOrderAndDropsDuplicates) {
  Loop loop;
  loop.handshake();
  auto opened = open_session_stream(*loop.session.handle);
  ASSERT_TRUE(std::holds_alternative<LocalStream>(opened));
  const int fd = std::get<LocalStream>(opened).fd();
  ASSERT_TRUE(loop.wait_count("input_stream_data", 1, kPayloadStreamData));  // the SYN
  EXPECT_EQ(loop.of_type("input_stream_data", kPayloadStreamData)[0].payload, smux(kSmuxSyn, 3));
  // 3, 4 wait for 2; then 2 delivers all three in order.
  loop.output(3, kPayloadStreamData, smux(kSmuxPsh, 3, "b"));
  loop.output(4, kPayloadStreamData, smux(kSmuxPsh, 3, "c"));
  loop.output(2, kPayloadStreamData, smux(kSmuxPsh, 3, "a"));
  EXPECT_EQ(read_some(fd, 3), "abc");
  loop.output(3, kPayloadStreamData, smux(kSmuxPsh, 3, "X"));  // a second copy: acknowledged, dropped
  loop.output(5, kPayloadStreamData, smux(kSmuxPsh, 3, "d"));
  EXPECT_EQ(read_some(fd, 1, 2s), "d");
  ASSERT_TRUE(loop.wait_count("acknowledge", 7));
  std::vector<std::int64_t> acked;
  for (const auto& m : loop.of_type("acknowledge")) acked.push_back(json::parse(m.payload)["AcknowledgedMessageSequenceNumber"]);
  EXPECT_EQ(acked, (std::vector<std::int64_t>{0, 1, 3, 4, 2, 3, 5}));
}

// A gap in the agent's sequence: what follows it is held within the reorder buffer's bounds (in
// messages, or in bytes), and once the buffer is full the rest is read and left unacknowledged,
// for the agent to send again: the channel goes on being read, so the message that fills the gap
// is never stuck behind them. A gap still open after the limit ends the
// connection, so that a resume makes the agent send from the gap; the status says why.
TEST(SessionLoop, AGapHoldsWhatFollowsWithinTheBoundsAndIsResumedAfterTheLimit) {
  const std::string big(1000, 'x');
  struct Case {
    std::string name;
    std::function<void(SessionTimings&)> bounds;
    std::string payload;  // of each early message
    std::size_t held;     // how many of the early messages 3 ... 9 are taken
  };
  const Case cases[] = {
      {"three messages", [](SessionTimings& t) { t.reorder_bound = 3; }, "e", 3},
      // Room for two early messages of 1,008 payload bytes, not three.
      {"2,100 bytes", [](SessionTimings& t) { t.reorder_byte_bound = 2100; }, big, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loop loop([&](SessionTimings& t) {
      c.bounds(t);
      t.gap_limit = 3000ms;
    });
    loop.handshake();
    auto opened = open_session_stream(*loop.session.handle);
    ASSERT_TRUE(std::holds_alternative<LocalStream>(opened));
    const int fd = std::get<LocalStream>(opened).fd();
    for (std::int64_t seq = 3; seq <= 9; ++seq) loop.output(seq, kPayloadStreamData, smux(kSmuxPsh, 3, c.payload));
    loop.settle();
    std::vector<std::int64_t> acked;
    for (const auto& m : loop.of_type("acknowledge")) acked.push_back(json::parse(m.payload)["AcknowledgedMessageSequenceNumber"]);
    std::vector<std::int64_t> want{0, 1};
    for (std::size_t i = 0; i < c.held; ++i) want.push_back(3 + static_cast<std::int64_t>(i));
    EXPECT_EQ(acked, want);
    EXPECT_EQ(read_some(fd, 1, 50ms), "");
    EXPECT_EQ(loop.status(), SessionStatus::open());
    loop.clock.advance(2900ms);
    loop.settle();
    EXPECT_EQ(loop.status(), SessionStatus::open());
    loop.clock.advance(200ms);
    EXPECT_TRUE(loop.wait_status([](const SessionStatus& s) {
      return s.kind == SessionStatus::Kind::Reconnecting &&
             s.text == "Reconnecting: the bastion skipped part of the data and did not send it again.";
    })) << loop.status().text;
  }
}

TEST(SessionLoop, StreamDataThatCannotBeReadEndsTheSessionUnacknowledged) {
  Loop loop;
  loop.handshake();
  auto opened = open_session_stream(*loop.session.handle);
  ASSERT_TRUE(std::holds_alternative<LocalStream>(opened));
  const int fd = std::get<LocalStream>(opened).fd();
  loop.output(2, kPayloadStreamData, smux(kSmuxPsh, 3, "ok"));
  ASSERT_EQ(read_some(fd, 2), "ok");
  loop.output(3, kPayloadStreamData, std::string("\3\2\1\0\3\0\0\0x", 9));
  const std::string text = "The bastion sent data Calderix could not read.";
  EXPECT_TRUE(loop.wait_status([&](const SessionStatus& s) { return s == SessionStatus::failed(text); }));
  EXPECT_TRUE(reads_eof(fd));
  {
    std::lock_guard lock(loop.mu);
    for (const auto& s : loop.statuses) EXPECT_NE(s.kind, SessionStatus::Kind::Reconnecting);
  }
  std::vector<std::int64_t> acked;
  for (const auto& m : loop.of_type("acknowledge")) acked.push_back(json::parse(m.payload)["AcknowledgedMessageSequenceNumber"]);
  EXPECT_EQ(acked, (std::vector<std::int64_t>{0, 1, 2}));
  // The agent is asked to end the session.
  const auto flags = loop.of_type("input_stream_data", kPayloadFlag);
  ASSERT_EQ(flags.size(), 1u);
  EXPECT_EQ(flags[0].payload, std::string("\0\0\0\2", 4));
}

TEST(SessionLoop, KeepAliveMarksStaleRecoversOnAPongAndFailsWhenDead) {
  Loop loop;
  ASSERT_TRUE(loop.wait([](const ScriptedChannel::Log& l) { return !l.pings.empty(); }));
  EXPECT_EQ(loop.log->pings[0], "keepalive");
  loop.clock.advance(61s);
  EXPECT_TRUE(loop.wait_status([](const SessionStatus& s) { return s.kind == SessionStatus::Kind::NotResponding; }));
  loop.pong();
  EXPECT_TRUE(loop.wait_status([](const SessionStatus& s) { return s == SessionStatus::open(); }));
  loop.clock.advance(80s);  // exactly the limit: still alive
  loop.settle();
  loop.clock.advance(1ms);
  EXPECT_EQ(loop.ready(), "The tunnel stopped responding.");
}

TEST(SessionLoop, ChannelClosedNamesTheAgentsWords) {
  const std::string long_output = std::string(150, 'a') + std::string(150, 'b');
  struct Case {
    std::string payload;
    std::string text;
  };
  const Case cases[] = {
      {R"({"Output":"  )" + long_output + R"(  "})", "SSM closed the tunnel: " + long_output.substr(0, 200)},
      {R"({"Output":"   "})", "SSM closed the tunnel."},
      {R"({"Output":5})", "SSM closed the tunnel."},
      {"not json", "SSM closed the tunnel."},
  };
  for (const auto& c : cases) {
    Loop loop;
    loop.control("channel_closed", c.payload);
    EXPECT_EQ(loop.ready(), c.text);
  }
}

TEST(SessionLoop, FailuresBeforeTheFirstHandshakeReachTheReadySignal) {
  struct Case {
    std::function<void(Loop&)> act;
    std::string text;
  };
  std::string flag3("\0\0\0\3", 4);
  const Case cases[] = {
      {[&](Loop& l) { l.output(3, kPayloadFlag, flag3); }, "The bastion could not connect to the destination. Check the security groups between them."},
      {[](Loop& l) { l.send(std::string(119, '\0')); }, "SSM sent a truncated message."},
      {[](Loop& l) { l.agent.send(ChannelFrame{ChannelFrame::Kind::Closed, {}}); }, "SSM closed the tunnel."},
      {[](Loop& l) { l.agent.send(ChannelFrame{ChannelFrame::Kind::Failed, {}}); }, "The SSM connection dropped."},
      {[](Loop& l) { l.output(3, kPayloadStreamData, std::string("\3\2\0\0\3\0\0\0", 8)); },
       "The bastion sent data Calderix could not read."},
  };
  for (const auto& c : cases) {
    Loop loop;
    // Ignored on the way: an unknown message type, flag 1, a 3-byte flag, an unknown payload type.
    loop.control("mystery_message", "{}");
    loop.output(0, kPayloadFlag, std::string("\0\0\0\1", 4));
    loop.output(1, kPayloadFlag, std::string("\0\0\3", 3));
    loop.output(2, 9, "x");
    c.act(loop);
    EXPECT_EQ(loop.ready(), c.text);
    EXPECT_TRUE(loop.wait_status([&](const SessionStatus& s) { return s == SessionStatus::failed(c.text); }));
    std::lock_guard lock(loop.mu);
    for (const auto& s : loop.statuses) EXPECT_NE(s.kind, SessionStatus::Kind::Reconnecting);
  }
}

TEST(SessionLoop, PausedPublicationHoldsStreamFramesInOrder) {
  Loop loop;
  loop.handshake();
  loop.control("pause_publication");
  // The pause and the stream's opening come to the loop by different ways; a message after the
  // pause (a close of a stream nobody has), once acknowledged, shows the pause was taken first.
  const std::size_t acks = loop.count("acknowledge");
  loop.output(2, kPayloadStreamData, smux(kSmuxFin, 99));
  ASSERT_TRUE(loop.wait_count("acknowledge", acks + 1));
  auto opened = open_session_stream(*loop.session.handle);
  const int fd = std::get<LocalStream>(opened).fd();
  write_all(fd, "hello");
  loop.settle();
  EXPECT_EQ(loop.count("input_stream_data", kPayloadStreamData), 0u);
  loop.control("start_publication");
  ASSERT_TRUE(loop.wait_count("input_stream_data", 2, kPayloadStreamData));
  const auto sent = loop.of_type("input_stream_data", kPayloadStreamData);
  EXPECT_EQ(sent[0].payload, smux(kSmuxSyn, 3));
  EXPECT_EQ(sent[1].payload, smux(kSmuxPsh, 3, "hello"));
}

TEST(SessionLoop, CutsStreamDataIntoFramesAndMessages) {
  Loop loop;
  loop.handshake();
  auto& handle = *loop.session.handle;
  auto [inbound, box] = Inbound::make();
  handle.commands.send(OpenStream{3, inbound, std::make_shared<QueuedBytes>()});
  handle.commands.send(StreamData{3, std::string(70000, 'q')});
  ASSERT_TRUE(loop.wait_count("input_stream_data", 1 + 69, kPayloadStreamData));
  const auto sent = loop.of_type("input_stream_data", kPayloadStreamData);
  std::string joined;
  for (std::size_t i = 1; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].payload.size(), i < 69 ? 1024u : 392u);
    EXPECT_EQ(sent[i].seq, sent[0].seq + static_cast<std::int64_t>(i));
    joined += sent[i].payload;
  }
  EXPECT_EQ(joined, smux_data_frames(3, std::string(70000, 'q')));
}

TEST(SessionLoop, LocalStreamsStopReadingWhileTheUnacknowledgedWindowIsFull) {
  Loop loop;
  loop.handshake();
  loop.session.handle->window = 8 * 1024;
  auto opened = open_session_stream(*loop.session.handle);
  const int fd = std::get<LocalStream>(opened).fd();
  std::thread writer([fd] { write_all(fd, std::string(200000, 'w')); });
  ASSERT_TRUE(loop.wait_count("input_stream_data", 9, kPayloadStreamData));
  loop.settle();
  // Past the window by at most one read of the local client (in 1 KiB messages).
  const std::size_t held = loop.count("input_stream_data", kPayloadStreamData);
  EXPECT_LE(held, 1u + 8u + kLocalReadLimit / 1024 + 1);
  // Acknowledging what was sent lets the rest through.
  std::size_t acked = 0, bytes = 0;
  for (int round = 0; round < 2000 && bytes < 200000; ++round) {
    const auto sent = loop.of_type("input_stream_data");
    bytes = 0;
    for (const auto& m : sent) bytes += m.payload_type == kPayloadStreamData ? m.payload.size() : 0;
    for (; acked < sent.size(); ++acked) {
      loop.control("acknowledge", R"({"AcknowledgedMessageSequenceNumber":)" + std::to_string(sent[acked].seq) + "}");
    }
    (void)loop.wait_count("input_stream_data", sent.size() + 1, {}, 100ms);
  }
  EXPECT_GE(bytes, 200000u);
  writer.join();
}

// A stream alone on the session that falls behind holds the channel (the agent slows the
// destination down); beside another open stream it never does: what its program does not read
// yet is kept for it (memory, then its temporary file), and the other stream's word arrives at
// once. Either way nothing is dropped for being slow.
TEST(SessionLoop, OnlyAStreamAloneHoldsTheChannelWhenItFallsBehind) {
  struct Case {
    const char* name;
    bool beside_another;
  };
  for (const Case& c : {Case{"alone", false}, Case{"beside another open stream", true}}) {
    SCOPED_TRACE(c.name);
    calderix::testing::TempHome home;  // the temporary files go under its cache folder
    Loop loop([](SessionTimings& t) {
      t.stream_backlog_limit = 64 * 1024;
      t.session_memory_limit = 128 * 1024;
    });
    loop.handshake();
    auto slow = std::get<LocalStream>(open_session_stream(*loop.session.handle));
    std::optional<LocalStream> other;
    if (c.beside_another) other = std::get<LocalStream>(open_session_stream(*loop.session.handle));
    std::int64_t seq = 2;
    // Far more than the local pipe and the bound hold, not read yet; then a word for the other stream.
    std::string sent;
    for (int i = 0; i < 40; ++i) {
      const std::string chunk(30000, static_cast<char>('a' + i % 26));
      sent += chunk;
      loop.output(seq++, kPayloadStreamData, smux(kSmuxPsh, 3, chunk));
    }
    if (other) loop.output(seq++, kPayloadStreamData, smux(kSmuxPsh, 5, "still here"));
    const std::size_t all = static_cast<std::size_t>(seq);
    if (c.beside_another) {
      EXPECT_EQ(read_some(other->fd(), 10), "still here");
      EXPECT_TRUE(loop.wait_count("acknowledge", all));
      // The session's memory stays within its bound (and the file's part read back for the
      // writer, and one piece): the rest waits on disk.
      EXPECT_LE(loop.session.handle->shared->held_memory()->load(), 128u * 1024 + 64 * 1024 + 30000);
    } else {
      loop.settle();
      EXPECT_LT(loop.count("acknowledge"), all);
    }
    // Reading the slow stream lets everything through, in order, and every message is taken.
    EXPECT_TRUE(read_some(slow.fd(), sent.size()) == sent);
    EXPECT_TRUE(loop.wait_count("acknowledge", all));
    for (const auto& m : loop.of_type("input_stream_data", kPayloadStreamData)) EXPECT_NE(m.payload, smux(kSmuxFin, 3));
    EXPECT_EQ(loop.status(), SessionStatus::open());
  }
}

// A stream beside others whose program reads nothing is kept for, then cut alone: when its
// socket has taken nothing for the stall limit while more than its memory bound waited, or once
// more than its spill limit waits. The client sees the cut, the agent a FIN, the status a
// sentence with the time, the port and the bytes; the other stream gets every byte in order.
TEST(SessionLoop, AStreamThatStopsReadingBesideOthersIsCutOnlyPastItsBounds) {
  struct Case {
    const char* name;
    std::uint64_t spill_limit;
    bool wait_out_the_stall;
    // The sentence after the time of day, around the bytes (which depend on what the socket took).
    std::string before, after;
    bool program_closes_the_next;  // else its destination does
  };
  const Case cases[] = {
      {"stopped for the stall limit", std::uint64_t{1} << 30, true,
       " a connection on port 5432 was closed: its program had read nothing for 10 seconds while ", " waited for it.", false},
      {"past the spill limit", 600000, false, " a connection on port 5432 was closed: ",
       " waited for its program, more than the tunnel keeps for one connection.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calderix::testing::TempHome home;
    Loop loop([&](SessionTimings& t) {
      t.stream_backlog_limit = 64 * 1024;
      t.stream_spill_limit = c.spill_limit;
      t.stall_limit = 10s;
    });
    loop.handshake();
    auto stopped = std::get<LocalStream>(open_session_stream(*loop.session.handle));  // stream 3, never read
    auto reading = std::get<LocalStream>(open_session_stream(*loop.session.handle));  // stream 5
    // The agent writes to a stream only once our SYN has reached it; on a busy machine the loop
    // may send it after the test has already queued the stream's data.
    const auto syn_sent = [&](std::uint32_t id) {
      return loop.wait([&, id](const ScriptedChannel::Log& l) {
        return std::any_of(l.messages.begin(), l.messages.end(), [&](const WrittenMessage& m) { return m.payload == smux(kSmuxSyn, id); });
      });
    };
    ASSERT_TRUE(syn_sent(3));
    ASSERT_TRUE(syn_sent(5));
    std::string sent_reading;
    std::string got;
    // The reading stream's share stays far within every bound, however late its reader runs.
    std::thread reader([&] { got = read_some(reading.fd(), 40 * 1000, 20s); });
    std::int64_t seq = 2;
    for (int i = 0; i < 40; ++i) {
      const std::string chunk(1000, static_cast<char>('a' + i % 26));
      loop.output(seq++, kPayloadStreamData, smux(kSmuxPsh, 3, std::string(30000, 'z')));
      loop.output(seq++, kPayloadStreamData, smux(kSmuxPsh, 5, chunk));
      sent_reading += chunk;
    }
    reader.join();
    EXPECT_TRUE(got == sent_reading) << got.size() << " of " << sent_reading.size() << " bytes";
    EXPECT_TRUE(loop.wait_count("acknowledge", 2u + 80u));
    const std::string fin = smux(kSmuxFin, 3);
    const auto fin_sent = [&] {
      return loop.wait([&](const ScriptedChannel::Log& l) {
        return std::any_of(l.messages.begin(), l.messages.end(), [&](const WrittenMessage& m) { return m.payload == fin; });
      }, 200ms);
    };
    if (c.wait_out_the_stall) {
      // Kept for while the stall lasts less than the limit.
      loop.settle();
      loop.clock.advance(9s);
      loop.settle();
      EXPECT_FALSE(fin_sent());
      EXPECT_FALSE(stopped.cut());
      // Past it: cut. (The stall counts from the loop's first look at the stopped socket, which
      // may come a tick after the last byte it took: a few more steps at most.)
      for (int step = 0; step < 5 && !fin_sent(); ++step) loop.clock.advance(1100ms);
    }
    EXPECT_TRUE(fin_sent());
    // What its socket held, then the cut.
    const std::string rest = read_some(stopped.fd(), 40 * 30000, 2s);
    EXPECT_LT(rest.size(), 40u * 30000);
    EXPECT_TRUE(reads_eof(stopped.fd(), 1s));
    EXPECT_TRUE(stopped.cut());
    EXPECT_FALSE(reading.cut());
    const SessionStatus status = loop.status();
    EXPECT_EQ(status.kind, SessionStatus::Kind::Open);
    ASSERT_GT(status.text.size(), 11u);
    EXPECT_TRUE(status.text.starts_with("At ") && status.text[5] == ':' && status.text[8] == ':') << status.text;
    const std::string sentence = status.text.substr(11);
    EXPECT_TRUE(sentence.starts_with(c.before) && sentence.ends_with(c.after)) << sentence;
    // A connection carried to its end afterwards, by either side: the note goes.
    auto next = std::get<LocalStream>(open_session_stream(*loop.session.handle));  // stream 7
    ASSERT_TRUE(syn_sent(7));
    loop.output(seq++, kPayloadStreamData, smux(kSmuxPsh, 7, "fine"));
    EXPECT_EQ(read_some(next.fd(), 4), "fine");
    loop.settle();
    EXPECT_EQ(loop.status().text, status.text);
    if (c.program_closes_the_next) {
      ::shutdown(next.fd(), SHUT_WR);
    } else {
      loop.output(seq++, kPayloadStreamData, smux(kSmuxFin, 7, ""));
    }
    EXPECT_TRUE(loop.wait_status([](const SessionStatus& s) { return s == SessionStatus::open(); })) << loop.status().text;
  }
}

// A stream paused beside two steady readers: the readers' data is never held up behind it, and
// the paused stream gets every byte once its program reads again; its temporary file goes with it.
TEST(SessionLoop, APausedStreamNeverHoldsUpItsNeighbours) {
  calderix::testing::TempHome home;
  Loop loop([](SessionTimings& t) {
    t.stream_backlog_limit = 64 * 1024;
    t.session_memory_limit = 128 * 1024;
  });
  loop.handshake();
  auto paused = std::get<LocalStream>(open_session_stream(*loop.session.handle));  // 3
  auto a = std::get<LocalStream>(open_session_stream(*loop.session.handle));       // 5
  auto b = std::get<LocalStream>(open_session_stream(*loop.session.handle));       // 7
  std::int64_t seq = 2;
  std::string to_paused;
  for (int round = 0; round < 20; ++round) {
    // A burst for the paused stream, then a line for each reader, which must arrive now.
    for (int i = 0; i < 10; ++i) {
      const std::string chunk(30000, static_cast<char>('a' + (round * 10 + i) % 26));
      to_paused += chunk;
      loop.output(seq++, kPayloadStreamData, smux(kSmuxPsh, 3, chunk));
    }
    const std::string line = "line " + std::to_string(round) + "\n";
    loop.output(seq++, kPayloadStreamData, smux(kSmuxPsh, 5, line));
    loop.output(seq++, kPayloadStreamData, smux(kSmuxPsh, 7, line));
    EXPECT_EQ(read_some(a.fd(), line.size(), 1s), line);
    EXPECT_EQ(read_some(b.fd(), line.size(), 1s), line);
  }
  EXPECT_TRUE(loop.wait_count("acknowledge", static_cast<std::size_t>(seq)));
  const std::filesystem::path folder = home.home() / ".cache" / "dev.calderix.Calderix" / "tunnels";
  EXPECT_EQ(open_files_in(folder), 1u);  // the paused stream's
  loop.output(seq++, kPayloadStreamData, smux(kSmuxFin, 3, ""));
  std::string got = read_some(paused.fd(), to_paused.size(), 20s);
  EXPECT_TRUE(got == to_paused) << got.size() << " of " << to_paused.size() << " bytes";
  EXPECT_TRUE(reads_eof(paused.fd()));
  EXPECT_FALSE(paused.cut());
  for (int i = 0; i < 200 && open_files_in(folder) != 0; ++i) loop.settle();
  EXPECT_EQ(open_files_in(folder), 0u);
  EXPECT_EQ(loop.status(), SessionStatus::open());
}

// A gap the agent fills within the limit is bridged though more comes meanwhile than the reorder
// buffer holds: what does not fit is left unacknowledged (the agent sends it again), the filling
// message is read, and everything arrives in order with no resume.
TEST(SessionLoop, AGapFilledWithinTheLimitIsBridgedPastTheReorderBounds) {
  Loop loop([](SessionTimings& t) {
    t.reorder_byte_bound = 10 * 1100;
    t.gap_limit = 3000ms;
  });
  loop.handshake();
  auto stream = std::get<LocalStream>(open_session_stream(*loop.session.handle));
  std::vector<std::string> chunks;
  for (int i = 0; i < 40; ++i) chunks.emplace_back(1000, static_cast<char>('a' + i % 26));
  // Message 2 is missing; 3 ... 41 come, far more than the buffer holds.
  for (std::int64_t seq = 3; seq < 42; ++seq) loop.output(seq, kPayloadStreamData, smux(kSmuxPsh, 3, chunks[seq - 2]));
  loop.settle();
  loop.clock.advance(2000ms);
  loop.settle();
  loop.output(2, kPayloadStreamData, smux(kSmuxPsh, 3, chunks[0]));
  // The agent sends again what was left unacknowledged.
  for (std::int64_t seq = 3; seq < 42; ++seq) loop.output(seq, kPayloadStreamData, smux(kSmuxPsh, 3, chunks[seq - 2]));
  std::string want;
  for (const auto& c : chunks) want += c;
  EXPECT_TRUE(read_some(stream.fd(), want.size(), 5s) == want);
  loop.clock.advance(2000ms);
  loop.settle();
  EXPECT_EQ(loop.status(), SessionStatus::open());
  std::lock_guard lock(loop.mu);
  for (const auto& s : loop.statuses) EXPECT_NE(s.kind, SessionStatus::Kind::Reconnecting);
}

// Each stream's memory, and all streams' together, stay within their bounds however much waits
// for readers that are slow to start: the rest is on disk, and every reader gets all of it.
TEST(SessionLoop, AllStreamsMemoryTogetherIsBoundedToo) {
  calderix::testing::TempHome home;
  Loop loop([](SessionTimings& t) {
    t.stream_backlog_limit = 256 * 1024;
    t.session_memory_limit = 96 * 1024;
  });
  loop.handshake();
  std::vector<LocalStream> streams;
  for (int i = 0; i < 8; ++i) streams.push_back(std::get<LocalStream>(open_session_stream(*loop.session.handle)));
  std::int64_t seq = 2;
  for (int round = 0; round < 40; ++round) {
    for (std::uint32_t i = 0; i < 8; ++i) loop.output(seq++, kPayloadStreamData, smux(kSmuxPsh, 3 + 2 * i, std::string(30000, 'x')));
  }
  EXPECT_TRUE(loop.wait_count("acknowledge", 2u + 320u));
  // What the pipes do not take is kept, within the memory bound (and beside it, for each stream,
  // one piece and the file's part read back for the writer): of 9.6 MB, the rest is on disk.
  EXPECT_LE(loop.session.handle->shared->held_memory()->load(), 96u * 1024 + 8 * (30000 + 64 * 1024));
  std::vector<std::size_t> got(streams.size());
  std::vector<std::thread> readers;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    readers.emplace_back([&, i] { got[i] = read_some(streams[i].fd(), 1200000, 30s).size(); });
  }
  for (auto& r : readers) r.join();
  for (std::size_t n : got) EXPECT_EQ(n, 1200000u);
}

TEST(SessionLoop, DroppingEveryHandleSendsTheTerminateFlag) {
  Loop loop;
  loop.handshake();
  auto shared = loop.session.handle->shared;
  loop.session.handle.reset();
  ASSERT_TRUE(loop.wait_count("input_stream_data", 1, kPayloadFlag));
  EXPECT_EQ(loop.of_type("input_stream_data", kPayloadFlag)[0].payload, std::string("\0\0\0\2", 4));
  EXPECT_TRUE(loop.wait([](const ScriptedChannel::Log& l) { return l.closed_frame; }));
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (shared->status() != SessionStatus::failed("The tunnel was closed.") && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(shared->status(), SessionStatus::failed("The tunnel was closed."));
}

// After Terminate the connection stays until the agent's close (its late frames read and
// dropped), so that nothing unread resets it under what we wrote last; an agent that never
// closes is cut at the close limit.
TEST(SessionLoop, AfterTerminateTheConnectionEndsAtTheAgentsCloseOrTheLimit) {
  struct Case {
    const char* name;
    bool agent_closes;
  };
  for (const Case& c : {Case{"agent closes", true}, Case{"agent silent", false}}) {
    SCOPED_TRACE(c.name);
    Loop loop([&](SessionTimings& t) { t.close_limit = c.agent_closes ? 60s : 20ms; });
    loop.handshake();
    loop.session.handle->commands.send(Terminate{});
    ASSERT_TRUE(loop.wait([](const ScriptedChannel::Log& l) { return l.closed_frame; }));
    if (c.agent_closes) {
      loop.output(2, kPayloadStreamData, smux(kSmuxPsh, 9, "late"));
      loop.settle();
      {
        std::lock_guard lock(loop.log->mu);
        EXPECT_FALSE(loop.log->aborted);
      }
      loop.agent.send(ChannelFrame{ChannelFrame::Kind::Closed, {}});
    }
    EXPECT_TRUE(loop.wait([](const ScriptedChannel::Log& l) { return l.aborted; }));
    EXPECT_TRUE(loop.wait_status([](const SessionStatus& s) { return s == SessionStatus::failed("The tunnel was closed."); }));
  }
}

// A caller that ends the session by API afterwards is let go only once the terminate flag and
// the close frame are written: that call closes the channel, and a flag still queued is lost.
TEST(SessionLoop, TerminateLetsItsCallerGoOnceTheFlagAndTheCloseAreWritten) {
  Loop loop([](SessionTimings& t) { t.close_limit = 60s; });
  loop.handshake();
  auto [written, sent] = Mailbox<bool>::make();
  ASSERT_TRUE(loop.session.handle->commands.send(Terminate{std::move(written)}));
  auto seen = [](std::shared_ptr<Mailbox<bool>> sent, std::shared_ptr<ScriptedChannel::Log> log)
      -> Task<std::pair<bool, std::size_t>> {
    const bool let_go = !co_await sent->receive();
    std::lock_guard lock(log->mu);
    const auto flags = std::count_if(log->messages.begin(), log->messages.end(),
                                     [](const WrittenMessage& m) { return m.payload_type == kPayloadFlag; });
    co_return std::pair{let_go && log->closed_frame, static_cast<std::size_t>(flags)};
  };
  const auto [after_close, flags] = calderix::testing::run_task(loop.rt, seen(sent, loop.log));
  EXPECT_TRUE(after_close);
  EXPECT_EQ(flags, 1u);
  loop.agent.send(ChannelFrame{ChannelFrame::Kind::Closed, {}});
  EXPECT_TRUE(loop.wait_status([](const SessionStatus& s) { return s == SessionStatus::failed("The tunnel was closed."); }));
}

TEST(SessionStreams, OpeningFollowsTheStatus) {
  Loop loop;
  auto& handle = *loop.session.handle;
  struct Case {
    SessionStatus status;
    std::string text;
  };
  const Case cases[] = {
      {SessionStatus{}, "The tunnel is reconnecting. Try again in a moment."},
      {SessionStatus::reconnecting(2), "The tunnel is reconnecting. Try again in a moment."},
      {SessionStatus{SessionStatus::Kind::NotResponding, 0, {}}, "The tunnel is not responding. Calderix is reconnecting it."},
      {SessionStatus{SessionStatus::Kind::SignInNeeded, 0, {}},
       "This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again."},
      // The sentence the session kept, naming its profile and its token.
      {SessionStatus{SessionStatus::Kind::SignInNeeded, 0,
                     "The SSO token of AWS profile 'dev' has expired. Run `aws sso login --profile dev`, then try again."},
       "The SSO token of AWS profile 'dev' has expired. Run `aws sso login --profile dev`, then try again."},
      {SessionStatus::failed("SSM closed the tunnel."), "SSM closed the tunnel."},
  };
  for (const auto& c : cases) {
    handle.shared->set_status(c.status);
    EXPECT_EQ(std::get<std::string>(open_session_stream(handle)), c.text);
    // A connection a local listener accepted meanwhile is refused with a reset: an empty,
    // cleanly ended answer would read as complete.
    const calderix::testing::LoopbackListener listener;
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(listener.port);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(adopt_session_stream(handle, ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC)), c.text);
    EXPECT_TRUE(reads_reset(client, 2s));
    ::close(client);
  }
}

TEST(SessionStreams, AFullWindowWakesItsWaiterOnceTheCountComesDown) {
  struct Case {
    std::string name;
    std::int64_t start, limit;
    std::vector<std::optional<std::int64_t>> steps;  // bytes added; none clears the count
    bool waits;
    std::vector<int> wakes;  // calls of the waiter after each step
  };
  const Case cases[] = {
      {"already within", 100, 100, {}, false, {}},
      {"down in two steps", 300, 100, {-150, -50, -10}, true, {0, 1, 1}},
      {"more bytes never wake", 300, 100, {500, -750}, true, {0, 1}},
      {"the end of the session clears it", 300, 100, {std::nullopt, -50}, true, {1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionShared shared({}, "s");
    shared.add_unacknowledged(c.start);
    int woken = 0;
    EXPECT_EQ(shared.wake_when_within(c.limit, [&] { ++woken; }), c.waits);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      if (c.steps[i]) {
        shared.add_unacknowledged(*c.steps[i]);
      } else {
        shared.clear_unacknowledged();
      }
      EXPECT_EQ(woken, c.wakes[i]) << "after step " << i;
    }
    if (!c.waits) {
      EXPECT_EQ(woken, 0);
    }
  }
}

TEST(SessionStreams, IdsStatusNotificationsAndIdleTime) {
  ManualClock clock;
  std::vector<SessionStatus> seen;
  auto shared = std::make_shared<SessionShared>([&](const SessionStatus& s) { seen.push_back(s); }, "s", clock);
  for (const auto& s : {SessionStatus::reconnecting(2), SessionStatus::reconnecting(2), SessionStatus::reconnecting(3),
                        SessionStatus::failed("x"), SessionStatus::failed("x")}) {
    shared->set_status(s);
  }
  EXPECT_EQ(seen.size(), 3u);

  Runtime rt{Runtime::Options{2, 2}};
  auto [tx, rx] = Commands::make();
  SessionHandle handle;
  handle.shared = shared;
  handle.commands = tx;
  handle.executor = rt.executor();
  shared->set_status(SessionStatus::open());
  auto first = open_session_stream(handle);
  auto second = open_session_stream(handle);
  auto received = calderix::testing::run_task(rt, rx->receive());
  EXPECT_EQ(std::get<OpenStream>(*received).stream_id, 3u);
  // Kept, as the loop keeps a stream's sender: without it the stream would end at once.
  auto received_second = calderix::testing::run_task(rt, rx->receive());
  EXPECT_EQ(std::get<OpenStream>(*received_second).stream_id, 5u);
  EXPECT_EQ(shared->idle_time(), std::chrono::steady_clock::duration::zero());
  clock.advance(5s);
  EXPECT_EQ(shared->idle_time(), std::chrono::steady_clock::duration::zero());  // two streams open

  // A local client writing 600,000 bytes at once yields pieces of at most one read: 64 KiB
  // first, up to 256 KiB once a read has come back full.
  static_assert(kLocalReadSize == 65536 && kLocalReadLimit == 262144);
  write_all(std::get<LocalStream>(first).fd(), std::string(600000, 'w'));
  std::size_t total = 0;
  for (bool first_piece = true; total < 600000; first_piece = false) {
    auto command = calderix::testing::run_task(rt, rx->receive());
    const auto& data = std::get<StreamData>(*command);
    ASSERT_GT(data.size(), 0u);
    EXPECT_LE(data.size(), first_piece ? kLocalReadSize : kLocalReadLimit);
    total += data.size();
  }
  EXPECT_EQ(total, 600000u);
  first = LocalStream();
  second = LocalStream();
  EXPECT_TRUE(std::holds_alternative<CloseStream>(*calderix::testing::run_task(rt, rx->receive())));
  EXPECT_TRUE(std::holds_alternative<CloseStream>(*calderix::testing::run_task(rt, rx->receive())));
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (shared->open_connections() != 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  clock.advance(2s);
  EXPECT_EQ(shared->idle_time(), std::chrono::steady_clock::duration(2s));

  rx->close();  // the loop is gone: the open fails, and its id is used up
  EXPECT_EQ(std::get<std::string>(open_session_stream(handle)), "The tunnel has closed.");
  auto [tx2, rx2] = Commands::make();
  handle.commands = tx2;
  (void)open_session_stream(handle);
  EXPECT_EQ(std::get<OpenStream>(*calderix::testing::run_task(rt, rx2->receive())).stream_id, 9u);
  rt.shutdown();
}

}  // namespace
}  // namespace calderix::ssm::session_loop_test
