/*
 * Runs round_trip and start_connection against a broker played by a thread at the other end of a
 * Unix socket pair. The client coroutine works on fds[0] while the thread reads one framed request
 * from fds[1], takes the correlation id out of it and sends back whatever bytes the test scripted
 * for that id. The outcome helper folds an answer, a timeout or a KafkaError into one string, so a
 * table can state what each kind of broken frame must lead to. The broker has to outlive the
 * coroutine that uses its socket, so it is built before run_task and destroyed after it returns.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "kafka/broker_connection.hpp"
#include "kafka/kafka_messages.hpp"
#include "core/with_timeout.hpp"
#include "support/run_task.hpp"

namespace round_trip_test {

using namespace calderix;
using namespace calderix::kafka;
using namespace std::chrono_literals;

namespace {

// Most significant byte first, the order Kafka uses on the wire: 67'108'865 is 0x04000001 and
// becomes the bytes 04 00 00 01.
std::string be32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (24 - 8 * i));
  return s;
}

// A broker end that reads one request and answers with the scripted bytes (then closes, or
// stays silent when the answer is empty and silent is set).
struct ScriptedBroker {
  // The tests hand fds[0] to a BrokerStream; the destructor here closes fds[1] alone.
  int fds[2];
  std::thread peer;
  ScriptedBroker(std::function<std::string(std::int32_t correlation)> answer, bool close_after = true) {
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    // The thread reaches fds through this, so the object must stay where it is until the thread is
    // joined.
    peer = std::thread([this, answer, close_after] {
      char prefix[4];
      // A stream socket may deliver the prefix in pieces, hence MSG_WAITALL. Fewer than 4 bytes
      // means the client went away first, and the thread ends without calling answer.
      if (::recv(fds[1], prefix, 4, MSG_WAITALL) != 4) return;
      std::uint32_t n = 0;
      for (char c : prefix) n = (n << 8) | static_cast<unsigned char>(c);
      std::string request(n, '\0');
      ::recv(fds[1], request.data(), n, MSG_WAITALL);
      std::int32_t id = 0;
      // The size prefix is already taken off, so bytes 0-3 are the API key and version and the
      // correlation id sits in bytes 4-7.
      for (int i = 4; i < 8; ++i) id = (id << 8) | static_cast<unsigned char>(request[i]);
      auto bytes = answer(id);
      std::size_t at = 0;
      while (at < bytes.size()) {
        // send may take only part of a large answer, so the loop goes on from at. MSG_NOSIGNAL
        // turns a client that has already closed its end into an error return; a SIGPIPE would end
        // the whole test program.
        auto w = ::send(fds[1], bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (w <= 0) break;
        at += static_cast<std::size_t>(w);
      }
      // Closing the write half gives the client an end of stream right after the scripted bytes.
      // Without it the truncated answers would leave the client waiting until its time limit.
      if (close_after) ::shutdown(fds[1], SHUT_WR);
    });
  }
  // The shutdown wakes a thread still blocked in recv or send, which join would otherwise wait on
  // forever. The descriptor is closed after the join, so the thread cannot touch a number that has
  // been reused.
  ~ScriptedBroker() {
    ::shutdown(fds[1], SHUT_RDWR);
    peer.join();
    ::close(fds[1]);
  }
};

// An ApiVersions v0 body listing Metadata 0-9.
std::string versions_body() {
  // In wire order: error code 0, one entry, then API key 3 with lowest version 0 and highest
  // version 9.
  Writer w;
  w.i16(0);
  w.array_length(1);
  w.i16(3);
  w.i16(0);
  w.i16(9);
  return w.take();
}

std::string outcome(std::function<std::string(std::int32_t)> answer, std::int32_t start_correlation = 0,
                    std::chrono::milliseconds limit = 5s) {
  ScriptedBroker broker(std::move(answer));
  return calderix::testing::run_task([&]() -> Task<std::string> {
    try {
      auto stream = BrokerStream::plain(co_await asio::this_coro::executor, broker.fds[0]);
      BrokerConnection c;
      c.stream = std::move(stream);
      c.correlation = start_correlation;
      ApiVersionsRequest request;
      // The exchange is awaited within this coroutine, so the connection and the request it works
      // on stay alive until it ends.
      auto exchange = round_trip(c, request, 0);
      auto answer = co_await with_timeout(std::move(exchange), limit);
      if (!answer) co_return "timed out";
      // The counter is read after the exchange, so the text also shows how far it advanced: one
      // request from 0 gives "id 1".
      co_return "ok " + std::to_string(answer->api_keys.size()) + " id " + std::to_string(c.correlation);
    } catch (const KafkaError& e) {
      co_return e.message();
    }
  }());
}

}  // namespace

TEST(RoundTrip, FramingFaultsGiveTheirSentences) {
  const std::string lost = "The connection to the broker was lost.";
  const std::string large = "The broker sent a response that is too large.";
  const std::string unreadable = "The broker sent a response Calderix could not read.";
  struct Case {
    std::string name;
    std::function<std::string(std::int32_t)> answer;
    std::string want;
  };
  // The length counts the 4-byte correlation id plus the body. "Lost" is for a stream that ends
  // before the announced bytes are in: 50 promised, 4 sent. "Could not read" is for a frame that
  // arrived whole but makes no sense, such as one whose array claims 9 entries and holds none. A
  // length with the top bit set would be negative as a signed number, and is still expected to
  // count as too large.
  const Case cases[] = {
      {"good answer", [](std::int32_t id) { auto b = be32(id) + versions_body(); return be32(b.size()) + b; },
       "ok 1 id 1"},
      {"length 0", [](std::int32_t) { return be32(0); }, unreadable},
      {"64 MiB + 1", [](std::int32_t) { return be32(67'108'865); }, large},
      {"top bit set", [](std::int32_t) { return be32(0x80000010u); }, large},
      {"wrong correlation id", [](std::int32_t id) { auto b = be32(id + 5) + versions_body(); return be32(b.size()) + b; },
       "The broker answered out of order."},
      {"end of stream in the length", [](std::int32_t) { return std::string("\0\0", 2); }, lost},
      {"end of stream in the body", [](std::int32_t id) { return be32(50) + be32(id); }, lost},
      {"body cut short", [](std::int32_t id) { auto b = be32(id) + std::string("\0\0\0\0\0\x09", 6); return be32(b.size()) + b; },
       unreadable},
      {"bytes after the body are ignored",
       [](std::int32_t id) { auto b = be32(id) + versions_body() + "extra"; return be32(b.size()) + b; }, "ok 1 id 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.answer), c.want) << c.name;
}

TEST(RoundTrip, AResponseOfExactlyTheCapIsReadInFull) {
  auto answer = [](std::int32_t id) {
    auto b = be32(id) + versions_body();
    // The size includes the correlation id, so the prefix says exactly 67'108'864, one less than
    // the refused length in the table above. The zeros after the real body are ignored like any
    // other trailing bytes.
    b.resize(67'108'864, '\0');
    return be32(b.size()) + b;
  };
  // 64 MiB through a socket pair: the limit only bounds a hang, so a loaded machine cannot fail it.
  EXPECT_EQ(outcome(answer, 0, 120s), "ok 1 id 1");
}

TEST(RoundTrip, TheCorrelationCounterWraps) {
  auto echo = [](std::int32_t id) { auto b = be32(id) + versions_body(); return be32(b.size()) + b; };
  // The broker echoes the id it was sent, so the answer matches and the counter shows the step
  // from the largest 32-bit value to the smallest.
  EXPECT_EQ(outcome(echo, 2147483647), "ok 1 id -2147483648");
}

TEST(RoundTrip, ASilentBrokerIsBoundedByTheCaller) {
  // An empty answer with close_after off leaves the socket open and silent, so neither data nor an
  // end of stream can finish the wait.
  ScriptedBroker broker([](std::int32_t) { return std::string(); }, false);
  auto got = calderix::testing::run_task([&]() -> Task<std::string> {
    auto stream = BrokerStream::plain(co_await asio::this_coro::executor, broker.fds[0]);
    // No with_timeout is wrapped around this call: the 50 ms given to start_connection must end
    // the wait by itself, and as a KafkaError.
    auto opening = start_connection(std::move(stream), 50ms, system_clock());
    try {
      co_await std::move(opening);
    } catch (const KafkaError& e) {
      co_return e.message();
    }
    co_return "opened";
  }());
  EXPECT_EQ(got, "The broker did not answer in time.");
}

}  // namespace round_trip_test
