// Message bytes and SCRAM arithmetic, without a server.
#include <gtest/gtest.h>

#include "postgres/connect.hpp"
#include "postgres/scram.hpp"
#include "support/run_task.hpp"
#include "postgres/wire_protocol.hpp"

namespace calderix::postgres::wire_protocol_test {
namespace {

using namespace std::string_literals;

TEST(WireProtocol, CommandTagCount) {
  struct Case {
    const char* tag;
    std::uint64_t count;
  };
  // The count is the last word of the tag, so "INSERT 0 3" gives 3 and not 0. That word must be
  // digits to its end: "SELECT 1x" gives 0 rather than 1. The COPY row holds the largest unsigned
  // 64-bit value, which a signed parse would lose.
  for (const Case& c : {Case{"SELECT 5000", 5000}, Case{"INSERT 0 3", 3}, Case{"UPDATE 0", 0}, Case{"BEGIN", 0},
                        Case{"CREATE TABLE", 0}, Case{"", 0}, Case{"COPY 18446744073709551615", 18446744073709551615u},
                        Case{"SELECT 1x", 0}}) {
    EXPECT_EQ(wire::command_tag_count(c.tag), c.count) << c.tag;
  }
}

TEST(WireProtocol, MessagesCarryTheirLength) {
  // The s suffix builds a std::string of the literal's full length; as a plain C string the
  // expected value would end at its first zero byte.
  EXPECT_EQ(wire::ssl_request(), "\x00\x00\x00\x08\x04\xd2\x16\x2f"s);
  // The length counts itself: four 4-byte fields make 16, and the key -1 travels as four 0xff
  // bytes.
  EXPECT_EQ(wire::cancel_request(7, -1), "\x00\x00\x00\x10\x04\xd2\x16\x2e\x00\x00\x00\x07\xff\xff\xff\xff"s);
  // The leading type byte stays outside the length: 4 for the length, 8 for the text and 1 for the
  // closing zero make 0x0d.
  EXPECT_EQ(wire::query("SELECT 1"), "Q\x00\x00\x00\x0dSELECT 1\x00"s);
  EXPECT_EQ(wire::sync(), "S\x00\x00\x00\x04"s);
  auto bind = wire::bind("", "", {std::string("it's"), std::nullopt});
  // 0x18 is 24: 4 for the length, two empty names of 1 byte each, two 2-byte counts, 4 + 4 for the
  // quoted text, 4 for the null and a final 2-byte count. A null has length -1 and no bytes, and
  // the quote needs no escaping.
  EXPECT_EQ(bind, "B\x00\x00\x00\x18\x00\x00\x00\x00\x00\x02\x00\x00\x00\x04it's\xff\xff\xff\xff\x00\x00"s);
}

TEST(WireProtocol, ReadsServerBodies) {
  // The literal is split around "a" because a hex escape takes every hex digit after it, so
  // "\x01a" would be the single byte 0x1a.
  std::string row = "\x00\x03\x00\x00\x00\x01" "a" "\xff\xff\xff\xff" "\x00\x00\x00\x00"s;
  auto parsed = wire::parse_data_row(row);
  ASSERT_EQ(parsed.size(), 3u);
  EXPECT_EQ(parsed[0], "a");
  EXPECT_FALSE(parsed[1].has_value());
  EXPECT_EQ(parsed[2], "");
  // The body has 15 bytes; less 2 for the column count and 3 * 4 for the lengths, 1 byte of value
  // remains.
  EXPECT_EQ(wire::data_row_value_bytes(row.size(), 3), 1u);

  std::string error = "SERROR\0VERROR\0C28P01\0Mpassword authentication failed\0\0"s;
  auto e = wire::parse_error_response(error);
  EXPECT_EQ(e.severity, "ERROR");
  EXPECT_EQ(e.sqlstate, "28P01");
  EXPECT_EQ(e.message, "password authentication failed");

  // In turn: a length of 5 with only 2 bytes left, a body too short for its column count, and a
  // byte left over after the last column.
  for (std::string bad : {"\x00\x02\x00\x00\x00\x05" "ab"s, "\x00"s, "\x00\x01\x00\x00\x00\x00" "x"s}) {
    EXPECT_THROW(wire::parse_data_row(bad), WireError);
  }
}

TEST(WireProtocol, AnErrorWithoutAMessageStillReadsAsASentence) {
  struct Case {
    std::string body;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"SERROR\0C57P01\0Dthe detail\0\0"s, "The database reported an error without a message (SQLSTATE 57P01)."},
      {"SERROR\0M\0\0"s, "The database reported an error without a message."},
      {"\0"s, "The database reported an error without a message."},
      {"C22012\0Mdivision by zero\0\0"s, "division by zero"},
  };
  for (const auto& c : cases) EXPECT_EQ(wire::parse_error_response(c.body).message, c.message) << c.body;
}

// The exchange of RFC 7677, section 3.
TEST(Scram, Rfc7677Exchange) {
  // Passing the nonce in makes every later message reproducible.
  ScramClient client("pencil", "rOprNGfwEbeRWgbNEkqO", "user");
  EXPECT_EQ(client.client_first(), "n,,n=user,r=rOprNGfwEbeRWgbNEkqO");
  auto final_message = client.client_final(
      "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096");
  EXPECT_EQ(final_message,
            "c=biws,r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0,"
            "p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=");
  EXPECT_TRUE(client.verify_server_final("v=6rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4="));
  // Only the first character of the signature differs, and the earlier success on the same client
  // must not carry over.
  EXPECT_FALSE(client.verify_server_final("v=7rriTRBi23WpRR/wtup+mMhUZUn/dB5nLTJRsjl95G4="));
}

TEST(Scram, RefusesAServerNonceThatDoesNotExtendOurs) {
  // The first nonce does not begin with "abc" and the second adds nothing to it. The last two
  // extend it properly but fail on a zero iteration count and a missing salt.
  for (const char* first : {"r=other,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096", "r=abc,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=4096",
                            "r=abcdef,s=W22ZaJ0SNY7soEsUEjb6gQ==,i=0", "r=abcdef,i=4096"}) {
    ScramClient client("pencil", "abc");
    EXPECT_THROW(client.client_final(first), WireError) << first;
  }
}

// Iteration counts up to the bound are derived (off the calling thread as well, with the same
// answer); past it the connect fails at once with the sentence the page shows, where a count of
// 2^31-1 used to cost many minutes of CPU.
TEST(Scram, IterationCountsPastTheBoundAreRefusedBeforeAnyDerivation) {
  const std::string salt = ",s=W22ZaJ0SNY7soEsUEjb6gQ==,i=";
  const std::string server_first = "r=rOprNGfwEbeRWgbNEkqO%hvYDpWUa2RaTCAfuxFIlj)hNlF$k0" + salt;
  {
    ScramClient sync("pencil", "rOprNGfwEbeRWgbNEkqO", "user"), async("pencil", "rOprNGfwEbeRWgbNEkqO", "user");
    auto expected = sync.client_final(server_first + "100000");
    EXPECT_EQ(testing::run_task(async.client_final_off_thread(server_first + "100000")), expected);
    // The same client answers a second server message, so nothing derived for 100000 iterations
    // may leak into the proof for 4096.
    auto rfc = testing::run_task(async.client_final_off_thread(server_first + "4096"));
    EXPECT_EQ(rfc.substr(rfc.find(",p=")), ",p=dHzbZapWIk4jUhN+Ute9ytag9zjfMHgsqmmiz7AndVQ=");
  }
  ConnectRequest request;
  request.user = "app";
  request.tunnel_id = "t-1";
  for (const char* count : {"100001", "2147483647"}) {
    ScramClient client("pencil", "rOprNGfwEbeRWgbNEkqO");
    try {
      testing::run_task(client.client_final_off_thread(server_first + count));
      // Without this line a count that is accepted would let the test pass, since the only
      // expectation sits in the handler.
      ADD_FAILURE() << count << " was accepted";
    } catch (const WireError& e) {
      EXPECT_EQ(connect_error_text(e, request),
                "Could not connect through the tunnel: SCRAM authentication failed: the server asks for "s + count +
                    " iterations, more than the 100000 accepted")
          << count;
    }
  }
}

}  // namespace
}  // namespace calderix::postgres::wire_protocol_test
