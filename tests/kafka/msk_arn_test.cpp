/*
 * Checks, without calling AWS, which ARNs pass for a given type and region, which topic names are
 * allowed, and how base64 topic settings become a list of pairs.
 */
#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "core/text/base64.hpp"
#include "kafka/msk_commands.hpp"

namespace msk_arn_test {

using namespace calderix;
using namespace calderix::kafka;

TEST(MskArn, TheGuardAcceptsOnlyThisRegionsResourceOfTheType) {
  const std::string good = "arn:aws:kafka:eu-west-1:123456789012:cluster/orders/abc-1";
  struct Case {
    std::string arn, type;
    bool ok;
  };
  // Refused rows depart from the accepted one in a single part, so a row that wrongly passes
  // points at the lost rule: the account 12345678901, for one, has eleven digits instead of
  // twelve.
  const Case cases[] = {
      {good, "cluster", true},
      {good, "configuration", false},
      {"arn:aws:kafka:us-east-1:123456789012:cluster/orders/abc-1", "cluster", false},
      {"arn:aws-iso:kafka:eu-west-1:123456789012:cluster/orders/abc-1", "cluster", false},
      {"arn:aws:kafka-cluster:eu-west-1:123456789012:cluster/orders/abc-1", "cluster", false},
      {"arn:aws:kafka:eu-west-1:12345678901:cluster/orders/abc-1", "cluster", false},
      {"ARN:aws:kafka:eu-west-1:123456789012:cluster/orders/abc-1", "cluster", false},
      {"arn:aws:kafka:eu-west-1:123456789012:cluster/orders/abc-1/x", "cluster", false},
      {"arn:aws:kafka:eu-west-1:123456789012:cluster//abc-1", "cluster", false},
      {"arn:aws:kafka:eu-west-1:123456789012:cluster/" + std::string(129, 'a') + "/abc-1", "cluster", false},
      {"arn:aws:kafka:eu-west-1:123456789012:cluster/my_cluster/abc-1", "cluster", false},
  };
  for (const auto& c : cases) EXPECT_EQ(check_msk_arn(c.arn, c.type, "eu-west-1"), c.ok) << c.arn;
}

TEST(MskArn, TopicNamesAndConfigurations) {
  EXPECT_TRUE(is_valid_topic_name("orders.v1_x-y"));
  // Dots are fine inside a name, but "." and ".." alone are not; 250 characters is one past
  // Kafka's limit of 249.
  for (const std::string& bad : std::vector<std::string>{"", ".", "..", "a b", "a/b", std::string(250, 'a')}) EXPECT_FALSE(is_valid_topic_name(bad)) << bad;
  // Pairs come out sorted by name, and values that are not strings become their JSON text: 1 gives
  // "1", null gives "null".
  EXPECT_EQ(parse_topic_configs(encode_base64(R"( {"b":"2","a":1,"c":null} )")),
            Json::parse(R"([["a","1"],["b","2"],["c","null"]])"));
  // Undecodable base64, or JSON that is not an object, gives an empty list instead of an error.
  EXPECT_EQ(parse_topic_configs("not base64"), Json::array());
  EXPECT_EQ(parse_topic_configs(encode_base64("[1]")), Json::array());
}

}  // namespace msk_arn_test
