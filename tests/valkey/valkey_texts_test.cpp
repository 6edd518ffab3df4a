/*
 * Checks the text handling around a cache connection: turning an error reply into a CacheError,
 * parsing an ElastiCache ARN, checking a user id and finding the server version in info text. The
 * tests run tables of inputs through these functions and compare the results. A refused ARN or a
 * missing version comes back as an empty optional, not as an exception.
 */
#include <gtest/gtest.h>

#include "valkey/cache_arn.hpp"
#include "valkey/cache_error.hpp"
#include "valkey/valkey_connect.hpp"

namespace valkey_texts_test {

using namespace calderix::valkey;

// A leading upper-case NOPERM selects the Permission kind; the other replies here, lower-case
// noperm included, are of kind Reply.
TEST(CacheErrorReply, KindAndQuotedText) {
  struct Case {
    std::string reply;
    CacheErrorKind kind;
    std::string sentence;
  };
  // The quoted reply is cut at 300 characters, not bytes. ERR, a space and 296 x make 300, so the
  // accented letter is dropped whole. With 295 x that letter is character 300 and stays, although
  // it ends at byte 301.
  const std::string long_reply = "ERR " + std::string(296, 'x') + "\xC3\xA9" + std::string(700, 'y');
  const std::vector<Case> cases = {
      {"NOPERM this user has no permissions to run the 'get' command", CacheErrorKind::Permission,
       "The cache answered: NOPERM this user has no permissions to run the 'get' command"},
      {"WRONGTYPE Operation against a key holding the wrong kind of value", CacheErrorKind::Reply,
       "The cache answered: WRONGTYPE Operation against a key holding the wrong kind of value"},
      {"noperm lower case", CacheErrorKind::Reply, "The cache answered: noperm lower case"},
      {long_reply, CacheErrorKind::Reply, "The cache answered: ERR " + std::string(296, 'x')},
      {"ERR " + std::string(295, 'x') + "\xC3\xA9" + "tail", CacheErrorKind::Reply,
       "The cache answered: ERR " + std::string(295, 'x') + "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    const auto e = cache_error_reply(c.reply);
    EXPECT_EQ(e.kind(), c.kind);
    EXPECT_EQ(e.what(), c.sentence);
  }
}

TEST(CacheArnParsing, Cases) {
  const std::string account = "123456789012";
  struct Case {
    std::string arn;
    std::optional<CacheArn> parsed;
  };
  // The ARN's type word is mapped (serverlesscache becomes serverless), while the name keeps its
  // case. The account needs exactly 12 digits, and the name 1 to 255 characters without
  // underscore, dot or colon. Type and region must be lower case.
  const std::vector<Case> cases = {
      {"arn:aws:elasticache:us-east-1:" + account + ":replicationgroup:My-Cache-1", CacheArn{"replicationGroup", "My-Cache-1"}},
      {"arn:aws-cn:elasticache:cn-north-1:" + account + ":serverlesscache:sl", CacheArn{"serverless", "sl"}},
      {"arn:aws-us-gov:elasticache:us-gov-west-1:" + account + ":serverlesscache:sl", CacheArn{"serverless", "sl"}},
      {"arn:aws:elasticache:us-east-1:" + account + ":cluster:c", std::nullopt},
      {"arn:aws:elasticache:us-east-1:" + account + ":ReplicationGroup:c", std::nullopt},
      {"arn:aws:elasticache:us-east-1:12345678901:replicationgroup:c", std::nullopt},
      {"arn:aws:elasticache:us-east-1:1234567890123:replicationgroup:c", std::nullopt},
      {"arn:aws:elasticache:US-east-1:" + account + ":replicationgroup:c", std::nullopt},
      {"arn:aws:elasticache:us-east-1:" + account + ":replicationgroup:a_b", std::nullopt},
      {"arn:aws:elasticache:us-east-1:" + account + ":replicationgroup:a.b", std::nullopt},
      {"arn:aws:elasticache:us-east-1:" + account + ":replicationgroup:", std::nullopt},
      {"arn:aws:elasticache:us-east-1:" + account + ":replicationgroup:" + std::string(255, 'n'),
       CacheArn{"replicationGroup", std::string(255, 'n')}},
      {"arn:aws:elasticache:us-east-1:" + account + ":replicationgroup:" + std::string(256, 'n'), std::nullopt},
      {"arn:aws:elasticache:us-east-1:" + account + ":replicationgroup:a:b", std::nullopt},
      {"arn:aws:elasticache:us-east-1:" + account + ":replicationgroup", std::nullopt},
      {"arn:aws-x:elasticache:us-east-1:" + account + ":replicationgroup:c", std::nullopt},
      {"arn:aws:memorydb:us-east-1:" + account + ":replicationgroup:c", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_elasticache_arn(c.arn), c.parsed) << c.arn;
}

TEST(ConnectChecks, UserIdsAndServerVersion) {
  // An id has 1 to 40 characters; hyphen and underscore pass, but dot, space and non-ASCII letters
  // do not.
  for (const auto& [id, ok] : std::vector<std::pair<std::string, bool>>{
           {std::string(40, 'a'), true}, {std::string(41, 'a'), false}, {"app_user-1", true}, {"a.b", false},
           {"a b", false}, {"", false}, {"\xC3\xA9", false}}) {
    EXPECT_EQ(is_valid_cache_user_id(id), ok) << id;
  }
  struct Case {
    std::string info;
    std::optional<std::string> version;
  };
  // valkey_version wins over redis_version even when it comes later. Lines may end in LF alone,
  // and spaces around the value are trimmed.
  for (const auto& c : std::vector<Case>{
           {"# Server\r\nredis_version:7.1.0\r\nvalkey_version:8.0.1\r\n", "valkey 8.0.1"},
           {"# Server\r\nredis_version:7.1.0\r\nredis_git_sha1:0\r\n", "redis 7.1.0"},
           {"# Server\nredis_version:  7.0.15 \r\n", "redis 7.0.15"},
           {"# Server\r\nos:Linux\r\n", std::nullopt},
           {"", std::nullopt},
       }) {
    EXPECT_EQ(server_version(c.info), c.version) << c.info;
  }
}

}  // namespace valkey_texts_test
