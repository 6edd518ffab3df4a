#include "sqs/queue_attributes.hpp"

#include <gtest/gtest.h>

#include "core/codec/codec.hpp"
#include "core/json/json.hpp"

namespace queue_attributes_test {

using namespace calderix;
using namespace calderix::sqs;

TEST(SqsQueueAttributes, NumberTexts) {
  struct Case {
    std::string text;
    std::uint64_t count;
    std::uint32_t duration;
  };
  for (const auto& c : std::vector<Case>{{"5", 5, 5},
                                         {"+5", 5, 5},
                                         {"-1", 0, 0},
                                         {"", 0, 0},
                                         {"+", 0, 0},
                                         {"-", 0, 0},
                                         {"1 ", 0, 0},
                                         {"0x10", 0, 0},
                                         {"4294967295", 4294967295u, 4294967295u},
                                         {"4294967296", 4294967296u, 0},
                                         {"18446744073709551615", 18446744073709551615u, 0},
                                         {"18446744073709551616", 0, 0}}) {
    EXPECT_EQ(count_text(c.text), c.count) << c.text;
    EXPECT_EQ(duration_text(c.text), c.duration) << c.text;
  }
}

TEST(SqsQueueAttributes, DeadLetterTargetOnlyFromAJsonText) {
  EXPECT_EQ(dead_letter_target(R"({"deadLetterTargetArn":"arn:aws:sqs:eu-west-1:123456789012:dlq","maxReceiveCount":5})"),
            "arn:aws:sqs:eu-west-1:123456789012:dlq");
  for (const char* policy : {"not json", R"({"deadLetterTargetArn":5})", "[]", R"({"other":"x"})", ""}) {
    EXPECT_EQ(dead_letter_target(std::string(policy)), std::nullopt) << policy;
  }
  EXPECT_EQ(dead_letter_target(std::nullopt), std::nullopt);
  // Nesting past the JSON readers' limit is not JSON to us.
  std::string deep = std::string(200, '[') + std::string(200, ']');
  EXPECT_EQ(dead_letter_target(deep), std::nullopt);
}

TEST(SqsQueueAttributes, DetailWritesEveryKeyWithItsDefaults) {
  const QueueRef q{"123456789012", "jobs"};
  Json attributes = {{"QueueArn", "arn:aws:sqs:eu-west-1:123456789012:jobs"}, {"FifoQueue", "TRUE"},
                     {"ApproximateNumberOfMessages", "+7"}, {"ApproximateNumberOfMessagesNotVisible", "x"},
                     {"VisibilityTimeout", "30"}, {"MessageRetentionPeriod", "345600"}, {"RedrivePolicy", "{"}};
  EXPECT_EQ(codec::write(queue_detail(&attributes, "u", q)).dump(),
            R"({"name":"jobs","url":"u","arn":"arn:aws:sqs:eu-west-1:123456789012:jobs","fifo":false,"available":7,)"
            R"("inFlight":0,"delayed":0,"visibilityTimeout":30,"retentionSeconds":345600,"deadLetterTargetArn":null})");
  attributes["FifoQueue"] = "true";
  EXPECT_TRUE(queue_detail(&attributes, "u", q).fifo);
  EXPECT_EQ(queue_attribute(nullptr, "QueueArn"), std::nullopt);
  Json not_a_map = "x";
  EXPECT_EQ(attribute_count(&not_a_map, "ApproximateNumberOfMessages"), 0u);
}

}  // namespace queue_attributes_test
