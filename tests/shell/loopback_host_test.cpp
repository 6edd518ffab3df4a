/*
 * Runs a real loopback server in front of a headless shell and talks to it as the page, or as a
 * stray local client, would: over plain TCP, HTTP and WebSocket connections. The server's loop
 * runs on a second thread, while the test thread makes blocking calls on sockets of a separate
 * client context. Both set-ups attach the shell, start the host to learn its port and only then
 * start the thread; on the way out they stop the host and join the thread before the members go.
 * The run's token is taken from the host's URL, and a client must show it to get the bridge.
 */
#include "shell/headless/loopback_host.hpp"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <poll.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <thread>

#include "shell/headless/headless_shell.hpp"

namespace calderix {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = boost::asio::ip::tcp;

// A headless shell serving on a free port, its loop on a thread of its own.
class LoopbackHostTest : public ::testing::Test {
 protected:
  // The port is stored before the thread exists, so test bodies can read it without a lock.
  LoopbackHostTest() : shell(io), host(io, make_bridge_token()) {
    shell.attach(host);
    port = host.start();
    thread = std::thread([this] { io.run(); });
  }
  // The join has to end the destructor: the members are destroyed right after it, and the loop
  // must no longer be using them. A std::thread destroyed while still joinable would also end the
  // whole process.
  ~LoopbackHostTest() override {
    host.stop();
    guard.reset();
    io.stop();
    thread.join();
  }

  // The token is the rest of the URL after the marker, whose seven characters are skipped: a URL
  // ending in "#token=ab12" gives "ab12".
  std::string token() const { return host.url().substr(host.url().find("#token=") + 7); }

  // Opens the bridge socket; the handshake throws when the host refuses it.
  std::unique_ptr<websocket::stream<tcp::socket>> open(const std::string& token_text, const std::string& origin) {
    auto ws = std::make_unique<websocket::stream<tcp::socket>>(client_io);
    tcp::resolver resolver(client_io);
    boost::asio::connect(ws->next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
    // Must be set before the handshake, because it edits the upgrade request as that is built. An
    // empty origin leaves the header out altogether, which is how the missing-Origin case is made.
    ws->set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
      if (!origin.empty()) req.set(http::field::origin, origin);
    }));
    ws->handshake("127.0.0.1", "/bridge?token=" + token_text);
    return ws;
  }

  // Blocks until one whole message is in, so call it only when a message is due. It reads exactly
  // one message, which lets callers pair each read with the write before it.
  static Json read(websocket::stream<tcp::socket>& ws) {
    beast::flat_buffer buffer;
    ws.read(buffer);
    return Json::parse(beast::buffers_to_string(buffer.data()));
  }

  // Order matters here: the guard, the shell and the host are built from this context, so it is
  // declared first and destroyed after them.
  boost::asio::io_context io{1};
  // Keeps run() from returning while the host has nothing pending.
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{io.get_executor()};
  HeadlessShell shell;
  LoopbackHost host;
  std::uint16_t port = 0;
  std::thread thread;
  // Never run: blocking socket calls do not need a running loop, and the client stays off the
  // host's thread.
  boost::asio::io_context client_io;
};

// 64 hex digits stand for 32 bytes. A prefix does not match, and two empty strings do not match
// either although they are equal, so an unset token admits nobody.
TEST(BridgeToken, IsRandomHexAndComparedExactly) {
  const std::string a = make_bridge_token(), b = make_bridge_token();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_TRUE(token_matches(a, a));
  EXPECT_FALSE(token_matches(b, a));
  EXPECT_FALSE(token_matches(a.substr(0, 63), a));
  EXPECT_FALSE(token_matches("", ""));
}

// Each refused pair has just one wrong half, so a refusal can be put down to that half. The Origin
// must match to the letter: "localhost" is refused though it names the same machine. The last line
// shows that the refusals did not shut out the right pair.
TEST_F(LoopbackHostTest, RefusesAWrongTokenOrOrigin) {
  const std::string good_origin = host.origin();
  std::string wrong = token();
  // Swaps the first digit for another hex digit, so length and alphabet stay right: "7c…" becomes
  // "ac…", and "ac…" becomes "bc…".
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  const std::vector<std::pair<std::string, std::string>> refused = {
      {wrong, good_origin},
      {"", good_origin},
      {token() + "0", good_origin},
      {token(), ""},
      {token(), "http://localhost:" + std::to_string(port)},
      {token(), "http://127.0.0.1:" + std::to_string(port + 1)},
      {token(), "null"},
  };
  for (const auto& [t, origin] : refused) {
    SCOPED_TRACE("token " + t.substr(0, 4) + " origin " + origin);
    EXPECT_THROW(open(t, origin), boost::system::system_error);
  }
  EXPECT_NO_THROW(open(token(), good_origin));
}

TEST_F(LoopbackHostTest, AnswersCallsAndDeliversEventsOverTheSocket) {
  auto ws = open(token(), host.origin());
  ws->text(true);
  ws->write(boost::asio::buffer(std::string(R"({"kind":"call","id":7,"cmd":"plugin:app|version","args":{}})")));
  const Json reply = read(*ws);
  EXPECT_EQ(reply["kind"], "reply");
  EXPECT_EQ(reply["id"], 7);
  EXPECT_EQ(reply["ok"], true);

  // The handler number chosen here comes back as "callback" in the delivery below.
  ws->write(boost::asio::buffer(std::string(
      R"({"kind":"call","id":8,"cmd":"plugin:event|listen","args":{"event":"app-link","target":{"kind":"Any"},"handler":3}})")));
  const Json listened = read(*ws);
  // Stops here if listening failed, since the read after the emit would then wait for a delivery
  // that is not coming.
  ASSERT_EQ(listened["ok"], true);
  shell.emit("app-link", nullptr);
  const Json delivered = read(*ws);
  EXPECT_EQ(delivered["kind"], "deliver");
  ASSERT_EQ(delivered["items"].size(), 1u);
  EXPECT_EQ(delivered["items"][0]["callback"], 3);
  EXPECT_EQ(delivered["items"][0]["payload"]["event"], "app-link");

  // A command that cannot be carried out still gets a reply, with ok false, and not silence.
  ws->write(boost::asio::buffer(std::string(R"({"kind":"call","id":9,"cmd":"list_everything","args":{}})")));
  EXPECT_EQ(read(*ws)["ok"], false);
}

// A frame that is not a call is answered when its id can be read, so the page's promise ends;
// one whose id cannot be read closes the connection, since no answer could reach its call.
TEST_F(LoopbackHostTest, AFrameThatIsNotACallGetsAnAnswerOrClosesTheConnection) {
  struct Case {
    std::string frame;
    std::optional<std::int64_t> answered_id;  // none: the connection closes
  };
  const std::string deep = std::string(200, '[') + std::string(200, ']');
  // The two long ids sit on either side of 2^53 = 9007199254740992. One below it is still exact as
  // a double; one above it would round to 9007199254740992, so an answer could end up naming
  // another call.
  const std::vector<Case> cases = {
      {R"({"kind":"call","id":11,"args":{}})", 11},                          // no cmd
      {R"({"kind":"call","id":12,"cmd":7})", 12},                            // cmd not text
      {R"({"kind":"nonsense","id":13,"cmd":"plugin:app|version"})", 13},     // not a call
      {R"({"kind":"call","id":9007199254740991,"cmd":5})", 9007199254740991},  // the largest safe id
      {R"({"kind":"call","id":9007199254740993,"cmd":"plugin:app|version"})", std::nullopt},  // past 2^53
      {R"({"kind":"call","id":1.5,"cmd":"plugin:app|version"})", std::nullopt},
      {R"({"kind":"call","cmd":"plugin:app|version"})", std::nullopt},
      {R"({"kind":"call","id":14,"cmd":"x","args":)" + deep + "}", std::nullopt},  // nests past the bound
      {"not json", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame.substr(0, 80));
    // A connection of its own for each case, because some frames end theirs.
    auto ws = open(token(), host.origin());
    ws->text(true);
    ws->write(boost::asio::buffer(c.frame));
    if (c.answered_id) {
      const Json reply = read(*ws);
      EXPECT_EQ(reply["kind"], "reply");
      EXPECT_EQ(reply["id"], *c.answered_id);
      EXPECT_EQ(reply["ok"], false);
      EXPECT_EQ(reply["value"], "The call is not a valid message.");
      // The connection goes on.
      ws->write(boost::asio::buffer(std::string(R"({"kind":"call","id":99,"cmd":"plugin:app|version","args":{}})")));
      EXPECT_EQ(read(*ws)["ok"], true);
    } else {
      beast::flat_buffer buffer;
      beast::error_code ec;
      ws->read(buffer, ec);
      // This error means the host sent a proper close frame; a connection that was just dropped
      // would give a different one.
      EXPECT_EQ(ec, websocket::error::closed);
    }
  }
}

// A host on a loop of its own with the given limits, and plain client sockets to it.
struct LimitedHost {
  // The limits go in before start(), so they already hold for the first connection.
  explicit LimitedHost(LoopbackHost::Limits limits) : shell(io), host(io, make_bridge_token()) {
    shell.attach(host);
    host.set_limits(limits);
    port = host.start();
    thread = std::thread([this] { io.run(); });
  }
  ~LimitedHost() {
    host.stop();
    guard.reset();
    io.stop();
    thread.join();
  }
  // Returns once the system has completed the connection, which may be before the host's loop has
  // accepted it.
  std::unique_ptr<tcp::socket> connect() {
    auto s = std::make_unique<tcp::socket>(client_io);
    s->connect({boost::asio::ip::make_address("127.0.0.1"), port});
    return s;
  }
  // "closed" when the host ended the connection within the limit, "open" when it did not.
  static std::string state_within(tcp::socket& s, std::chrono::milliseconds limit) {
    // The socket turns readable both when bytes arrive and when the peer closes, so the recv below
    // has to tell the two apart. A limit of 0 takes a look without waiting.
    pollfd p{s.native_handle(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return "open";
    char c;
    const ssize_t n = ::recv(s.native_handle(), &c, 1, MSG_DONTWAIT);
    // Zero bytes is an orderly close and ECONNRESET an abrupt one; both count as closed. Anything
    // else is reported as "sent bytes", which matches neither expected answer and so fails the
    // check.
    return n == 0 || (n < 0 && errno == ECONNRESET) ? "closed" : "sent bytes";
  }
  std::string token() const { return host.url().substr(host.url().find("#token=") + 7); }
  // The page's bridge connection; the handshake throws when the host refuses it.
  std::unique_ptr<websocket::stream<tcp::socket>> open_bridge() {
    auto ws = std::make_unique<websocket::stream<tcp::socket>>(client_io);
    ws->next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), port});
    ws->set_option(websocket::stream_base::decorator(
        [origin = host.origin()](websocket::request_type& req) { req.set(http::field::origin, origin); }));
    ws->handshake("127.0.0.1", "/bridge?token=" + token());
    return ws;
  }
  // Uses a new connection each time, so it also takes a place among the waiting ones.
  bool serves_a_page() {
    auto s = connect();
    http::request<http::string_body> get{http::verb::get, "/", 11};
    get.set(http::field::host, "127.0.0.1");
    http::write(*s, get);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(*s, buffer, res);
    return res.result() == http::status::ok;
  }

  boost::asio::io_context io{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{io.get_executor()};
  HeadlessShell shell;
  LoopbackHost host;
  std::uint16_t port = 0;
  std::thread thread;
  boost::asio::io_context client_io;
};

// Connections that send nothing never crowd out the page: past the bound of waiting connections
// a new one closes the one that has waited longest, so the newest (the page's) is served.
TEST(LoopbackHostLimits, PastTheBoundTheLongestWaitingConnectionIsClosed) {
  // The request deadline and the life bound are ten minutes, out of this test's reach, so the
  // closing seen here comes from the bound of 4.
  LimitedHost h({std::chrono::minutes(10), 4, std::chrono::milliseconds(100), std::chrono::minutes(10)});
  std::vector<std::unique_ptr<tcp::socket>> idle;
  for (int i = 0; i < 4; ++i) idle.push_back(h.connect());
  auto fifth = h.connect();
  // This wait comes first: once the oldest is seen closed, the host has dealt with the fifth
  // connection, and the others can be checked without waiting.
  EXPECT_EQ(LimitedHost::state_within(*idle[0], std::chrono::seconds(30)), "closed");
  for (std::size_t i = 1; i < idle.size(); ++i) EXPECT_EQ(LimitedHost::state_within(*idle[i], std::chrono::milliseconds(0)), "open");
  EXPECT_EQ(LimitedHost::state_within(*fifth, std::chrono::milliseconds(0)), "open");
  // Stays last, because it opens a sixth connection, which may push out another idle one.
  EXPECT_TRUE(h.serves_a_page());
}

// However many local connections sit idle, the page loads and its bridge connects and is
// answered; the idle ones end at their bound.
TEST(LoopbackHostLimits, ThePageGetsInPastACrowdOfIdleConnections) {
  // 64 fills the bound exactly, so the page's connection is the first one past it; 1000 goes far
  // beyond.
  for (std::size_t crowd : {64, 1000}) {
    SCOPED_TRACE(std::to_string(crowd) + " idle connections");
    LimitedHost h({std::chrono::minutes(10), 64, std::chrono::milliseconds(100), std::chrono::minutes(10)});
    std::vector<std::unique_ptr<tcp::socket>> idle;
    for (std::size_t i = 0; i < crowd; ++i) idle.push_back(h.connect());
    EXPECT_TRUE(h.serves_a_page());
    auto ws = h.open_bridge();
    ws->text(true);
    ws->write(boost::asio::buffer(std::string(R"({"kind":"call","id":1,"cmd":"plugin:app|version","args":{}})")));
    beast::flat_buffer buffer;
    ws->read(buffer);
    EXPECT_EQ(Json::parse(beast::buffers_to_string(buffer.data()))["ok"], true);
    std::size_t open = 0;
    for (auto& s : idle) open += LimitedHost::state_within(*s, std::chrono::milliseconds(0)) == "open";
    // With 64 idle connections this cannot fail; of the 1000, at least 936 must have been closed
    // by now.
    EXPECT_LE(open, 64u);
  }
}

// A waiting connection ends at its life bound even while it keeps making requests (a
// keep-alive request every little while does not restart it); one that showed the run's
// token is the page's and stays.
TEST(LoopbackHostLimits, AWaitingConnectionEndsAtItsLifeWhateverItsRequests) {
  // Only the life bound is short, at 300 ms. The ten-minute request deadline cannot be what ends
  // the connection.
  LimitedHost h({std::chrono::minutes(10), 64, std::chrono::milliseconds(100), std::chrono::milliseconds(300)});
  auto waiting = h.connect();
  auto with_token = h.connect();
  // False when either half fails. Writing to a connection the host has just closed can still
  // succeed locally, and then the read is what shows the end.
  const auto get = [&](tcp::socket& s, const std::string& target) {
    http::request<http::string_body> req{http::verb::get, target, 11};
    req.set(http::field::host, "127.0.0.1");
    beast::error_code ec;
    http::write(s, req, ec);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    if (!ec) http::read(s, buffer, res, ec);
    return !ec;
  };
  ASSERT_TRUE(get(*with_token, "/?token=" + h.token()));
  // The 30 seconds are only a ceiling for a slow machine; the loop stops at the first request that
  // fails.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < until) ended = !get(*waiting, "/");
  EXPECT_TRUE(ended);
  EXPECT_EQ(LimitedHost::state_within(*with_token, std::chrono::milliseconds(0)), "open");
  // This request carries no token, so having shown it once is enough for the connection.
  EXPECT_TRUE(get(*with_token, "/"));
}

// An idle connection, or a request that never finishes its headers, is closed at the deadline.
TEST(LoopbackHostLimits, ARequestNotInByTheDeadlineClosesItsConnection) {
  LimitedHost h({std::chrono::milliseconds(200), 64, std::chrono::milliseconds(100), std::chrono::minutes(10)});
  auto idle = h.connect();
  auto partial = h.connect();
  // Breaks off inside a header, without the blank line that ends the headers, so having sent some
  // bytes does not meet the deadline.
  const std::string half = "GET / HTTP/1.1\r\nHost: 127";
  boost::asio::write(*partial, boost::asio::buffer(half));
  EXPECT_EQ(LimitedHost::state_within(*idle, std::chrono::seconds(30)), "closed");
  EXPECT_EQ(LimitedHost::state_within(*partial, std::chrono::seconds(30)), "closed");
  EXPECT_TRUE(h.serves_a_page());
}

TEST_F(LoopbackHostTest, APagesWorkEndsWhenItsConnectionIsReplacedOrCloses) {
  PageWork& work = shell.page_work();
  // Polls until the host's loop has seen the change (5 s at most).
  const auto settles = [](const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    return done();
  };
  auto first = open(token(), host.origin());
  // The client's handshake can return before the host's loop has recorded the page, hence the
  // polling. The first connection is page 1.
  ASSERT_TRUE(settles([&] { return work.current(kMainWindow) == 1; }));
  // Atomic, so that a count raised on the host's thread can be read while the test polls.
  std::atomic<int> first_stopped{0}, second_stopped{0};
  work.own(kMainWindow, 1, [&] { ++first_stopped; });

  auto second = open(token(), host.origin());  // a reloaded page takes over
  ASSERT_TRUE(settles([&] { return first_stopped == 1; }));
  // Read only after the first page's work has stopped, so that the new work is filed under the
  // page that took over and not under the one that left.
  const std::uint64_t page = work.current(kMainWindow);
  work.own(kMainWindow, page, [&] { ++second_stopped; });
  EXPECT_EQ(second_stopped, 0);

  second->close(websocket::close_code::normal);
  ASSERT_TRUE(settles([&] { return second_stopped == 1; }));
  // Still 1: closing the second page did not stop the first page's work again.
  EXPECT_EQ(first_stopped, 1);
  EXPECT_EQ(work.size(), 0u);
}

TEST_F(LoopbackHostTest, ServesThePagesWithThePolicy) {
  tcp::socket socket(client_io);
  tcp::resolver resolver(client_io);
  boost::asio::connect(socket, resolver.resolve("127.0.0.1", std::to_string(port)));
  http::request<http::empty_body> req{http::verb::get, "/", 11};
  req.set(http::field::host, "127.0.0.1");
  http::write(socket, req);
  beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(socket, buffer, res);
  EXPECT_EQ(res.result(), http::status::ok);
  EXPECT_EQ(res[http::field::content_type], "text/html; charset=utf-8");
  const std::string csp(res["Content-Security-Policy"]);
  const std::string self = "127.0.0.1:" + std::to_string(port);
  EXPECT_NE(csp.find("connect-src ipc: http://ipc.localhost ws://" + self + " http://" + self + "/call;"),
            std::string::npos);
  EXPECT_NE(res.body().find("id=\"root\""), std::string::npos);

  http::request<http::empty_body> missing{http::verb::get, "/nothing-here.js", 11};
  missing.set(http::field::host, "127.0.0.1");
  http::write(socket, missing);
  http::response<http::string_body> not_found;
  // Uses the same socket and buffer as the first response: the buffer may already hold bytes read
  // past it, and the 404 arrives without a new connection.
  http::read(socket, buffer, not_found);
  EXPECT_EQ(not_found.result(), http::status::not_found);
}

// A call with bytes beside it, POSTed as the page sends a file's part: answered only with the
// run's token from this server's Origin, in the answer's body, on a connection that stays open.
TEST_F(LoopbackHostTest, AnswersCallsWithBytesPostedWithTheTokenFromThePage) {
  const std::string head = R"({"kind":"call","id":11,"cmd":"plugin:app|version","args":{}})";
  std::string frame;
  // The frame starts with the length of the JSON head in four bytes, highest first, then comes the
  // head, then the raw bytes. This head has 60 characters, so the prefix is 00 00 00 3C.
  for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<char>((head.size() >> shift) & 0xFF));
  frame += head;
  frame += std::string(1 << 20, 'x');  // past the bound of any other request's body
  std::string wrong = token();
  wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
  struct Case {
    const char* what;
    std::string target;
    std::string origin;
    bool answered;
  };
  const Case cases[] = {
      {"the token from the page", "/call?token=" + token(), host.origin(), true},
      {"a wrong token", "/call?token=" + wrong, host.origin(), false},
      {"no Origin", "/call?token=" + token(), "", false},
      {"another Origin", "/call?token=" + token(), "http://localhost:" + std::to_string(port), false},
      {"another path", "/bridge?token=" + token(), host.origin(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tcp::socket socket(client_io);
    tcp::resolver resolver(client_io);
    boost::asio::connect(socket, resolver.resolve("127.0.0.1", std::to_string(port)));
    // The second round on the same socket proves that an answered call leaves the connection open.
    for (int round = 0; round < (c.answered ? 2 : 1); ++round) {
      http::request<http::string_body> req{http::verb::post, c.target, 11};
      req.set(http::field::host, "127.0.0.1");
      if (!c.origin.empty()) req.set(http::field::origin, c.origin);
      req.body() = frame;
      req.prepare_payload();
      boost::system::error_code ec;
      // The write's error is not checked, as a host that refuses may close before taking the whole
      // megabyte. The read below sets ec anew and decides.
      http::write(socket, req, ec);
      beast::flat_buffer buffer;
      http::response<http::string_body> res;
      http::read(socket, buffer, res, ec);
      if (!c.answered) {
        // A refusal is a connection that ends with no HTTP response at all, not an error status.
        EXPECT_TRUE(ec) << "the request was answered: " << res.result_int();
        break;
      }
      ASSERT_FALSE(ec) << ec.message();
      EXPECT_EQ(res.result(), http::status::ok);
      const Json reply = Json::parse(res.body());
      EXPECT_EQ(reply["id"], 11);
      EXPECT_EQ(reply["ok"], true);
    }
  }
}

}  // namespace
}  // namespace calderix
