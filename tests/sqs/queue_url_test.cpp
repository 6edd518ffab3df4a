#include "sqs/queue_url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace queue_url_test {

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

TEST(SqsQueueUrl, UnderAnEndpointOverrideTheOverridesHostServesQueuesToo) {
  struct Case {
    std::string endpoint;  // "" when not overridden
    std::string url, region;
    std::optional<std::string> name;
  };
  for (const auto& c : std::vector<Case>{
           // AWS hosts keep their own check, overridden or not.
           {"", "https://sqs.eu-west-1.amazonaws.com/123456789012/orders", "eu-west-1", "orders"},
           {"", "https://sqs.cn-north-1.amazonaws.com.cn/123456789012/orders", "cn-north-1", "orders"},
           {"", "https://sqs.us-gov-west-1.amazonaws.com/123456789012/orders", "us-gov-west-1", "orders"},
           {"http://127.0.0.1:4566", "https://sqs.eu-west-1.amazonaws.com/123456789012/orders", "eu-west-1", "orders"},
           {"http://127.0.0.1:4566", "https://sqs.cn-north-1.amazonaws.com.cn/123456789012/orders", "cn-north-1",
            "orders"},
           {"http://127.0.0.1:4566", "https://sqs.us-gov-west-1.amazonaws.com/123456789012/orders", "us-gov-west-1",
            "orders"},
           {"http://127.0.0.1:4566", "https://sqs.us-east-1.amazonaws.com/123456789012/orders", "eu-west-1",
            std::nullopt},
           // Without an override the emulator's host is just another host.
           {"", "http://127.0.0.1:4566/123456789012/orders", "eu-west-1", std::nullopt},
           // An override with a port.
           {"http://127.0.0.1:4566", "http://127.0.0.1:4566/123456789012/orders", "eu-west-1", "orders"},
           {"http://127.0.0.1:4566", "http://127.0.0.1:4566/123456789012/jobs.fifo", "cn-north-1", "jobs.fifo"},
           {"http://127.0.0.1:4566", "http://127.0.0.1:4567/123456789012/orders", "eu-west-1", std::nullopt},
           {"http://127.0.0.1:4566", "http://127.0.0.1/123456789012/orders", "eu-west-1", std::nullopt},
           {"http://127.0.0.1:4566", "https://127.0.0.1:4566/123456789012/orders", "eu-west-1", std::nullopt},
           {"http://127.0.0.1:4566", "http://127.0.0.1:4566/12345678901/orders", "eu-west-1", std::nullopt},
           {"http://127.0.0.1:4566", "http://127.0.0.1:4566/123456789012/", "eu-west-1", std::nullopt},
           {"http://127.0.0.1:4566", "http://127.0.0.1:4566/123456789012/orders?x=1", "eu-west-1", std::nullopt},
           {"http://127.0.0.1:4566", "http://127.0.0.1:4566", "eu-west-1", std::nullopt},
           {"http://127.0.0.1:4566", "http://127.0.0.1:/123456789012/orders", "eu-west-1", std::nullopt},
           // An override without a port: the scheme's own.
           {"https://sqs.internal.example", "https://sqs.internal.example/123456789012/orders", "eu-west-1", "orders"},
           {"https://sqs.internal.example", "https://sqs.internal.example:443/123456789012/orders", "eu-west-1",
            "orders"},
           {"https://sqs.internal.example", "https://sqs.internal.example:8443/123456789012/orders", "eu-west-1",
            std::nullopt},
           {"http://localhost", "http://localhost:80/123456789012/orders", "eu-west-1", "orders"},
           // A base path is part of where the override serves.
           {"http://127.0.0.1:4566/proxy/", "http://127.0.0.1:4566/proxy/123456789012/orders", "eu-west-1", "orders"},
           {"http://127.0.0.1:4566/proxy", "http://127.0.0.1:4566/123456789012/orders", "eu-west-1", std::nullopt},
           {"http://127.0.0.1:4566/proxy", "http://127.0.0.1:4566/proxyx/123456789012/orders", "eu-west-1",
            std::nullopt},
           // Another host, or one that only starts like the override's.
           {"http://127.0.0.1:4566", "http://10.0.0.9:4566/123456789012/orders", "eu-west-1", std::nullopt},
           {"http://127.0.0.1:4566", "http://127.0.0.1.evil.example:4566/123456789012/orders", "eu-west-1",
            std::nullopt},
           {"http://127.0.0.1:4566", "http://127.0.0.1:4566@evil.example/123456789012/orders", "eu-west-1",
            std::nullopt},
       }) {
    std::optional<calderix::aws::Endpoint> endpoint;
    if (!c.endpoint.empty()) endpoint = calderix::aws::parse_endpoint_url(c.endpoint);
    const calderix::aws::Endpoint* given = endpoint ? &*endpoint : nullptr;
    EXPECT_EQ(check_queue_url_region(c.url, c.region, given), c.name) << c.url << " under " << c.endpoint;
  }
}

}  // namespace queue_url_test
