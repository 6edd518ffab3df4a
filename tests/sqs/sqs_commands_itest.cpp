// The SQS commands from the dispatcher to the fake AWS endpoint's SQS worlds (tests/fakes/aws)
// and back: argument reading, the one-attempt client, SigV4, JSON 1.0 and the program's records.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "aws/http/http_client.hpp"
#include "aws/aws_test_support.hpp"
#include "sqs/sqs_commands.hpp"
#include "support/aws_profiles.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"

namespace sqs_commands_itest {

using namespace calderix;
using namespace calderix::testing;

namespace {

FakeAws* fake = nullptr;

std::string url(const std::string& region, const std::string& name) {
  return "https://sqs." + region + ".amazonaws.com/123456789012/" + name;
}

class SqsCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fake = new FakeAws(); }
  static void TearDownTestSuite() {
    delete fake;
    fake = nullptr;
  }

  void SetUp() override {
    if (!fake || !fake->available()) GTEST_SKIP() << "node or the fake endpoint is not available";
    write_aws_profiles(home,
                       "[profile test]\nregion = eu-west-1\n[profile denied]\nregion = eu-west-1\n"
                       "[profile noregion]\n",
                       static_keys("test", "AKIDFAKESQS", "fake-secret-key") +
                           static_keys("denied", "AKIDDENIEDSQS", "fake-secret-key") +
                           static_keys("noregion", "AKIDFAKESQS", "fake-secret-key"));
    ::setenv("AWS_ENDPOINT_URL_SQS", fake->url().c_str(), 1);
    ::unsetenv("AWS_REGION");  // it would choose the region of every profile, as for the aws CLI
    fake->reset();
    // A blocking pool larger than the eight depth reads, so the limit is ours, not the pool's.
    commands.emplace(BackendOptions{.runtime = {2, 10}, .open_activity_log = false, .install_panic_hook = false},
                     std::chrono::seconds(30));
  }
  void TearDown() override {
    commands.reset();
    ::unsetenv("AWS_ENDPOINT_URL_SQS");
    ::unsetenv("AWS_REGION");
  }

  Json ok(const std::string& name, Json args) { return commands->ok(name, std::move(args)); }
  std::string refused(const std::string& name, Json args) { return commands->refused(name, std::move(args)); }
  Json requests() { return fake->requests(); }
  Json receive_args(std::string queue) {
    return {{"profile", "test"}, {"region", ""}, {"queueUrl", std::move(queue)}, {"maxMessages", 10},
            {"visibilityTimeout", 30}, {"waitSeconds", 0}, {"acknowledged", true}};
  }

  TempHome home;
  std::optional<CommandHarness> commands;
};

}  // namespace

TEST_F(SqsCommands, ListsTheRegionsQueuesSortedByBytes) {
  Json list = ok("list_sqs_queues", {{"profile", " test "}, {"region", " "}});
  EXPECT_EQ(list["region"], "eu-west-1");
  std::vector<std::string> names;
  for (auto& q : list["queues"]) names.push_back(q["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Beta", "alpha", "alpha-1", "broken-policy", "failing", "foreign",
                                             "jobs.fifo", "orders", "orders-dlq"}));
  EXPECT_EQ(list["queues"][7].dump(), R"({"name":"orders","url":")" + url("eu-west-1", "orders") + R"("})");
  auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["headers"]["x-amz-target"], "AmazonSQS.ListQueues");
  EXPECT_EQ(sent[0]["params"].dump(), R"({"MaxResults":1000})");
  EXPECT_EQ(sent[0]["region"], "eu-west-1");

  // The URL of another region and the one that is no queue URL are left out, and said.
  EXPECT_EQ(list["note"], "AWS listed queue URLs that are not valid for this region (2 left out); they cannot be opened.");

  EXPECT_EQ(ok("list_sqs_queues", {{"profile", "test"}, {"region", "eu-north-1"}}).dump(),
            R"({"region":"eu-north-1","queues":[]})");
}

TEST_F(SqsCommands, AHugeQueueUrlIsLeftOutWithASentenceNotAnEmptyList) {
  const std::string huge = url("eu-west-1", std::string(5 * 1024 * 1024, 'q'));
  fake->fixture("sqs", "ListQueues", {{"response", {{"QueueUrls", Json::array({huge, url("eu-west-1", "kept")})}}}});
  Json list = ok("list_sqs_queues", {{"profile", "test"}, {"region", ""}});
  ASSERT_EQ(list["queues"].size(), 1u);
  EXPECT_EQ(list["queues"][0]["name"], "kept");
  EXPECT_EQ(list["note"], "AWS listed queue URLs that are not valid for this region (1 left out); they cannot be opened.");
}

TEST_F(SqsCommands, ListsEveryPage) {
  fake->reset();
  Json list = ok("list_sqs_queues", {{"profile", "test"}, {"region", "us-west-2"}});
  EXPECT_EQ(list["queues"].size(), 2500u);
  EXPECT_EQ(list["queues"][2499]["name"], "q-2499");
  auto sent = requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2]["params"]["NextToken"], "page-2000");
}

TEST_F(SqsCommands, RefusalsAndFailuresBecomeSqsSentences) {
  // The denial names an SSO role and the word "token": still a refusal, not a sign-in.
  EXPECT_EQ(refused("list_sqs_queues", {{"profile", "denied"}, {"region", ""}}),
            "AWS profile lacks permission to list SQS queues.");
  EXPECT_EQ(refused("list_sqs_queues", {{"profile", "noregion"}, {"region", ""}}),
            "AWS profile has no default region. Choose a region first.");
  EXPECT_EQ(refused("list_sqs_queues", {{"profile", " "}, {"region", ""}}), "Select an AWS profile first.");
  EXPECT_EQ(refused("list_sqs_queues", {{"profile", "test"}, {"region", "EU"}}), "Choose a valid AWS region.");
  fake->reset();
  fake->fault({{"kind", "expiredToken"}, {"operation", "ListQueues"}});
  EXPECT_EQ(refused("list_sqs_queues", {{"profile", "test"}, {"region", ""}}),
            "AWS profile 'test' is not authenticated: AWS did not accept its access keys (expired or not valid). Update "
            "them with `aws configure --profile test`, then try again.");
  fake->reset();
  fake->fault({{"kind", "throttling"}, {"operation", "ListQueues"}});
  EXPECT_EQ(refused("list_sqs_queues", {{"profile", "test"}, {"region", ""}}),
            "Could not list SQS queues. Check the profile, region, and queue permissions.");
  EXPECT_EQ(requests().size(), 1u);  // never retried
}

TEST_F(SqsCommands, QueueDetailAfterTheIdentityCheck) {
  Json d = ok("get_sqs_queue", {{"profile", "test"}, {"region", ""}, {"queueUrl", url("eu-west-1", "orders")}});
  EXPECT_EQ(d.dump(), R"({"name":"orders","url":")" + url("eu-west-1", "orders") +
                          R"(","arn":"arn:aws:sqs:eu-west-1:123456789012:orders","fifo":false,"available":12,)"
                          R"("inFlight":3,"delayed":1,"visibilityTimeout":30,"retentionSeconds":345600,)"
                          R"("deadLetterTargetArn":"arn:aws:sqs:eu-west-1:123456789012:orders-dlq"})");
  EXPECT_EQ(requests()[0]["params"]["AttributeNames"].dump(), R"(["All"])");
  Json fifo = ok("get_sqs_queue", {{"profile", "test"}, {"region", ""}, {"queueUrl", url("eu-west-1", "jobs.fifo")}});
  EXPECT_TRUE(fifo["fifo"].get<bool>());
  Json broken =
      ok("get_sqs_queue", {{"profile", "test"}, {"region", ""}, {"queueUrl", url("eu-west-1", "broken-policy")}});
  EXPECT_TRUE(broken["deadLetterTargetArn"].is_null());

  struct Case {
    std::string queue_url, text;
  };
  for (const auto& c : std::vector<Case>{
           {url("eu-west-1", "foreign"), "Queue identity does not match the selected region."},
           {url("eu-west-1", "failing"),
            "Could not read SQS queue details. Check the profile, region, and queue permissions."},
           {url("eu-west-1", "gone"), "Could not read SQS queue details. Check the profile, region, and queue permissions."},
           {url("us-east-1", "orders"), "Invalid SQS queue URL for the selected region."},
       }) {
    fake->reset();
    EXPECT_EQ(refused("get_sqs_queue", {{"profile", "test"}, {"region", ""}, {"queueUrl", c.queue_url}}), c.text)
        << c.queue_url;
    EXPECT_EQ(requests().size(), c.queue_url.find("us-east-1") == std::string::npos ? 1u : 0u) << c.queue_url;
  }
}

TEST_F(SqsCommands, DepthsReadEightAtATimeAndDropFailures) {
  Json urls = Json::array();
  for (int i = 0; i < 20; ++i) urls.push_back(url("ap-south-1", fmt::format("busy-{:02}", i)));
  for (int i = 0; i < 4; ++i) urls.push_back(url("ap-south-1", fmt::format("down-{:02}", i)));
  urls.push_back(url("ap-south-1", "busy-00"));      // twice: read twice
  urls.push_back(url("eu-west-1", "orders"));        // another region: dropped unread
  Json depths = ok("sqs_queue_depths", {{"profile", "test"}, {"region", "ap-south-1"}, {"queueUrls", urls}});
  ASSERT_TRUE(depths.is_array());
  EXPECT_EQ(depths.size(), 21u);
  std::uint64_t most = 0;
  std::multiset<std::string> seen;
  for (auto& d : depths) {
    most = std::max(most, d["delayed"].get<std::uint64_t>());  // reads in flight when it arrived
    seen.insert(d["url"]);
  }
  // Never more than eight at once; several at once (how many overlap depends on the machine's load).
  EXPECT_LE(most, 8u);
  EXPECT_GE(most, 4u);
  EXPECT_EQ(seen.count(url("ap-south-1", "busy-00")), 2u);
  EXPECT_EQ(seen.count(url("ap-south-1", "down-00")), 0u);
  auto sent = requests();
  EXPECT_EQ(sent.size(), 25u);
  EXPECT_EQ(sent[0]["params"]["AttributeNames"].dump(),
            R"(["ApproximateNumberOfMessages","ApproximateNumberOfMessagesNotVisible","ApproximateNumberOfMessagesDelayed"])");
}

TEST_F(SqsCommands, DepthLimitsAndEmptyLists) {
  Json many = Json::array();
  for (int i = 0; i < 1001; ++i) many.push_back(url("eu-west-1", "orders"));
  EXPECT_EQ(refused("sqs_queue_depths", {{"profile", " "}, {"region", ""}, {"queueUrls", many}}),
            "Too many queues to read depth for.");
  EXPECT_EQ(requests().size(), 0u);
  many.erase(many.size() - 1);
  EXPECT_EQ(ok("sqs_queue_depths", {{"profile", "test"}, {"region", ""}, {"queueUrls", many}}).size(), 1000u);
  EXPECT_EQ(ok("sqs_queue_depths", {{"profile", "test"}, {"region", ""}, {"queueUrls", Json::array()}}).dump(), "[]");
  EXPECT_EQ(refused("sqs_queue_depths", {{"profile", "noregion"}, {"region", ""}, {"queueUrls", Json::array()}}),
            "AWS profile has no default region. Choose a region first.");
  EXPECT_EQ(ok("sqs_queue_depths", {{"profile", "denied"}, {"region", ""}, {"queueUrls", {url("eu-west-1", "orders")}}})
                .dump(),
            "[]");
}

TEST_F(SqsCommands, ReceiveOnlyAfterTheAcknowledgementAndWithinLimits) {
  Json args = receive_args(url("eu-west-1", "orders"));
  struct Case {
    std::string key;
    Json value;
    bool accepted;
  };
  for (const auto& c : std::vector<Case>{{"maxMessages", 1, true},     {"maxMessages", 10, true},
                                         {"maxMessages", 0, false},    {"maxMessages", 11, false},
                                         {"visibilityTimeout", 0, true}, {"visibilityTimeout", 43200, true},
                                         {"visibilityTimeout", 43201, false}, {"visibilityTimeout", -1, false},
                                         {"waitSeconds", 20, true},   {"waitSeconds", 21, false}}) {
    Json a = args;
    a[c.key] = c.value;
    a["queueUrl"] = url("eu-west-1", "empty-or-missing");  // an accepted one goes on to the URL check
    a["region"] = "us-east-1";
    EXPECT_EQ(refused("receive_sqs_messages", a),
              c.accepted ? "Invalid SQS queue URL for the selected region."
                         : "Receive up to 10 messages, with visibility 0–43200 seconds and wait 0–20 seconds.")
        << c.key << " " << c.value;
    a["acknowledged"] = false;
    EXPECT_EQ(refused("receive_sqs_messages", a), "Acknowledge the effects of receiving messages first.");
  }
  EXPECT_EQ(requests().size(), 0u);

  Json got = ok("receive_sqs_messages", args);
  ASSERT_EQ(got["messages"].size(), 2u);
  EXPECT_EQ(got["messages"][0]["attributes"].dump(),
            R"({"Payload":{"dataType":"Binary","stringValue":null,"binaryBase64":"AAEC/w==","stringListValues":[],"binaryListBase64":[]},)"
            R"("tags":{"dataType":"String.list","stringValue":null,"binaryBase64":null,"stringListValues":["a","b"],"binaryListBase64":["AA==","/w=="]},)"
            R"("trace":{"dataType":"String","stringValue":"abc-123","binaryBase64":null,"stringListValues":[],"binaryListBase64":[]}})");
  EXPECT_EQ(got["messages"][0]["systemAttributes"].dump(),
            R"({"ApproximateReceiveCount":"1","MessageGroupId":"g1","SenderId":"AIDAEXAMPLE","SentTimestamp":"1714564800000"})");
  EXPECT_EQ(got["messages"][1].dump(),
            R"({"id":"d6790f8d-d575-4f01-bc51-40122EXAMPLE","body":"plain text","attributes":{},"systemAttributes":{}})");
  auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["params"].dump(),
            R"({"QueueUrl":")" + url("eu-west-1", "orders") +
                R"(","MaxNumberOfMessages":10,"VisibilityTimeout":30,"WaitTimeSeconds":0,)"
                R"("MessageSystemAttributeNames":["All"],"MessageAttributeNames":["All"]})");
  EXPECT_EQ(ok("receive_sqs_messages", receive_args(url("eu-west-1", "alpha"))).dump(), R"({"messages":[]})");
}

TEST_F(SqsCommands, AFailedReceiveIsNeverRepeated) {
  struct Case {
    Json fault;
    std::string text;
  };
  for (const auto& c : std::vector<Case>{
           {{{"kind", "throttling"}, {"operation", "ReceiveMessage"}},
            "Could not confirm the receive result. The queue may have delivered messages; check its state before trying again."},
           {{{"kind", "serverError"}, {"operation", "ReceiveMessage"}},
            "Could not confirm the receive result. The queue may have delivered messages; check its state before trying again."},
           {{{"kind", "accessDenied"}, {"operation", "ReceiveMessage"}},
            "AWS profile lacks permission to receive SQS messages."},
       }) {
    fake->reset();
    fake->fault(c.fault);
    EXPECT_EQ(refused("receive_sqs_messages", receive_args(url("eu-west-1", "orders"))), c.text);
    EXPECT_EQ(requests().size(), 1u);
  }
}

TEST_F(SqsCommands, AReceiveThatTimesOutCannotBeConfirmed) {
  fake->fault({{"kind", "slow"}, {"operation", "ReceiveMessage"}, {"delayMs", 3000}});
  aws::ConfigLoader base = aws::new_config_loader();
  aws::HttpSettings settings;
  settings.read_timeout = std::chrono::milliseconds(200);
  base.http = std::make_shared<aws::HttpClient>(&aws::test::transfer_pool(), settings);
  sqs::ReceiveRequest r{"test", "", url("eu-west-1", "orders"), 1, 0, 0, true};
  try {
    run_task(sqs::receive_sqs_messages(r, base));
    ADD_FAILURE() << "the receive answered";
  } catch (const UserError& e) {
    EXPECT_STREQ(e.what(),
                 "Could not confirm the receive result. The queue may have delivered messages; check its state before "
                 "trying again.");
  }
  EXPECT_EQ(requests().size(), 1u);
}

TEST_F(SqsCommands, ALongPollMayStaySilentForItsWaitBeyondTheTransportsIdleLimit) {
  // SQS sends nothing while it waits for messages; the wait asked for is not a dead connection.
  fake->fault({{"kind", "slow"}, {"operation", "ReceiveMessage"}, {"delayMs", 600}});
  aws::ConfigLoader base = aws::new_config_loader();
  aws::HttpSettings settings;
  settings.read_timeout = std::chrono::milliseconds(200);
  base.http = std::make_shared<aws::HttpClient>(&aws::test::transfer_pool(), settings);
  sqs::ReceiveRequest r{"test", "", url("eu-west-1", "orders"), 2, 0, 1, true};
  EXPECT_EQ(run_task(sqs::receive_sqs_messages(r, base)).messages.size(), 2u);
  EXPECT_EQ(requests().size(), 1u);
}

}  // namespace sqs_commands_itest
