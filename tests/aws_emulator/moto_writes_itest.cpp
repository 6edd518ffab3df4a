// The writes a user makes, from the dispatcher to moto_server, each read back through the
// program's own read commands and through what moto holds.
#include <gtest/gtest.h>

#include "aws_emulator/moto_suite.hpp"

namespace moto_writes_itest {

using namespace calderix;
using namespace calderix::testing;

namespace {

// Changes seeded resources through the program's commands and reads the result back with its read
// commands. Each test seeds its section, checks what the changing command itself answers, then
// asks for the state moto now holds. The steps inside a test build on each other, for example a
// rename works on the key the copy has just made, so their order matters. Nothing carries over to
// the next test, because the fixture resets the emulator.
class MotoWrites : public MotoSuite {};

}  // namespace

TEST_F(MotoWrites, Ec2StopAndStart) {
  const Json seeded = seed("ec2");
  const Json instance = at({{"instance", seeded["instances"][0]}});
  // The stop call answers with the transitional state, while the next read already shows the final
  // one, since moto completes the change at once. Starting below follows the same pattern.
  Json stopping = ok("stop_ec2_instance", at({{"instance", seeded["instances"][0]}, {"hibernate", false}}));
  EXPECT_EQ(stopping["currentState"], "stopping") << stopping.dump();
  EXPECT_EQ(ok("get_ec2_instance_state", instance)["state"], "stopped");
  Json starting = ok("start_ec2_instance", instance);
  EXPECT_EQ(starting["currentState"], "pending") << starting.dump();
  EXPECT_EQ(ok("get_ec2_instance_state", instance)["state"], "running");
}

TEST_F(MotoWrites, S3UploadCopyRenameAndDelete) {
  const Json seeded = seed("s3");
  auto in_bucket = [&](Json more) {
    Json a = {{"profile", "moto"}, {"bucket", seeded["bucket"]}};
    a.update(more);
    return a;
  };
  const std::string text = "caf\xc3\xa9 \xe2\x98\x95";
  Json bytes = Json::array();
  // The loop variable is unsigned so that bytes above 127 stay positive: the first byte of the
  // accented letter becomes 195, not -61.
  for (unsigned char c : text) bytes.push_back(c);
  EXPECT_EQ(ok("upload_file", in_bucket({{"key", "up/new file.txt"}, {"body", bytes}, {"contentType", "text/plain"}})),
            Json(true));
  EXPECT_EQ(ok("get_file_content", in_bucket({{"key", "up/new file.txt"}})), text);
  EXPECT_EQ(ok("copy_object", in_bucket({{"sourceKey", "up/new file.txt"}, {"destKey", "up/copy \u00e9.txt"}})), Json(true));
  EXPECT_EQ(ok("rename_object", in_bucket({{"oldKey", "up/copy \u00e9.txt"}, {"newKey", "up/renamed.txt"}})), Json(true));
  EXPECT_EQ(ok("get_file_content", in_bucket({{"key", "up/renamed.txt"}})), text);
  EXPECT_EQ(ok("delete_object", in_bucket({{"key", "up/new file.txt"}})), Json(true));
  // Three keys have existed under up/. One was deleted and one renamed, so finding only
  // up/renamed.txt also proves that the rename removed its old key.
  Json left = ok("list_objects", in_bucket({{"prefix", "up/"}}));
  EXPECT_EQ(each(left["objects"], "key"), std::vector<std::string>{"up/renamed.txt"});
}

TEST_F(MotoWrites, SqsReceive) {
  const Json seeded = seed("sqs");
  // The visibility timeout of 30 seconds has to outlast the queue read at the end, or the messages
  // would count as available again.
  Json args = at({{"queueUrl", seeded["urls"]["orders"]}, {"maxMessages", 10}, {"visibilityTimeout", 30},
                  {"waitSeconds", 0}, {"acknowledged", true}});
  Json got = ok("receive_sqs_messages", args);
  EXPECT_EQ(sorted(each(got["messages"], "body")), strings(seeded["bodies"]));
  for (const auto& m : got["messages"]) {
    EXPECT_EQ(m["attributes"]["kind"]["stringValue"], "order") << m.dump();
    // SQS delivers this count as a string; "1" means the message was handed out for the first
    // time.
    EXPECT_EQ(m["systemAttributes"]["ApproximateReceiveCount"], "1") << m.dump();
  }
  // Received and not yet visible again: in flight.
  Json queue = ok("get_sqs_queue", at({{"queueUrl", seeded["urls"]["orders"]}}));
  EXPECT_EQ(queue["available"], 0);
  EXPECT_EQ(queue["inFlight"], 2);
}

TEST_F(MotoWrites, StepFunctionsStartAndStop) {
  const Json seeded = seed("sfn");
  const std::string machine = seeded["machines"]["refunds"];
  // The input is a string holding JSON text, not a nested object.
  Json started = ok("start_sfn_execution", at({{"arn", machine}, {"name", "by-hand"}, {"input", "{\"n\": 1.50}"}}));
  const std::string run = started["arn"];
  EXPECT_EQ(run, "arn:aws:states:eu-west-1:123456789012:execution:refunds:by-hand");
  EXPECT_EQ(ok("describe_sfn_execution", at({{"arn", run}}))["status"], "RUNNING");
  EXPECT_TRUE(ok("stop_sfn_execution", at({{"arn", run}, {"cause", "asked"}})).is_null());
  EXPECT_EQ(ok("describe_sfn_execution", at({{"arn", run}}))["status"], "ABORTED");
}

TEST_F(MotoWrites, EcsUpdateService) {
  const Json seeded = seed("ecs");
  Json started = ok("update_ecs_service", at({{"cluster", "prod"}, {"service", "web"}, {"taskDefinition", "web:2"}}));
  EXPECT_EQ(started["service"], "web");
  // moto keeps the task definition as the request named it ("web:2"); AWS answers with its
  // full ARN. Either names the seeded revision.
  const std::string arn = seeded["taskDefinitions"][1];
  // Checks the update's own answer and then a fresh read of the service. Both values are copied
  // into the list, so neither refers to an answer that is already gone.
  for (const Json& named : {started["taskDefinition"],
                            ok("get_ecs_service", at({{"cluster", "prod"}, {"service", "web"}}))["taskDefinition"]}) {
    EXPECT_TRUE(named == arn || named == "web:2") << named;
  }
}

}  // namespace moto_writes_itest
