// The WebSocket channel against a server that pings and closes (the C++ bench agent's /v1/ping):
// a ping is answered with its payload and counts as a sign of life, data frames pass both
// ways, and a close from the server ends the reading. And against a scripted server of our own
// (Asio's SSL stream): every frame reaches the session once and in order, however the server's
// writes cut the frames and wherever the session stops a batch, with pings answered and the
// stream's three ends told apart; with both ways busy, a key update the server asks for in the
// middle. And against one that stops reading: a write that waits on it ends when the channel is
// cut, and the connection with it.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <atomic>
#include <filesystem>

#include "core/with_timeout.hpp"
#include "ssm/bench_agent.hpp"
#include "ssm/tls_client_config.hpp"
#include "ssm/websocket_channel.hpp"
#include "support/fake_aws.hpp"
#include "support/run_task.hpp"

namespace calderix::ssm::websocket_channel_itest {
namespace {

using namespace std::chrono_literals;

TEST(SsmWebSocketChannel, AnswersPingsAndSeesTheServerClose) {
  testing::FakeAws fake;  // for the Node agent's certificate, which the bench agent serves too
  if (!fake.available()) GTEST_SKIP() << "node or the fake endpoint is not available";
  const std::string ca = fake.control("GET", "/ssm/agent")["caFile"].get<std::string>();
  ::setenv("SSL_CERT_FILE", ca.c_str(), 1);
  test::BenchAgent agent(std::filesystem::path(ca).parent_path(), "127.0.0.1:9");
  ASSERT_TRUE(agent.running()) << "calderix-ssm-bench-agent did not start";

  Runtime rt{Runtime::Options{2, 2}};
  auto tls = std::get<0>(build_tls_client_config());
  const std::string port = std::to_string(agent.port());
  WebSocketTarget target{"localhost", port, "localhost:" + port, "/v1/ping", {}};
  std::vector<std::string> seen;
  int signs_of_life = 0;
  testing::run_task(rt, asio::co_spawn(asio::make_strand(rt.executor()), [&]() -> Task<void> {
    auto ws = co_await connect_websocket(target, tls, 5s, 1 << 20);
    if (!ws) co_return;
    ws->on_control_frame([&] { ++signs_of_life; });
    // A frame that does not come within the limit shows as "none".
    auto note = [&](const std::optional<ChannelFrame>& f) {
      static const char* kinds[] = {"binary", "text", "closed", "failed"};
      seen.push_back(f ? std::string(kinds[static_cast<int>(f->kind)]) + ":" + f->bytes.substr(0, 30) : "none");
    };
    note(co_await with_timeout(ws->read(), 10s));  // the answer to our pong
    co_await ws->write_binary(std::string(70000, 'b'));
    const auto echoed = co_await with_timeout(ws->read(), 10s);
    seen.push_back(echoed && echoed->bytes == std::string(70000, 'b') ? "echo" : "bad echo");
    co_await ws->write_text("close-please");
    note(co_await with_timeout(ws->read(), 10s));
  }, asio::use_awaitable));
  EXPECT_EQ(seen, (std::vector<std::string>{"text:pong:are-you-there", "echo", "closed:"}));
  EXPECT_EQ(signs_of_life, 1);
  rt.shutdown();
  EXPECT_EQ(agent.finish().find("error:"), std::string::npos);
  ::unsetenv("SSL_CERT_FILE");
}


// ---- a scripted server

using tcp = asio::ip::tcp;

// One server frame, unmasked.
std::string server_frame(std::uint8_t first, std::string_view payload) {
  std::string out(1, static_cast<char>(first));
  if (payload.size() < 126) {
    out += static_cast<char>(payload.size());
  } else if (payload.size() < 65536) {
    out += static_cast<char>(126);
    out += static_cast<char>(payload.size() >> 8);
    out += static_cast<char>(payload.size() & 0xff);
  } else {
    out += static_cast<char>(127);
    for (int i = 7; i >= 0; --i) out += static_cast<char>((static_cast<std::uint64_t>(payload.size()) >> (8 * i)) & 0xff);
  }
  return out + std::string(payload);
}

// The client's frames in order, unmasked: opcode and payload; false once the bytes cannot be read.
bool client_frames(std::string& in, std::vector<std::pair<int, std::string>>& out) {
  for (;;) {
    if (in.size() < 2) return true;
    const auto b1 = static_cast<std::uint8_t>(in[1]);
    if ((b1 & 0x80) == 0) return false;
    std::size_t length = b1 & 0x7f, head = 2;
    if (length == 126) {
      if (in.size() < 4) return true;
      length = static_cast<std::uint8_t>(in[2]) << 8 | static_cast<std::uint8_t>(in[3]);
      head = 4;
    } else if (length == 127) {
      if (in.size() < 10) return true;
      length = 0;
      for (int i = 0; i < 8; ++i) length = length << 8 | static_cast<std::uint8_t>(in[2 + i]);
      head = 10;
    }
    if (in.size() < head + 4 + length) return true;
    std::string payload = in.substr(head + 4, length);
    for (std::size_t i = 0; i < length; ++i) payload[i] = static_cast<char>(payload[i] ^ in[head + i % 4]);
    out.emplace_back(static_cast<std::uint8_t>(in[0]) & 0x0f, std::move(payload));
    in.erase(0, head + 4 + length);
  }
}

std::string accept_for(const std::string& key) {
  const std::string source = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(source.data()), source.size(), digest);
  std::string out(4 * ((sizeof digest + 2) / 3) + 1, '\0');
  out.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), digest, sizeof digest)));
  return out;
}

enum class End { CloseFrame, Cut, BadFrame };

struct Script {
  std::vector<std::string> frames;   // as the server writes them
  std::vector<std::string> data;     // what the session must see, in order ("b:" or "t:" and the bytes)
};

// Data of several sizes (one past 64 KiB, so past a TLS record), text, pings and an unasked-for
// pong between them, a message in three fragments with a ping among them; then the end.
Script script(End end) {
  Script s;
  const auto binary = [&s](std::string bytes) {
    s.frames.push_back(server_frame(0x82, bytes));
    s.data.push_back("b:" + bytes);
  };
  binary("first");
  s.frames.push_back(server_frame(0x89, "p1"));
  binary(std::string(70000, 'L') + "end");
  s.frames.push_back(server_frame(0x81, "a text"));
  s.data.push_back("t:a text");
  for (int i = 0; i < 5; ++i) binary(std::string(1144, static_cast<char>('0' + i)));
  s.frames.push_back(server_frame(0x02, "frag-a,"));  // binary, not final
  s.frames.push_back(server_frame(0x89, "p2"));
  s.frames.push_back(server_frame(0x00, "frag-b,"));  // continuation, not final
  s.frames.push_back(server_frame(0x80, "frag-c"));   // continuation, final
  s.data.push_back("b:frag-a,frag-b,frag-c");
  s.frames.push_back(server_frame(0x8a, "unasked"));
  binary("last");
  if (end == End::CloseFrame) s.frames.push_back(server_frame(0x88, ""));
  if (end == End::BadFrame) s.frames.push_back(server_frame(0xb2, "x"));  // reserved bits set
  return s;
}

struct Seen {
  std::vector<std::pair<int, std::string>> from_client;  // every frame after the upgrade
};

// Upgrades one connection, waits for the client's first frame, writes the script's frames in
// pieces of `piece` bytes (0: all at once, 1: one frame per write), and reads the client's
// frames until its pongs (and, after a close, its close) are in; then ends as the script says.
// The TLS handshake and the upgrade's answer on an accepted connection; what the client sent
// after its request stays in `in`.
Task<void> answer_upgrade(asio::ssl::stream<tcp::socket>& stream, std::string& in) {
  co_await stream.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
  const std::size_t head = co_await asio::async_read_until(stream, asio::dynamic_buffer(in), "\r\n\r\n", asio::use_awaitable);
  const std::string request = in.substr(0, head);
  in.erase(0, head);
  const std::size_t at = request.find("Sec-WebSocket-Key: ") + 19;
  const std::string key = request.substr(at, request.find("\r\n", at) - at);
  const std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Accept: " + accept_for(key) + "\r\n\r\n";
  co_await asio::async_write(stream, asio::buffer(answer), asio::use_awaitable);
}

// Something that happens once, told on the strand that waits for it: set from any strand, waited
// for once (at once if it has happened already).
class Once {
 public:
  explicit Once(const asio::any_io_executor& waiter) : waiter_(waiter), timer_(waiter, asio::steady_timer::time_point::max()) {}
  void set() {
    asio::post(waiter_, [this] {
      done_ = true;
      timer_.cancel();
    });
  }
  Task<void> wait() {
    boost::system::error_code ignored;
    if (!done_) co_await timer_.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }

 private:
  asio::any_io_executor waiter_;
  asio::steady_timer timer_;
  bool done_ = false;
};

// Both ends' TLS for a scripted server: its context with the fake agent's certificate, which the
// client trusts through SSL_CERT_FILE (unset again at the end), and the client's configuration.
// Not available without node or the fake endpoint.
struct ScriptedTls {
  ScriptedTls() {
    if (!fake.available()) return;
    const std::string ca = fake.control("GET", "/ssm/agent")["caFile"].get<std::string>();
    ::setenv("SSL_CERT_FILE", ca.c_str(), 1);
    const auto dir = std::filesystem::path(ca).parent_path();
    server.use_certificate_chain_file((dir / "server.pem").string());
    server.use_private_key_file((dir / "server.key").string(), asio::ssl::context::pem);
    client = std::get<0>(build_tls_client_config());
  }
  ~ScriptedTls() { ::unsetenv("SSL_CERT_FILE"); }
  bool available() const { return client != nullptr; }

  testing::FakeAws fake;
  asio::ssl::context server{asio::ssl::context::tls_server};
  std::shared_ptr<asio::ssl::context> client;
};

// The scripted server's loopback listener, on a strand of its own beside the client's.
struct ServerEnd {
  explicit ServerEnd(Runtime& rt)
      : strand(asio::make_strand(rt.executor())),
        acceptor(strand, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
        port(std::to_string(acceptor.local_endpoint().port())) {}
  asio::strand<asio::any_io_executor> strand;
  tcp::acceptor acceptor;
  std::string port;
};

Task<void> serve(tcp::acceptor& acceptor, asio::ssl::context& ctx, Script s, std::size_t piece, End end, Seen& seen) {
  asio::ssl::stream<tcp::socket> stream(co_await acceptor.async_accept(asio::use_awaitable), ctx);
  std::string in;
  co_await answer_upgrade(stream, in);
  const auto read_until = [&](auto done) -> Task<void> {
    char buf[4096];
    while (!done()) {
      if (!client_frames(in, seen.from_client)) co_return;
      if (done()) break;
      boost::system::error_code ec;
      const std::size_t n = co_await stream.async_read_some(asio::buffer(buf), asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      in.append(buf, n);
    }
  };
  co_await read_until([&] { return !seen.from_client.empty(); });
  std::string all;
  for (const std::string& f : s.frames) all += f;
  if (piece == 1) {
    for (const std::string& f : s.frames) co_await asio::async_write(stream, asio::buffer(f), asio::use_awaitable);
  } else {
    for (std::size_t i = 0; i < all.size(); i += piece ? piece : all.size()) {
      co_await asio::async_write(stream, asio::buffer(std::string_view(all).substr(i, piece ? piece : all.size())),
                                 asio::use_awaitable);
    }
  }
  const auto count = [&](int opcode) {
    return std::count_if(seen.from_client.begin(), seen.from_client.end(), [opcode](const auto& f) { return f.first == opcode; });
  };
  co_await read_until([&] { return count(0xa) >= 2 && (end != End::CloseFrame || count(0x8) >= 1); });
  boost::system::error_code ignored;
  stream.next_layer().shutdown(tcp::socket::shutdown_both, ignored);  // no close_notify: a cut
  stream.next_layer().close(ignored);
}

TEST(SsmWebSocketChannel, EveryFrameArrivesOnceInOrderWhereverTheReadsAndTheStopsFall) {
  ScriptedTls ends;
  if (!ends.available()) GTEST_SKIP() << "node or the fake endpoint is not available";
  // Two threads, so that the channel's strand and the session's run at the same time.
  Runtime rt{Runtime::Options{2, 2}};

  struct Case {
    std::size_t piece;       // the server's writes
    std::size_t stop_after;  // frames the session takes per call before it says stop
    End end;
    ChannelFrame::Kind last;
  };
  const Case cases[] = {
      {0, 1, End::CloseFrame, ChannelFrame::Kind::Closed},   {0, 1000, End::CloseFrame, ChannelFrame::Kind::Closed},
      {1, 2, End::CloseFrame, ChannelFrame::Kind::Closed},   {1, 1000, End::Cut, ChannelFrame::Kind::Closed},
      {7, 1, End::Cut, ChannelFrame::Kind::Closed},          {7, 3, End::BadFrame, ChannelFrame::Kind::Failed},
      {1000, 2, End::BadFrame, ChannelFrame::Kind::Failed},  {1000, 1000, End::Cut, ChannelFrame::Kind::Closed},
      {0, 3, End::BadFrame, ChannelFrame::Kind::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "piece " << c.piece << ", stop after " << c.stop_after << ", end "
                                      << static_cast<int>(c.end));
    const Script s = script(c.end);
    Seen seen;
    std::vector<std::string> got;
    std::optional<ChannelFrame::Kind> last;
    bool early = true;  // a read given up before anything was sent
    int controls = 0;
    std::size_t empty_calls = 0;
    testing::run_task(rt, asio::co_spawn(asio::make_strand(rt.executor()), [&]() -> Task<void> {
      auto ex = co_await asio::this_coro::executor;
      ServerEnd listener(rt);
      Once served(ex);
      asio::co_spawn(listener.strand, serve(listener.acceptor, ends.server, s, c.piece, c.end, seen),
                     [&](std::exception_ptr) { served.set(); });
      WebSocketTarget target{"localhost", listener.port, "localhost:" + listener.port, "/", {}};
      auto ws = co_await connect_websocket(target, ends.client, 5s, 1 << 20);
      if (ws) {
        ws->on_control_frame([&] { ++controls; });
        early = (co_await with_timeout(ws->read(), 1ms)).has_value();
        co_await ws->write_binary("go");
        std::size_t taken = 0;
        const FrameSink take = [&](ChannelFrame::Kind kind, std::string_view bytes) {
          if (kind == ChannelFrame::Kind::Binary || kind == ChannelFrame::Kind::Text) {
            got.push_back((kind == ChannelFrame::Kind::Binary ? "b:" : "t:") + std::string(bytes));
            return ++taken < c.stop_after;
          }
          last = kind;
          ++taken;
          return false;
        };
        while (!last) {
          taken = 0;
          co_await ws->read_some(take);
          if (taken == 0) ++empty_calls;
        }
      }
      // The channel stays until the server has its answers (the pongs go out after the end).
      co_await served.wait();
      ws.reset();
    }, asio::use_awaitable));
    EXPECT_FALSE(early);
    EXPECT_TRUE(got == s.data) << got.size() << " frames of " << s.data.size();
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(controls, 3);  // two pings and the pong
    EXPECT_EQ(empty_calls, 0u);
    std::vector<std::pair<int, std::string>> expected{{0x2, "go"}, {0xa, "p1"}, {0xa, "p2"}};
    if (c.end == End::CloseFrame) expected.emplace_back(0x8, "");
    EXPECT_EQ(seen.from_client, expected);
  }
  rt.shutdown();
}

// Both ways busy at once, the reading and the writing on strands of their own: the server asks
// for a key update in the middle of its frames while ours are still arriving, and every frame of
// either side arrives whole and in order.
TEST(SsmWebSocketChannel, AKeyUpdateAskedForWhileBothWaysAreBusyKeepsEveryFrame) {
  ScriptedTls ends;
  if (!ends.available()) GTEST_SKIP() << "node or the fake endpoint is not available";
  Runtime rt{Runtime::Options{2, 2}};
  constexpr int kFrames = 256;
  const auto frame = [](char side, int i) { return std::string(16384, static_cast<char>(side + i % 23)) + std::to_string(i); };
  std::vector<std::pair<int, std::string>> from_client;
  std::vector<std::string> from_server;
  bool wrote_all = false;
  testing::run_task(rt, asio::co_spawn(asio::make_strand(rt.executor()), [&]() -> Task<void> {
    auto ex = co_await asio::this_coro::executor;
    ServerEnd listener(rt);
    Once served(ex);
    asio::co_spawn(listener.strand, [&]() -> Task<void> {
      asio::ssl::stream<tcp::socket> stream(co_await listener.acceptor.async_accept(asio::use_awaitable), ends.server);
      std::string in;
      co_await answer_upgrade(stream, in);
      Once written(listener.strand);
      asio::co_spawn(listener.strand, [&]() -> Task<void> {
        for (int i = 0; i < kFrames; ++i) {
          if (i == kFrames / 2) SSL_key_update(stream.native_handle(), SSL_KEY_UPDATE_REQUESTED);
          co_await asio::async_write(stream, asio::buffer(server_frame(0x82, frame('s', i))), asio::use_awaitable);
        }
      }, [&](std::exception_ptr) { written.set(); });
      char buf[65536];
      while (from_client.size() < kFrames) {
        if (!client_frames(in, from_client)) break;
        if (from_client.size() >= kFrames) break;
        boost::system::error_code ec;
        const std::size_t n = co_await stream.async_read_some(asio::buffer(buf), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) break;
        in.append(buf, n);
      }
      co_await written.wait();
      boost::system::error_code ignored;
      stream.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
    }, [&](std::exception_ptr) { served.set(); });
    WebSocketTarget target{"localhost", listener.port, "localhost:" + listener.port, "/", {}};
    auto ws = co_await connect_websocket(target, ends.client, 5s, 1 << 20);
    if (ws) {
      asio::co_spawn(ex, [&]() -> Task<void> {
        bool ok = true;
        for (int i = 0; i < kFrames && ok; ++i) ok = co_await ws->write_binary(frame('c', i));
        wrote_all = ok;
      }, [](std::exception_ptr) {});
      while (from_server.size() < kFrames) {
        const ChannelFrame f = co_await ws->read();
        if (f.kind != ChannelFrame::Kind::Binary) break;
        from_server.push_back(f.bytes);
      }
    }
    co_await served.wait();
    ws.reset();
  }, asio::use_awaitable));
  rt.shutdown();
  EXPECT_TRUE(wrote_all);
  ASSERT_EQ(from_server.size(), static_cast<std::size_t>(kFrames));
  ASSERT_EQ(from_client.size(), static_cast<std::size_t>(kFrames));
  for (int i = 0; i < kFrames; ++i) {
    EXPECT_TRUE(from_server[i] == frame('s', i)) << i;
    EXPECT_EQ(from_client[i].first, 0x2);
    EXPECT_TRUE(from_client[i].second == frame('c', i)) << i;
  }
}

// The sockets this process holds open.
std::size_t open_sockets() {
  std::size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(e.path(), ec).string().starts_with("socket:")) ++n;
  }
  return n;
}

// A server that upgrades and then stops reading: our writes fill the socket and the one under way
// waits. Cutting the channel ends that write with a failure, the server sees the connection end,
// and nothing of the connection stays open on our side (the sends go through a second descriptor).
TEST(SsmWebSocketChannel, AWriteToAPeerThatStoppedReadingEndsWhenTheChannelIsCut) {
  ScriptedTls ends;
  if (!ends.available()) GTEST_SKIP() << "node or the fake endpoint is not available";
  Runtime rt{Runtime::Options{2, 2}};
  const std::size_t before = open_sockets();
  bool blocked = false, failed_after_cut = false;
  std::atomic<bool> server_saw_end{false};
  testing::run_task(rt, asio::co_spawn(asio::make_strand(rt.executor()), [&]() -> Task<void> {
    auto ex = co_await asio::this_coro::executor;
    ServerEnd listener(rt);
    asio::steady_timer stop_reading(listener.strand, asio::steady_timer::time_point::max()), ended(ex, asio::steady_timer::time_point::max());
    asio::co_spawn(listener.strand, [&]() -> Task<void> {
      asio::ssl::stream<tcp::socket> stream(co_await listener.acceptor.async_accept(asio::use_awaitable), ends.server);
      std::string in;
      co_await answer_upgrade(stream, in);
      // Reads nothing more until the client has cut the connection; then finds its end.
      boost::system::error_code ec;
      co_await stop_reading.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      char buf[65536];
      for (;;) {
        co_await stream.next_layer().async_read_some(asio::buffer(buf), asio::redirect_error(asio::use_awaitable, ec));
        if (ec) break;
      }
      server_saw_end = true;
      asio::post(ex, [&] { ended.cancel(); });
    }, [](std::exception_ptr) {});
    WebSocketTarget target{"localhost", listener.port, "localhost:" + listener.port, "/", {}};
    auto ws = co_await connect_websocket(target, ends.client, 5s, 1 << 20);
    if (!ws) co_return;
    const std::string mib(1 << 20, 'x');
    // Writes until one has not gone after a second: the socket's buffers are full. (On a slow
    // machine an earlier write may be taken for it; the cut ends that one just the same.)
    std::optional<bool> went;
    asio::steady_timer done(ex);
    for (int i = 0; i < 256 && !blocked; ++i) {
      went.reset();
      asio::co_spawn(ex, [&]() -> Task<void> {
        const bool ok = co_await ws->write_binary(mib);
        went = ok;
        done.cancel();
      }, asio::detached);
      done.expires_after(1s);
      boost::system::error_code ignored;
      co_await done.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
      blocked = !went.has_value();
    }
    if (!blocked) co_return;
    ws->abort();
    done.expires_after(10s);  // a bound for a loaded machine, not a wait
    boost::system::error_code ignored;
    if (!went) co_await done.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
    failed_after_cut = went.has_value() && !*went;
    ws.reset();
    asio::post(listener.strand, [&] { stop_reading.cancel(); });
    ended.expires_after(10s);  // the same bound
    if (!server_saw_end) co_await ended.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }, asio::use_awaitable));
  EXPECT_TRUE(blocked) << "the writes never filled the socket";
  EXPECT_TRUE(failed_after_cut) << "the write under way did not end with a failure";
  EXPECT_TRUE(server_saw_end) << "the connection stayed open after the cut";
  rt.shutdown();
  EXPECT_EQ(open_sockets(), before);
}

}  // namespace
}  // namespace calderix::ssm::websocket_channel_itest
