// The batched TLS socket against Asio's own SSL stream as the server (the fake agent's
// certificate): large writes in both directions, whose records straddle our socket reads; a key
// update the server asks for in the middle, also while a long write of ours is still under way; the two ways a stream ends; the server's name sent
// and its certificate checked.
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <filesystem>

#include "ssm/tls_client_config.hpp"
#include "ssm/tls_socket.hpp"
#include "support/fake_aws.hpp"
#include "support/run_task.hpp"

namespace calderix::ssm {
namespace {

using tcp = asio::ip::tcp;
using boost::system::error_code;
namespace ssl = asio::ssl;

class SsmTlsSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fake_.available()) GTEST_SKIP() << "node or the fake endpoint is not available";
    ca_ = fake_.control("GET", "/ssm/agent")["caFile"].get<std::string>();
    ::setenv("SSL_CERT_FILE", ca_.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("SSL_CERT_FILE"); }

  // A server context with the fake agent's certificate, limited to one protocol version.
  std::shared_ptr<ssl::context> server_context(int version) const {
    auto ctx = std::make_shared<ssl::context>(ssl::context::tls_server);
    const auto dir = std::filesystem::path(ca_).parent_path();
    ctx->use_certificate_chain_file((dir / "server.pem").string());
    ctx->use_private_key_file((dir / "server.key").string(), ssl::context::pem);
    SSL_CTX_set_min_proto_version(ctx->native_handle(), version);
    SSL_CTX_set_max_proto_version(ctx->native_handle(), version);
    return ctx;
  }

  // Runs server(stream) on an accepted connection and client(socket) on a connected, handshaken
  // TlsSocket, both on one thread; whether the client's handshake succeeded.
  bool run(int version, std::function<Task<void>(ssl::stream<tcp::socket>&)> server,
           std::function<Task<void>(TlsSocket&)> client, const std::string& host = "localhost") {
    auto server_ctx = server_context(version);
    auto client_ctx = std::get<0>(build_tls_client_config());
    bool handshaken = false;
    testing::run_task([&]() -> Task<void> {
      auto ex = co_await asio::this_coro::executor;
      tcp::acceptor acceptor(ex, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
      asio::co_spawn(
          ex,
          [&]() -> Task<void> {
            ssl::stream<tcp::socket> stream(co_await acceptor.async_accept(asio::use_awaitable), *server_ctx);
            co_await stream.async_handshake(ssl::stream_base::server, asio::use_awaitable);
            co_await server(stream);
          },
          [](std::exception_ptr) {});
      tcp::socket socket(ex);
      co_await socket.async_connect(acceptor.local_endpoint(), asio::use_awaitable);
      TlsSocket tls(std::move(socket), client_ctx->native_handle());
      EXPECT_TRUE(tls.expect_host(host));
      handshaken = co_await tls.handshake();
      if (handshaken) co_await client(tls);
    }());
    return handshaken;
  }

  testing::FakeAws fake_;
  std::string ca_;
};

std::string pattern(std::size_t n, char seed) {
  std::string out(n, '\0');
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>(seed + i * 7 + i / 251);
  return out;
}

// Reads until out holds n bytes or the stream ends.
Task<error_code> read_exactly(TlsSocket& tls, std::string& out, std::size_t n) {
  while (out.size() < n) {
    const error_code ec = co_await tls.read(out);
    if (ec) co_return ec;
  }
  co_return error_code{};
}

TEST_F(SsmTlsSocket, LargeWritesBothWaysArriveWhole) {
  constexpr std::size_t kSize = 3 * TlsSocket::kWriteBatch + 12345;  // several batches and a part
  for (const int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
    SCOPED_TRACE(version);
    const std::string up = pattern(kSize, 'a'), down = pattern(kSize, 'z'), last = pattern(70000, 'k');
    std::string got_up, got_last, got_down;
    error_code down_ec, last_ec;
    EXPECT_TRUE(run(
        version,
        [&](ssl::stream<tcp::socket>& stream) -> Task<void> {
          got_up.resize(kSize);
          co_await asio::async_read(stream, asio::buffer(got_up), asio::use_awaitable);
          // The client must answer with a key update of its own before its next data.
          if (version == TLS1_3_VERSION) SSL_key_update(stream.native_handle(), SSL_KEY_UPDATE_REQUESTED);
          co_await asio::async_write(stream, asio::buffer(down), asio::use_awaitable);
          got_last.resize(last.size());
          co_await asio::async_read(stream, asio::buffer(got_last), asio::use_awaitable);
        },
        [&](TlsSocket& tls) -> Task<void> {
          // TLS 1.3's records are ours (reads and writes apart); TLS 1.2's stay with OpenSSL.
          EXPECT_EQ(tls.directions_apart(), version == TLS1_3_VERSION);
          EXPECT_FALSE(co_await tls.write(up));
          down_ec = co_await read_exactly(tls, got_down, kSize);
          last_ec = co_await tls.write(last);
          std::string end;
          co_await tls.read(end);  // until the server is done
        }));
    EXPECT_FALSE(down_ec);
    EXPECT_FALSE(last_ec);
    EXPECT_TRUE(got_up == up) << got_up.size();
    EXPECT_TRUE(got_down == down) << got_down.size();
    EXPECT_TRUE(got_last == last);
  }
}

TEST_F(SsmTlsSocket, AKeyUpdateReadDuringALongWriteLeavesInOrder) {
  // The server asks for a key update at once, while the client has only begun a write far larger
  // than the sockets hold: the answer goes out in the middle of that write, ahead of the
  // records under the new keys, and every byte still arrives in order.
  constexpr std::size_t kSize = 32 * 1024 * 1024 + 777;
  const std::string up = pattern(kSize, 'u');
  std::string got_up, got_hello, got_done;
  bool write_ok = false;
  error_code hello_ec, done_ec;
  EXPECT_TRUE(run(
      TLS1_3_VERSION,
      [&](ssl::stream<tcp::socket>& stream) -> Task<void> {
        SSL_key_update(stream.native_handle(), SSL_KEY_UPDATE_REQUESTED);
        co_await asio::async_write(stream, asio::buffer(std::string_view("hello")), asio::use_awaitable);
        got_up.resize(kSize);
        co_await asio::async_read(stream, asio::buffer(got_up), asio::use_awaitable);
        co_await asio::async_write(stream, asio::buffer(std::string_view("done")), asio::use_awaitable);
      },
      [&](TlsSocket& tls) -> Task<void> {
        auto ex = co_await asio::this_coro::executor;
        asio::steady_timer written(ex, asio::steady_timer::time_point::max());
        asio::co_spawn(
            ex,
            [&]() -> Task<void> {
              write_ok = !co_await tls.write(up);
              written.cancel();
            },
            [](std::exception_ptr) {});
        hello_ec = co_await read_exactly(tls, got_hello, 5);
        done_ec = co_await read_exactly(tls, got_done, 4);
        if (!write_ok) {
          error_code ignored;
          co_await written.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        }
      }));
  EXPECT_FALSE(hello_ec);
  EXPECT_FALSE(done_ec);
  EXPECT_TRUE(write_ok);
  EXPECT_EQ(got_hello, "hello");
  EXPECT_EQ(got_done, "done");
  EXPECT_TRUE(got_up == up) << got_up.size();
}

TEST_F(SsmTlsSocket, TheEndOfTheStreamSaysWhetherThePeerClosedCleanly) {
  struct Case {
    const char* name;
    bool close_notify;
    error_code expected;
  };
  const Case cases[] = {
      {"close_notify", true, asio::error::eof},
      {"connection cut", false, ssl::error::stream_truncated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got;
    error_code first, end;
    EXPECT_TRUE(run(
        TLS1_3_VERSION,
        [&](ssl::stream<tcp::socket>& stream) -> Task<void> {
          co_await asio::async_write(stream, asio::buffer(std::string_view("bye")), asio::use_awaitable);
          error_code ignored;
          if (c.close_notify) {
            // Sends close_notify, then waits for the client's, which never comes: the client
            // closes its socket instead.
            co_await stream.async_shutdown(asio::redirect_error(asio::use_awaitable, ignored));
          } else {
            stream.lowest_layer().close(ignored);
          }
        },
        [&](TlsSocket& tls) -> Task<void> {
          first = co_await read_exactly(tls, got, 3);
          end = co_await tls.read(got);
          tls.socket().close();
        }));
    EXPECT_FALSE(first);
    EXPECT_EQ(got, "bye");
    EXPECT_EQ(end, c.expected) << end.message();
  }
}

TEST_F(SsmTlsSocket, TheServerNameIsSentAndChecked) {
  // The fake agent's certificate names localhost and 127.0.0.1.
  struct Case {
    const char* host;
    bool trusted;  // the test CA in SSL_CERT_FILE, else only the system's roots
    int version;
    bool accepted;
    const char* name_sent;
  };
  const Case cases[] = {
      {"localhost", true, TLS1_2_VERSION, true, "localhost"},
      {"localhost", true, TLS1_3_VERSION, true, "localhost"},
      {"127.0.0.1", true, TLS1_3_VERSION, true, ""},  // an address is checked, not sent
      {"other.example", true, TLS1_3_VERSION, false, ""},
      {"127.0.0.2", true, TLS1_2_VERSION, false, ""},
      {"localhost", false, TLS1_3_VERSION, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + (c.trusted ? "" : " untrusted") + " " + std::to_string(c.version));
    if (!c.trusted) ::setenv("SSL_CERT_FILE", "/dev/null", 1);
    std::string sent = "(no handshake)";
    const bool accepted = run(
        c.version,
        [&](ssl::stream<tcp::socket>& stream) -> Task<void> {
          const char* name = SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name);
          sent = name ? name : "";
          co_return;
        },
        [](TlsSocket&) -> Task<void> { co_return; }, c.host);
    ::setenv("SSL_CERT_FILE", ca_.c_str(), 1);
    EXPECT_EQ(accepted, c.accepted);
    EXPECT_EQ(sent, c.accepted ? c.name_sent : "(no handshake)");
  }
}

}  // namespace
}  // namespace calderix::ssm
