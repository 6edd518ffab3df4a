#include "sqs/sqs_messages.hpp"

#include <gtest/gtest.h>

#include "aws/aws_error.hpp"
#include "core/codec/codec.hpp"
#include "core/json/json.hpp"

namespace sqs_messages_test {

using namespace calderix;
using namespace calderix::sqs;

TEST(SqsMessages, AttributesSortedByBytesAndEmptyWhenAbsent) {
  Json answer = Json::parse(R"({"Messages":[
    {"MessageId":"m-1","ReceiptHandle":"rh","MD5OfBody":"x","Body":"hello",
     "Attributes":{"SentTimestamp":"1700000000000","ApproximateReceiveCount":"1","SomethingNew":"v"},
     "MessageAttributes":{
       "b":{"DataType":"String","StringValue":"s"},
       "A":{"DataType":"Binary","BinaryValue":"AAE="},
       "a":{"DataType":"Binary.list","BinaryListValues":["AA==","/w=="],"StringListValues":["x","y"]}}},
    {}]})");
  SqsReceiveResult r = receive_result(answer);
  EXPECT_EQ(codec::write(r).dump(),
            R"({"messages":[{"id":"m-1","body":"hello","attributes":{)"
            R"("A":{"dataType":"Binary","stringValue":null,"binaryBase64":"AAE=","stringListValues":[],"binaryListBase64":[]},)"
            R"("a":{"dataType":"Binary.list","stringValue":null,"binaryBase64":null,"stringListValues":["x","y"],"binaryListBase64":["AA==","/w=="]},)"
            R"("b":{"dataType":"String","stringValue":"s","binaryBase64":null,"stringListValues":[],"binaryListBase64":[]}},)"
            R"("systemAttributes":{"ApproximateReceiveCount":"1","SentTimestamp":"1700000000000","SomethingNew":"v"}},)"
            R"({"id":"","body":"","attributes":{},"systemAttributes":{}}]})");
  EXPECT_EQ(codec::write(receive_result(Json::object())).dump(), R"({"messages":[]})");
}

TEST(SqsMessages, ABinaryValueThatIsNotBase64IsAMalformedAnswer) {
  for (const char* value : {R"("AAE")", R"("A=AE")", "5"}) {
    Json attrs = Json::parse(std::string(R"({"x":{"DataType":"Binary","BinaryValue":)") + value + "}}");
    EXPECT_THROW(message_attribute_records(&attrs), aws::AwsError) << value;
  }
}

// Messages may have been taken by the receive: an answer whose list cannot be read is a
// failure, never an empty queue.
TEST(SqsMessages, AMessagesFieldThatIsNoListOfObjectsIsAMalformedAnswer) {
  for (const char* answer : {R"({"Messages":{"MessageId":"m-1"}})", R"({"Messages":"m-1"})", R"({"Messages":7})",
                             R"({"Messages":[{"MessageId":"m-1"},"m-2"]})"}) {
    EXPECT_THROW(receive_result(Json::parse(answer)), aws::AwsError) << answer;
  }
  for (const char* empty : {R"({})", R"({"Messages":null})", R"({"Messages":[]})"}) {
    EXPECT_TRUE(receive_result(Json::parse(empty)).messages.empty()) << empty;
  }
}

}  // namespace sqs_messages_test
