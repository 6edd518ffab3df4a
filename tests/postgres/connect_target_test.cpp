// The checks of a connect request, in the order the sentences come.
#include <gtest/gtest.h>

#include "postgres/connect_target.hpp"
#include "postgres/connect.hpp"

namespace calderix::postgres {
namespace {

// The baseline request, which passes the checks when no tunnel is used. A case changes one field
// of it, so a sentence that comes back can be put down to that field. tunnel_id stays unset here.
ConnectRequest valid() {
  ConnectRequest r;
  r.target_key = "cluster:orders";
  r.profile = "dev";
  r.region = "eu-west-1";
  r.host = "orders.cluster-abc.eu-west-1.rds.amazonaws.com";
  r.port = 5432;
  r.local_port = 15432;
  r.database = "orders";
  r.user = "app_reader";
  return r;
}

TEST(ConnectTarget, SentencesInOrder) {
  struct Case {
    const char* name;
    // A lambda without captures converts to a plain function pointer, so a case can't use
    // variables of the test.
    void (*change)(ConnectRequest&);
    // Handed to validate_connect_target as its own argument; it isn't read from tunnel_id. With it
    // set, local port 0 is accepted, while the same request without it is refused.
    bool tunnel;
    const char* sentence;  // "" for none
  };
  // Limits come as pairs: a profile of 128 bytes passes and one of 129 fails. The NUL case gives
  // its length, 3, because a string built from the bare literal would stop at "a" and be valid. An
  // inner space is allowed in a database name but not in a user name. The last two users hold
  // characters outside ASCII, which a test for ASCII spaces and controls would miss.
  const Case cases[] = {
      {"valid", [](ConnectRequest&) {}, false, ""},
      {"profile of 129 bytes", [](ConnectRequest& r) { r.profile = std::string(129, 'p'); }, false, "Invalid AWS profile"},
      {"profile of 128 bytes", [](ConnectRequest& r) { r.profile = std::string(128, 'p'); }, false, ""},
      {"region starting with -", [](ConnectRequest& r) { r.region = "-eu"; }, false, "Invalid AWS region"},
      {"host with a port", [](ConnectRequest& r) { r.host = "db.example:5432"; }, false, "Invalid RDS host"},
      {"host with a slash", [](ConnectRequest& r) { r.host = "db/x"; }, false, "Invalid RDS host"},
      {"blank host", [](ConnectRequest& r) { r.host = " \t"; }, false, "Invalid RDS host"},
      {"port 0", [](ConnectRequest& r) { r.port = 0; }, false, "RDS port must be between 1 and 65535"},
      {"local port 0", [](ConnectRequest& r) { r.local_port = 0; }, false, "RDS local port must be between 1 and 65535"},
      {"local port 0 with a tunnel", [](ConnectRequest& r) { r.local_port = 0; }, true, ""},
      {"database with an inner space", [](ConnectRequest& r) { r.database = "my db"; }, false, ""},
      {"database with a NUL", [](ConnectRequest& r) { r.database = std::string("a\0b", 3); }, false, "Invalid database"},
      {"user with an inner space", [](ConnectRequest& r) { r.user = "app user"; }, false, "Invalid database user"},
      {"user with a no-break space", [](ConnectRequest& r) { r.user = "app\u00a0user"; }, false, "Invalid database user"},
      {"user with a C1 control", [](ConnectRequest& r) { r.user = "app\u0085"; }, false, "Invalid database user"},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, so that one change can't carry over into the next.
    auto r = valid();
    c.change(r);
    auto sentence = validate_connect_target(r, c.tunnel);
    EXPECT_EQ(sentence.value_or(""), c.sentence) << c.name;
  }
}

TEST(ConnectTarget, TargetKeysAndTunnelChoice) {
  // A returned value means the key is refused, so EXPECT_FALSE is the accepted case: 512 bytes
  // pass and 513 don't. Blank keys and keys with a line break are refused as well.
  EXPECT_FALSE(validate_target_key(std::string(512, 'k')));
  EXPECT_TRUE(validate_target_key(std::string(513, 'k')));
  EXPECT_TRUE(validate_target_key("  "));
  EXPECT_TRUE(validate_target_key("a\nb"));
  auto r = valid();
  EXPECT_FALSE(uses_tunnel(r));
  // An id that is set but empty still means no tunnel, so testing whether the optional holds a
  // value wouldn't be enough.
  r.tunnel_id = "";
  EXPECT_FALSE(uses_tunnel(r));
  r.tunnel_id = "t-1";
  EXPECT_TRUE(uses_tunnel(r));
}

TEST(ConnectTarget, ConnectErrorSentences) {
  auto r = valid();
  // Builds a server answer in which just the SQLSTATE and the message vary.
  auto server = [](const char* state, const char* message) { return WireError(ServerError{"FATAL", state, message}); };
  // The IAM refusal names the route the connection took: a tunnel, or the user's own local port.
  auto tunnelled = r;
  // Set on the copy, so r keeps the local port route for the checks below.
  tunnelled.tunnel_id = "t-1";
  EXPECT_EQ(connect_error_text(server("28P01", "password authentication failed"), tunnelled),
            "The database rejected IAM login for 'app_reader'. Check that the user has the rds_iam role and that the "
            "tunnel forwards to orders.cluster-abc.eu-west-1.rds.amazonaws.com.");
  r.local_port = 15432;
  EXPECT_EQ(connect_error_text(server("28P01", "password authentication failed"), r),
            "The database rejected IAM login for 'app_reader'. Check that the user has the rds_iam role and that "
            "local port 15432 leads to orders.cluster-abc.eu-west-1.rds.amazonaws.com.");
  // Both login states give the same sentence although their messages differ, so the server's own
  // text isn't quoted for them.
  EXPECT_EQ(connect_error_text(server("28000", "no entry"), r), connect_error_text(server("28P01", "x"), r));
  EXPECT_EQ(connect_error_text(server("3D000", "no db"), r), "Database 'orders' does not exist.");
  // A state without a sentence of its own falls back to a general one that ends with the server's
  // message.
  EXPECT_EQ(connect_error_text(server("53300", "too many clients"), r),
            "The database refused the connection: too many clients");
}

// A failure below the server's answers names the way the connection took: a Calderix tunnel,
// or the local port the user forwarded with a tool of their own.
TEST(ConnectTarget, WireFailuresNameTheRoute) {
  const WireError refused(WireError::Kind::TlsRefused, "the server does not accept TLS connections");
  const WireError handshake(WireError::Kind::Tls, "TLS handshake failed: certificate verify failed");
  struct Case {
    // A null pointer leaves tunnel_id unset, while "" sets it to an empty string. Both must name
    // the local port.
    const char* tunnel_id;  // none: a local port
    const WireError* error;
    const char* sentence;
  };
  const Case cases[] = {
      {"t-1", &refused, "Could not connect through the tunnel: the server does not accept TLS connections"},
      {"t-1", &handshake, "Could not connect through the tunnel: TLS handshake failed: certificate verify failed"},
      {nullptr, &refused, "Could not connect through local port 15432: the server does not accept TLS connections"},
      {nullptr, &handshake,
       "Could not connect through local port 15432: TLS handshake failed: certificate verify failed"},
      {"", &refused, "Could not connect through local port 15432: the server does not accept TLS connections"},
  };
  for (const auto& c : cases) {
    auto r = valid();
    // This tests the pointer and not the text, so "" is assigned. Assigning a null pointer to a
    // string would be undefined behaviour.
    if (c.tunnel_id) r.tunnel_id = c.tunnel_id;
    EXPECT_EQ(connect_error_text(*c.error, r), c.sentence) << (c.tunnel_id ? c.tunnel_id : "local port");
  }
}

}  // namespace
}  // namespace calderix::postgres
