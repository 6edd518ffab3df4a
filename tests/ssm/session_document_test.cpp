// The checks made before StartSession: the request's shape, reading session documents, and
// choosing the document's parameters for a destination.
#include "ssm/session_document.hpp"

#include <gtest/gtest.h>

namespace calderix::ssm {
namespace {

// Each row overwrites four fields of a valid request and names the one error expected. The row
// with both a malformed instance id and the host -db must report the instance, which fixes that
// check ahead of the host's.
TEST(SessionDocument, RequestChecksInOrder) {
  const ForwardRequest good{"p", "eu-west-1", "i-0123456789abcdef0", "AWS-StartPortForwardingSessionToRemoteHost",
                            "db.internal", 5432};
  struct Case {
    const char* instance;
    std::string host;
    std::string document;
    std::uint16_t port;
    // Null means the request must be accepted.
    const char* error;
  };
  const char* kInstance = "Choose an EC2 instance to tunnel through.";
  const char* kHost = "The tunnel destination must be a host name or IPv4 address.";
  const char* kDocument = "The session document name is not valid.";
  // The rows sit on the edges of each rule. An instance id passes with 8 or 17 hex digits after a
  // lower-case i- and fails with 7 or 18, or with a g among 17. A host passes at 253 characters
  // and fails at 254, when empty, with a leading dash or dot, with an underscore, or as IPv6. A
  // document name fails at 2 or 129 characters or with a space, while a full ARN passes.
  const Case cases[] = {
      {"i-0123456789abcdef0", good.host, good.document_name, 5432, nullptr},
      {"i-0123ABCD", good.host, good.document_name, 5432, nullptr},
      {"i-0123abc", good.host, good.document_name, 5432, kInstance},
      {"i-0123456789abcdef01", good.host, good.document_name, 5432, kInstance},
      {"I-0123456789", good.host, good.document_name, 5432, kInstance},
      {"i-0123456789abcdefg", good.host, good.document_name, 5432, kInstance},
      {"i-0123456789abcdefg", "-db", good.document_name, 5432, kInstance},
      {"i-0123ABCD", "-db", good.document_name, 5432, kHost},
      {"i-0123ABCD", ".db", good.document_name, 5432, kHost},
      {"i-0123ABCD", "db_1", good.document_name, 5432, kHost},
      {"i-0123ABCD", "fe80::1", good.document_name, 5432, kHost},
      {"i-0123ABCD", "", good.document_name, 5432, kHost},
      {"i-0123ABCD", std::string(254, 'a'), good.document_name, 5432, kHost},
      {"i-0123ABCD", std::string(253, 'a'), good.document_name, 5432, nullptr},
      {"i-0123ABCD", "db", "ab", 5432, kDocument},
      {"i-0123ABCD", "db", std::string(129, 'a'), 5432, kDocument},
      {"i-0123ABCD", "db", "My Document", 5432, kDocument},
      {"i-0123ABCD", "db", "arn:aws:ssm:eu-west-1:123456789012:document/Port_Fwd-1.0", 5432, nullptr},
      {"i-0123ABCD", "db", good.document_name, 0, "The tunnel destination needs a port."},
  };
  for (const auto& c : cases) {
    ForwardRequest r = good;
    r.instance_id = c.instance;
    r.host = c.host;
    r.document_name = c.document;
    r.port = c.port;
    const auto error = validate_forward_request(r);
    // Both sides fall back to the word ok, so no error and a null expectation compare equal, and a
    // null pointer is never turned into text.
    EXPECT_EQ(error.value_or("ok"), c.error ? c.error : "ok") << c.instance << " " << c.host << " " << c.document;
  }
  EXPECT_TRUE(is_instance_id("i-0123ABCD"));
  EXPECT_FALSE(is_instance_id("i-0123abc"));
}

// For text that must parse: std::get throws std::bad_variant_access if the parser returned its
// error sentence, so inputs expected to fail go to parse_session_document directly.
SessionDocument parsed(const std::string& text) { return std::get<SessionDocument>(parse_session_document(text)); }

TEST(SessionDocument, ReadsFixedHostPortAndParameters) {
  EXPECT_EQ(std::get<std::string>(parse_session_document("{")), "The session document is not valid JSON.");
  struct Case {
    std::string properties;
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
  };
  // A value counts as fixed only when it is usable text. Surrounding blanks and a leading plus are
  // accepted, so "  5432 " and "+5432" both give 5432, but the JSON number 5432, the placeholder
  // in double braces and 65536, one past the 16-bit range, leave the field unset. An unusable port
  // does not discard the host beside it, and properties that are not an object still parse.
  const Case cases[] = {
      {R"({"host":"{{ host }}","portNumber":"{{ portNumber }}"})", std::nullopt, std::nullopt},
      {R"({"portNumber":"5432"})", std::nullopt, 5432},
      {R"({"portNumber":"  5432 "})", std::nullopt, 5432},
      {R"({"portNumber":"+5432"})", std::nullopt, 5432},
      {R"({"portNumber":5432})", std::nullopt, std::nullopt},
      {R"({"portNumber":"65536"})", std::nullopt, std::nullopt},
      {R"({"portNumber":"+"})", std::nullopt, std::nullopt},
      {R"({"host":" db.example ","portNumber":"abc"})", "db.example", std::nullopt},
      {R"({"host":"  "})", std::nullopt, std::nullopt},
      {R"("not an object")", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // The row's text becomes the value of properties, so it has to be a complete JSON value, not
    // necessarily an object.
    const auto doc = parsed(R"({"properties":)" + c.properties + "}");
    EXPECT_EQ(doc.fixed_host, c.host) << c.properties;
    EXPECT_EQ(doc.fixed_port, c.port) << c.properties;
  }
  const auto doc = parsed(
      R"({"parameters":{"host":{"allowedPattern":"^db","default":"db1","allowedValues":["x"]},"n":{"allowedPattern":5},"s":"x"}})");
  // Entries of the wrong shape still count as parameters: n, whose pattern is a number, and s,
  // which is no object at all, stay in the map without a pattern or default.
  ASSERT_EQ(doc.parameters.size(), 3u);
  EXPECT_EQ(doc.parameters.at("host").allowed_pattern, "^db");
  EXPECT_EQ(doc.parameters.at("host").default_value, "db1");
  EXPECT_FALSE(doc.parameters.at("n").allowed_pattern);
  EXPECT_FALSE(doc.parameters.at("s").default_value);
  EXPECT_TRUE(parsed(R"({"parameters":[1]})").parameters.empty());
}

TEST(SessionDocument, PatternsSearchUnanchored) {
  EXPECT_TRUE(matches_allowed_pattern(std::nullopt, "anything"));
  // A pattern that does not compile accepts every value instead of blocking the destination.
  EXPECT_TRUE(matches_allowed_pattern("(", "anything"));
  EXPECT_TRUE(matches_allowed_pattern("(?=x)", "anything"));  // look-ahead does not compile here
  // The match may lie anywhere in the value: the 1 in db1 is enough here, and only the anchors in
  // the next pattern make it fail.
  EXPECT_TRUE(matches_allowed_pattern("[0-9]+", "db1"));
  EXPECT_FALSE(matches_allowed_pattern("^[0-9]+$", "db1"));
}

TEST(SessionDocument, ChoosesParametersForTheDestination) {
  std::vector<std::uint16_t> drawn;
  // A predictable source: the size is read before the push, so the draws after a clear are 50000,
  // 50001 and so on. It holds drawn by reference, which lets the test count the draws.
  const PortSource ports = [&drawn] {
    drawn.push_back(static_cast<std::uint16_t>(50000 + drawn.size()));
    return drawn.back();
  };
  using Pairs = SessionParameters;
  struct Case {
    const char* name;
    std::string document;
    std::string host;
    std::uint16_t port;
    // The parameters to send when the destination is accepted, or the sentence refusing it.
    std::variant<Pairs, std::string> expected;
  };
  // The host parameter's pattern applies even when the fixed host already matches, whereas a port
  // parameter overrides a fixed port. Parameters come out as host, portNumber, localPortNumber
  // whatever their order in the document, and a default such as +7 is passed on as written. An
  // unknown parameter with a default is left out of the result.
  const Case cases[] = {
      {"no parameters", "{}", "db", 5432, Pairs{}},
      {"fixed host in another case", R"({"properties":{"host":"DB.Example"}})", "db.example", 5432, Pairs{}},
      {"fixed host differs", R"({"properties":{"host":"db.example"}})", "other", 5432,
       "This session document always forwards to db.example, not other."},
      {"host pattern refuses", R"({"parameters":{"host":{"allowedPattern":"^db$"}}})", "web", 5432,
       "The session document 'Doc' does not accept the host web. It only allows hosts matching ^db$."},
      {"bad pattern accepts", R"({"parameters":{"host":{"allowedPattern":"("}}})", "web", 5432, Pairs{{"host", "web"}}},
      {"fixed host and host parameter", R"({"properties":{"host":"db"},"parameters":{"host":{"allowedPattern":"x"}}})",
       "db", 5432, "The session document 'Doc' does not accept the host db. It only allows hosts matching x."},
      {"port pattern refuses", R"({"parameters":{"portNumber":{"allowedPattern":"^80$"}}})", "db", 5432,
       "The session document 'Doc' does not accept port 5432."},
      {"port parameter wins over fixed port", R"({"properties":{"portNumber":"80"},"parameters":{"portNumber":{}}})",
       "db", 5432, Pairs{{"portNumber", "5432"}}},
      {"fixed port differs", R"({"properties":{"portNumber":"80"}})", "db", 5432,
       "The session document 'Doc' always forwards to port 80, not 5432."},
      {"local port default 0 takes the first random one", R"({"parameters":{"localPortNumber":{"default":"0"}}})",
       "db", 1, Pairs{{"localPortNumber", "50000"}}},
      {"local port default", R"({"parameters":{"localPortNumber":{"default":"15432"}}})", "db", 1,
       Pairs{{"localPortNumber", "15432"}}},
      {"local port 8080 last", R"({"parameters":{"localPortNumber":{"allowedPattern":"^8080$"}}})", "db", 1,
       Pairs{{"localPortNumber", "8080"}}},
      {"no local port fits", R"({"parameters":{"localPortNumber":{"allowedPattern":"^1$"}}})", "db", 1,
       "Could not choose a local port the session document 'Doc' accepts."},
      {"unknown parameter without default", R"({"parameters":{"reason":{}}})", "db", 1,
       "The session document 'Doc' needs a 'reason' parameter, which Calderix does not know how to fill."},
      {"unknown parameter with default", R"({"parameters":{"reason":{"default":"x"}}})", "db", 1, Pairs{}},
      {"all three in order",
       R"({"parameters":{"portNumber":{},"localPortNumber":{"default":"+7"},"host":{"allowedPattern":"[0-9]+"}}})",
       "db1", 5432, Pairs{{"host", "db1"}, {"portNumber", "5432"}, {"localPortNumber", "+7"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Restarts the numbering, so a row that expects 50000 does not depend on draws made by earlier
    // rows.
    drawn.clear();
    EXPECT_EQ(check_document_parameters(parsed(c.document), "Doc", c.host, c.port, ports), c.expected);
  }
  // Sixteen random candidates are drawn before the fixed ones.
  drawn.clear();
  (void)check_document_parameters(parsed(R"({"parameters":{"localPortNumber":{"allowedPattern":"^8080$"}}})"),
                                  "Doc", "db", 1, ports);
  // The draws 50000 to 50015 all fail the pattern, so the full allowance is used up before 8080 is
  // tried.
  EXPECT_EQ(drawn.size(), 16u);
  const auto system = system_port_source();
  for (int i = 0; i < 200; ++i) {
    // The real source is sampled, so the check is on its inclusive range and not on particular
    // values.
    const auto p = system();
    ASSERT_TRUE(p >= 49152 && p <= 65534) << p;
  }
  // No document is consulted here: the local port is the text 0 and no port is drawn.
  EXPECT_EQ(remote_host_parameters("db.internal", 5432),
            (Pairs{{"host", "db.internal"}, {"portNumber", "5432"}, {"localPortNumber", "0"}}));
}

}  // namespace
}  // namespace calderix::ssm
