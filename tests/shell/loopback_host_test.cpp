#include "shell/headless/loopback_host.hpp"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <atomic>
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
  LoopbackHostTest() : shell(io), host(io, make_bridge_token()) {
    shell.attach(host);
    port = host.start();
    thread = std::thread([this] { io.run(); });
  }
  ~LoopbackHostTest() override {
    host.stop();
    guard.reset();
    io.stop();
    thread.join();
  }

  std::string token() const { return host.url().substr(host.url().find("#token=") + 7); }

  // Opens the bridge socket; the handshake throws when the host refuses it.
  std::unique_ptr<websocket::stream<tcp::socket>> open(const std::string& token_text, const std::string& origin) {
    auto ws = std::make_unique<websocket::stream<tcp::socket>>(client_io);
    tcp::resolver resolver(client_io);
    boost::asio::connect(ws->next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
    ws->set_option(websocket::stream_base::decorator([origin](websocket::request_type& req) {
      if (!origin.empty()) req.set(http::field::origin, origin);
    }));
    ws->handshake("127.0.0.1", "/bridge?token=" + token_text);
    return ws;
  }

  static Json read(websocket::stream<tcp::socket>& ws) {
    beast::flat_buffer buffer;
    ws.read(buffer);
    return Json::parse(beast::buffers_to_string(buffer.data()));
  }

  boost::asio::io_context io{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{io.get_executor()};
  HeadlessShell shell;
  LoopbackHost host;
  std::uint16_t port = 0;
  std::thread thread;
  boost::asio::io_context client_io;
};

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

TEST_F(LoopbackHostTest, RefusesAWrongTokenOrOrigin) {
  const std::string good_origin = host.origin();
  std::string wrong = token();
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

  ws->write(boost::asio::buffer(std::string(
      R"({"kind":"call","id":8,"cmd":"plugin:event|listen","args":{"event":"app-link","target":{"kind":"Any"},"handler":3}})")));
  const Json listened = read(*ws);
  ASSERT_EQ(listened["ok"], true);
  shell.emit("app-link", nullptr);
  const Json delivered = read(*ws);
  EXPECT_EQ(delivered["kind"], "deliver");
  ASSERT_EQ(delivered["items"].size(), 1u);
  EXPECT_EQ(delivered["items"][0]["callback"], 3);
  EXPECT_EQ(delivered["items"][0]["payload"]["event"], "app-link");

  ws->write(boost::asio::buffer(std::string(R"({"kind":"call","id":9,"cmd":"list_everything","args":{}})")));
  EXPECT_EQ(read(*ws)["ok"], false);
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
  ASSERT_TRUE(settles([&] { return work.current(kMainWindow) == 1; }));
  std::atomic<int> first_stopped{0}, second_stopped{0};
  work.own(kMainWindow, 1, [&] { ++first_stopped; });

  auto second = open(token(), host.origin());  // a reloaded page takes over
  ASSERT_TRUE(settles([&] { return first_stopped == 1; }));
  const std::uint64_t page = work.current(kMainWindow);
  work.own(kMainWindow, page, [&] { ++second_stopped; });
  EXPECT_EQ(second_stopped, 0);

  second->close(websocket::close_code::normal);
  ASSERT_TRUE(settles([&] { return second_stopped == 1; }));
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
  EXPECT_NE(csp.find("connect-src ipc: http://ipc.localhost ws://127.0.0.1:" + std::to_string(port) + ";"),
            std::string::npos);
  EXPECT_NE(res.body().find("id=\"root\""), std::string::npos);

  http::request<http::empty_body> missing{http::verb::get, "/nothing-here.js", 11};
  missing.set(http::field::host, "127.0.0.1");
  http::write(socket, missing);
  http::response<http::string_body> not_found;
  http::read(socket, buffer, not_found);
  EXPECT_EQ(not_found.result(), http::status::not_found);
}

}  // namespace
}  // namespace calderix
