// Topic names are checked as Kafka checks them before any command sends one to a broker or
// puts it into a sentence: a NUL byte or a slash never gets that far.
#include <gtest/gtest.h>

#include "kafka/kafka_texts.hpp"
#include "support/command_harness.hpp"

namespace calderix::kafka {
namespace {

using testing::CommandHarness;

TEST(KafkaTopicNames, EveryTopicCommandRefusesANameKafkaWouldRefuse) {
  CommandHarness commands(CommandHarness::quiet());
  const Json read = {{"topic", "orders"}, {"start", {{"kind", "latest"}}}, {"limit", 1}};
  const std::vector<std::pair<std::string, std::function<Json(const std::string&)>>> calls = {
      {"kafka_topic_detail", [](const std::string& t) { return Json{{"tunnelId", "t"}, {"topic", t}}; }},
      {"kafka_read_message",
       [](const std::string& t) { return Json{{"tunnelId", "t"}, {"topic", t}, {"partition", 0}, {"offset", 0}}; }},
      {"kafka_key_partition", [](const std::string& t) { return Json{{"tunnelId", "t"}, {"topic", t}, {"key", "k"}}; }},
      {"kafka_read_messages",
       [&](const std::string& t) {
         Json r = read;
         r["topic"] = t;
         return Json{{"tunnelId", "t"}, {"request", r}};
       }},
      {"kafka_tail_start",
       [&](const std::string& t) {
         Json r = read;
         r["topic"] = t;
         return Json{{"tunnelId", "t"}, {"request", r}};
       }},
  };
  const std::vector<std::string> bad = {std::string("ord\0ers", 7), "", ".", "..", "a b", "a/b", "ordré",
                                        std::string(250, 'a')};
  for (const auto& [command, args] : calls) {
    for (const auto& name : bad) {
      EXPECT_EQ(commands.refused(command, args(name)), texts::kBadTopicName) << command << " " << name.size();
    }
    // A good name passes the check and meets the next one: no such tunnel here.
    EXPECT_NE(commands.refused(command, args(std::string(249, 'a'))), texts::kBadTopicName) << command;
    EXPECT_NE(commands.refused(command, args("orders.v1_x-y")), texts::kBadTopicName) << command;
  }
}

}  // namespace
}  // namespace calderix::kafka
