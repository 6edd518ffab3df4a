/*
 * Covers a saved tunnel's path from JSON to a validated record, and the file that stores it.
 * Decoding refuses a wrong shape by throwing, whereas validation returns either a normalised
 * tunnel or a sentence for the user. The file tests then check the written layout and permissions,
 * and what loading does with missing, out-of-range or unreadable content. Most tables start from
 * one valid tunnel or JSON text and spoil a single thing, so the expected message belongs to that
 * change.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "core/codec/codec.hpp"
#include "support/temp_home.hpp"
#include "tunnels/tunnels_file.hpp"

namespace tunnel_records_test {

using namespace calderix;
using namespace calderix::tunnels;
using namespace calderix::testing;

namespace {

// Must pass validation as it stands: an RDS tunnel needs its resource and exactly one forward.
// Validation cases change a copy, so a mistake here would show up in many of them.
SavedTunnel good_tunnel() {
  SavedTunnel t;
  t.name = "orders-db";
  t.profile = "dev";
  t.region = "eu-west-1";
  t.instance_id = "i-0123456789abcdef0";
  t.kind = TargetKind::Rds;
  t.resource = "orders";
  t.forwards = {{"db.internal", 5432}};
  return t;
}

// An empty result means the value was accepted. Only codec::Refusal is caught, so another
// exception still fails the test.
std::string refusal_of(const Json& value) {
  try {
    codec::read<SavedTunnel>(value);
  } catch (const codec::Refusal& r) {
    return r.what();
  }
  return "";
}

// The temporary stream is closed at the end of the statement, so the text is on disk before the
// caller reads the file.
void write_text(const std::filesystem::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }

}  // namespace

TEST(TunnelRecords, ReadsDefaultsAndBothKindForms) {
  // A kind may be a plain string or an object with the kind as its key and null as its value; both
  // must decode alike.
  for (const char* kind : {R"("rds")", R"({"rds":null})"}) {
    auto t = codec::read<SavedTunnel>(Json::parse(
        std::string(R"({"name":"a","profile":"p","region":"r","instanceId":"i","kind":)") + kind +
        R"(,"forwards":[{"host":"h","port":1}]})"));
    EXPECT_EQ(t.id, "");
    // Keys left out get defaults: an empty id, this document name, and no value for the optional
    // fields.
    EXPECT_EQ(t.document_name, "AWS-StartPortForwardingSessionToRemoteHost");
    EXPECT_EQ(t.kind, TargetKind::Rds);
    EXPECT_FALSE(t.resource || t.local_port || t.keep_open || t.local_access);
  }
  // Array form: positions 0..8 given, the rest defaulted.
  auto t = codec::read<SavedTunnel>(
      Json::parse(R"(["x","a","p","r","i","doc","custom",null,[["h",2]]])"));
  // Nine of the twelve elements are enough here, while the five-element array in the next test is
  // refused.
  EXPECT_EQ(t.id, "x");
  EXPECT_EQ(t.forwards, (std::vector<Forward>{{"h", 2}}));
}

// Unknown keys are refused both in the tunnel and inside a forward. A null keepOpen is not the
// same as leaving it out, and 65536 is one more than a port can hold. Kinds are case-sensitive, so
// "RDS" is refused with a message that lists the known ones, "custom" among them.
TEST(TunnelRecords, Refusals) {
  const std::string base = R"("name":"a","profile":"p","region":"r","instanceId":"i","kind":"rds","forwards":[])";
  struct Case {
    std::string json;
    std::string part;  // a piece of the refusal
  } cases[] = {
      {"{" + base + R"(,"cacheArn":"x"})", "cacheArn"},
      {R"({"profile":"p"})", "name"},
      {R"({"name":"a","profile":"p","region":"r","instanceId":"i","forwards":[]})", "kind"},
      {"{" + base + R"(,"keepOpen":null})", "expected a boolean"},
      {"{" + base + R"(,"localPort":65536})", "65536"},
      {R"({"name":"a","profile":"p","region":"r","instanceId":"i","kind":"RDS","forwards":[]})", "custom"},
      {R"({"name":"a","profile":"p","region":"r","instanceId":"i","kind":"rds","forwards":[{"host":"h","port":1,"x":2}]})",
       "x"},
      {R"(["","a","p","r","i"])", "12 elements"},
      {"7", "struct SavedTunnel"},
  };
  for (const auto& c : cases) {
    std::string r = refusal_of(Json::parse(c.json));
    EXPECT_NE(r, "") << c.json;
    EXPECT_NE(r.find(c.part), std::string::npos) << c.json << " -> " << r;
  }
}

// Where two things are wrong, the sentence shows which check runs first: host "-bad" with port 0
// is refused for its host. Local access on the RDS tunnel requires a local port, but the MSK
// tunnel with three brokers on port 9098 is accepted without one.
TEST(TunnelRecords, Validation) {
  struct Case {
    std::function<void(SavedTunnel&)> change;
    std::string refusal;  // empty: accepted
  } cases[] = {
      {[](SavedTunnel& t) { t.name = "  spaced  "; }, ""},
      {[](SavedTunnel& t) { t.name = std::string(64, 'n'); }, ""},
      {[](SavedTunnel& t) { t.name = std::string(65, 'n'); }, "Give the tunnel a name of up to 64 characters."},
      {[](SavedTunnel& t) { t.name = "a\tb"; }, "Give the tunnel a name of up to 64 characters."},
      {[](SavedTunnel& t) { t.region = "EU-west-1"; }, "Choose a valid AWS region."},
      {[](SavedTunnel& t) { t.region = "-eu"; }, "Choose a valid AWS region."},
      {[](SavedTunnel& t) { t.instance_id = "i-zz"; }, "Choose an EC2 instance to tunnel through."},
      {[](SavedTunnel& t) { t.document_name = "a b"; }, "The session document name is not valid."},
      {[](SavedTunnel& t) { t.resource.reset(); }, "Choose the RDS database this tunnel reaches."},
      {[](SavedTunnel& t) { t.forwards.push_back({"b", 1}); }, "An RDS tunnel forwards to exactly one endpoint."},
      {[](SavedTunnel& t) { t.forwards = {{"-bad", 0}}; },
       "A forward's destination must be a host name or IPv4 address."},
      {[](SavedTunnel& t) { t.forwards = {{"h; rm -rf /", 1}}; },
       "A forward's destination must be a host name or IPv4 address."},
      {[](SavedTunnel& t) { t.forwards = {{"h", 0}}; }, "A forward needs a port between 1 and 65535."},
      {[](SavedTunnel& t) { t.forwards.clear(); }, "Add at least one destination (host and port)."},
      {[](SavedTunnel& t) { t.local_access = true; }, "Choose a local port for the tunnel."},
      {[](SavedTunnel& t) {
         t.kind = TargetKind::Custom;
         t.forwards.assign(33, {});
         // The names must differ, because equal forwards are merged in a custom tunnel and 33
         // copies would not exceed the limit of 32.
         for (int i = 0; i < 33; ++i) t.forwards[i] = {"h" + std::to_string(i), 1};
       },
       "A tunnel can forward to at most 32 destinations."},
      {[](SavedTunnel& t) {
         t.kind = TargetKind::Msk;
         t.resource = "arn:aws:kafka:eu-west-1:123456789012:cluster/c/1";
         t.local_access = true;
         t.forwards = {{"b1", 9098}, {"b2", 9098}, {"b3", 9098}};
       },
       ""},
      {[](SavedTunnel& t) {
         t.kind = TargetKind::Msk;
         // The space inside the account part is what spoils this ARN; the next case has the wrong
         // service instead.
         t.resource = "arn:aws:kafka:eu-west-1:1 2:cluster/c";
       },
       "Choose the MSK cluster this tunnel reaches."},
      {[](SavedTunnel& t) {
         t.kind = TargetKind::Msk;
         t.resource = "arn:aws:s3:::bucket";
       },
       "Choose the MSK cluster this tunnel reaches."},
      {[](SavedTunnel& t) {
         t.kind = TargetKind::Valkey;
         t.resource = "arn:aws:elasticache:eu-west-1:123456789012:replicationgroup:cache-1";
       },
       ""},
  };
  for (const auto& c : cases) {
    SavedTunnel t = good_tunnel();
    c.change(t);
    auto out = validate_saved_tunnel(t);
    // The message after EXPECT_TRUE is evaluated only on failure, when the result does hold a
    // string; otherwise std::get would throw.
    if (c.refusal.empty())
      EXPECT_TRUE(std::holds_alternative<SavedTunnel>(out)) << std::get<std::string>(out);
    else
      EXPECT_EQ(std::holds_alternative<std::string>(out) ? std::get<std::string>(out) : "", c.refusal);
  }
}

// Hosts are trimmed and lowercased before duplicates are removed, so " DB.Internal " and
// "db.internal" on 5432 become one forward. The same host on 5433 stays. The resource inherited
// from the RDS tunnel is dropped, since a custom tunnel has none.
TEST(TunnelRecords, NormalisesCustomTunnel) {
  SavedTunnel t = good_tunnel();
  t.name = "  db  ";
  t.kind = TargetKind::Custom;
  t.forwards = {{" DB.Internal ", 5432}, {"db.internal", 5432}, {"db.internal", 5433}};
  auto out = std::get<SavedTunnel>(validate_saved_tunnel(t));
  EXPECT_EQ(out.name, "db");
  EXPECT_FALSE(out.resource);
  EXPECT_EQ(out.forwards, (std::vector<Forward>{{"db.internal", 5432}, {"db.internal", 5433}}));
}

// The last port, first + count - 1, must not pass 65535. With two destinations 65535 would need
// 65536, so the sentence gives 65534 as the highest first port; 1024 with three uses 1024 to 1026.
TEST(TunnelRecords, LocalPortRule) {
  struct Case {
    std::optional<std::uint16_t> port;
    std::size_t count;
    // The expected ports are written as std::uint16_t because a plain int would be a narrowing
    // conversion, which the variant does not accept.
    std::variant<std::uint16_t, std::string> out;
  } cases[] = {
      {65535, 1, std::uint16_t{65535}},
      {65535, 2, std::string("Choose a local port between 1024 and 65534 (each destination takes the next port).")},
      {1023, 1, std::string("Choose a local port between 1024 and 65535.")},
      {std::nullopt, 1, std::string("Choose a local port for the tunnel.")},
      {1024, 3, std::uint16_t{1024}},
  };
  for (const auto& c : cases) EXPECT_EQ(first_local_port(c.port, c.count), c.out);
}

TEST(TunnelsFile, WritesPrettyFileWithMode0600AndReadsItBack) {
  TempDir dir;
  Store store;
  store.max_sessions = 4;
  store.tunnels = {good_tunnel()};
  auto path = dir / "tunnels.json";
  ASSERT_EQ(save_tunnels_file(path, store), std::nullopt);
  std::string text = read_file(path);
  // These 21 characters cover the opening brace, the two-space indent and maxSessions as the first
  // key.
  EXPECT_EQ(text.substr(0, 21), "{\n  \"maxSessions\": 4,");
  // An unset optional is written as null and not left out.
  EXPECT_NE(text.find("\"localPort\": null"), std::string::npos);
  EXPECT_NE(text.find("\"resource\": \"orders\""), std::string::npos);
  EXPECT_EQ(text.back(), '}');
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  Store back = read_tunnels_file(path);
  EXPECT_EQ(back.max_sessions, 4u);
  EXPECT_EQ(back.tunnels, store.tunnels);
}

// A limit outside 1 to 20 is moved to the nearest bound, 0 to 1 and 50 to 20, and a missing one
// becomes 6. An unknown key at the top level is ignored, but one inside a tunnel rejects the whole
// file: its limit of 3 is lost too and the defaults are used.
TEST(TunnelsFile, Loading) {
  struct Case {
    std::optional<std::string> text;  // none: no file
    std::uint64_t max;
    std::size_t tunnels;
    bool set_aside;
  } cases[] = {
      {std::nullopt, 6, 0, false},
      {R"({"maxSessions":0,"other":[1]})", 1, 0, false},
      {R"({"maxSessions":50})", 20, 0, false},
      {R"({"tunnels":[{"name":"a","profile":"p","region":"r","instanceId":"i","kind":"custom","forwards":[]}]})", 6, 1,
       false},
      {R"({"maxSessions":3,"tunnels":[{"name":"a","profile":"p","region":"r","instanceId":"i","kind":"custom","forwards":[],"extra":1}]})",
       6, 0, true},
      {"{not json", 6, 0, true},
  };
  for (const auto& c : cases) {
    // A new folder for each case keeps a file set aside by one from being seen by the next.
    TempDir dir;
    auto path = dir / "tunnels.json";
    if (c.text) write_text(path, *c.text);
    Store s = read_tunnels_file(path);
    EXPECT_EQ(s.max_sessions, c.max) << c.text.value_or("none");
    EXPECT_EQ(s.tunnels.size(), c.tunnels);
    // Setting aside is a rename: the .bad file appears and the original name is gone, so the
    // unreadable content is kept.
    EXPECT_EQ(std::filesystem::exists(dir / "tunnels.json.bad"), c.set_aside);
    EXPECT_EQ(std::filesystem::exists(path), c.text && !c.set_aside);
  }
}

TEST(TunnelsFile, UnwritableFolderGivesTheSentence) {
  TempDir dir;
  // A missing parent folder is reported as a returned sentence; success is nullopt, as in the
  // write test above.
  EXPECT_EQ(save_tunnels_file(dir / "missing" / "tunnels.json", Store{}),
            "Could not save the tunnels to this computer's app data folder.");
}

}  // namespace tunnel_records_test
