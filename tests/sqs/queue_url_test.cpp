#include "sqs/queue_url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace calderix::sqs;

TEST(SqsQueueUrl, BelongsToItsRegionOnly) {
  struct Case {
    std::string url, region;
    std::optional<std::string> name;
  };
  const std::string name80(80, 'q');
  const std::string name81(81, 'q');
  for (const auto& c : std::vector<Case>{
           {"https://sqs.eu-west-1.amazonaws.com/123456789012/orders", "eu-west-1", "orders"},
           {"https://sqs.eu-west-1.amazonaws.com/123456789012/orders", "us-east-1", std::nullopt},
           {"https://sqs.cn-north-1.amazonaws.com.cn/123456789012/orders", "cn-north-1", "orders"},
           {"https://sqs.cn-north-1.amazonaws.com/123456789012/orders", "cn-north-1", std::nullopt},
           {"https://sqs.us-gov-west-1.amazonaws.com/123456789012/orders", "us-gov-west-1", "orders"},
           {"https://sqs.us-gov-west-1.amazonaws.com.cn/123456789012/orders", "us-gov-west-1", std::nullopt},
           {"https://sqs.eu-west-1.amazonaws.com/123456789012/" + name80, "eu-west-1", name80},
           {"https://sqs.eu-west-1.amazonaws.com/123456789012/" + name81, "eu-west-1", std::nullopt},
           {"https://sqs.eu-west-1.amazonaws.com/123456789012/jobs.fifo", "eu-west-1", "jobs.fifo"},
           {"https://sqs.eu-west-1.amazonaws.com/123456789012/a_b-C.9", "eu-west-1", "a_b-C.9"},
           {"http://sqs.eu-west-1.amazonaws.com/123456789012/orders", "eu-west-1", std::nullopt},
           {"HTTPS://sqs.eu-west-1.amazonaws.com/123456789012/orders", "eu-west-1", std::nullopt},
           {"https://SQS.eu-west-1.amazonaws.com/123456789012/orders", "eu-west-1", std::nullopt},
           {"https://sqs.eu-west-1.amazonaws.com/123456789012/orders/", "eu-west-1", std::nullopt},
           {"https://sqs.eu-west-1.amazonaws.com/123456789012/orders?x=1", "eu-west-1", std::nullopt},
           {"https://sqs.eu-west-1.amazonaws.com/123456789012/orders#top", "eu-west-1", std::nullopt},
           {"https://sqs.eu-west-1.amazonaws.com/123456789012/ord%65rs", "eu-west-1", std::nullopt},
           {"https://sqs.eu-west-1.amazonaws.com/12345678901/orders", "eu-west-1", std::nullopt},
           {"https://sqs.eu-west-1.amazonaws.com/1234567890123/orders", "eu-west-1", std::nullopt},
           {"https://sqs.eu-west-1.amazonaws.com/12345678901a/orders", "eu-west-1", std::nullopt},
           {"https://sqs.eu-west-1.amazonaws.com/123456789012/", "eu-west-1", std::nullopt},
           {"https://sqs.eu-west-1.amazonaws.com/123456789012", "eu-west-1", std::nullopt},
           {"https://sqs.eu-west-1.amazonaws.com", "eu-west-1", std::nullopt},
           {" https://sqs.eu-west-1.amazonaws.com/123456789012/orders", "eu-west-1", std::nullopt},
           {"https://sqs.-x.amazonaws.com/123456789012/orders", "-x", std::nullopt},
           {"https://sqs..amazonaws.com/123456789012/orders", "", std::nullopt},
       }) {
    EXPECT_EQ(check_queue_url_region(c.url, c.region), c.name) << c.url << " in " << c.region;
  }
}

TEST(SqsQueueUrl, ExpectedArnNamesThePartitionOfTheRegion) {
  const QueueRef q{"123456789012", "orders"};
  EXPECT_EQ(expected_queue_arn("eu-west-1", q), "arn:aws:sqs:eu-west-1:123456789012:orders");
  EXPECT_EQ(expected_queue_arn("cn-north-1", q), "arn:aws-cn:sqs:cn-north-1:123456789012:orders");
  EXPECT_EQ(expected_queue_arn("us-gov-west-1", q), "arn:aws-us-gov:sqs:us-gov-west-1:123456789012:orders");
}
