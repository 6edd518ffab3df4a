// The ECS commands from the dispatcher to the fake AWS endpoint's ECS world (tests/fakes/aws)
// and back: argument reading, the client layer over JSON 1.1 and query, SigV4 and the records.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "aws/aws_test_support.hpp"
#include "core/errors.hpp"
#include "ecs/ecs_commands.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"

namespace ecs_commands_itest {

using namespace calderix;
using namespace calderix::testing;

namespace {

// One endpoint serves the whole suite. SetUp resets it, so requests recorded by one test do not
// count in the next.
FakeAws* fake = nullptr;

// Runs commands by name with JSON arguments, as a caller of the dispatcher would, and looks at
// both ends: ok and refused give the answer or the error sentence, while sent shows what reached
// the endpoint.
class EcsCommands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fake = new FakeAws({"--settle-after", "1"}); }
  static void TearDownTestSuite() {
    delete fake;
    fake = nullptr;
  }

  void SetUp() override {
    // Skipping returns from SetUp at once and leaves commands empty. TearDown still runs, where
    // resetting an empty optional does nothing.
    if (!fake || !fake->available()) GTEST_SKIP() << "node or the fake endpoint is not available";
    const auto aws = home.home() / ".aws";
    std::filesystem::create_directories(aws);
    // The two profiles share a region and differ in their access key ID, which a signed request
    // carries in readable form, so the endpoint can tell them apart.
    std::ofstream(aws / "config") << "[profile test]\nregion = eu-west-1\n[profile denied]\nregion = eu-west-1\n";
    std::ofstream(aws / "credentials") << "[test]\naws_access_key_id = AKIDFAKEECS\naws_secret_access_key = fake-secret-key\n"
                                          "[denied]\naws_access_key_id = AKIDDENIEDECS\naws_secret_access_key = fake-secret-key\n";
    // Variables such as these can take precedence over the files just written, so the settings of
    // whoever runs the tests must not reach the commands.
    for (const char* v : {"AWS_PROFILE", "AWS_REGION", "AWS_DEFAULT_REGION", "AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY",
                          "AWS_SESSION_TOKEN", "AWS_CONFIG_FILE", "AWS_SHARED_CREDENTIALS_FILE"}) {
      ::unsetenv(v);
    }
    ::setenv("AWS_ENDPOINT_URL", fake->url().c_str(), 1);
    fake->reset();
    // Created last, when the home folder, the profiles and the endpoint address are in place, and
    // destroyed in TearDown before the address is removed.
    commands.emplace(BackendOptions{.runtime = {2, 2}, .open_activity_log = false, .install_panic_hook = false},
                     std::chrono::seconds(30));
  }
  void TearDown() override {
    commands.reset();
    ::unsetenv("AWS_ENDPOINT_URL");
  }

  Json ok(const std::string& name, Json args) { return commands->ok(name, std::move(args)); }
  std::string refused(const std::string& name, Json args) { return commands->refused(name, std::move(args)); }

  // The requests of one operation, in order.
  std::vector<Json> sent(const std::string& operation) {
    // Copies the matching records in the order the endpoint kept them, so an index into the result
    // is the position of that call.
    std::vector<Json> out;
    for (auto& r : fake->requests()) {
      if (r["operation"] == operation) out.push_back(r);
    }
    return out;
  }

  // The extra arguments are written last, so they would replace profile or region if they carried
  // those keys.
  static Json in(const std::string& region, Json extra = Json::object()) {
    Json args = {{"profile", "test"}, {"region", region}};
    for (auto& [k, v] : extra.items()) args[k] = v;
    return args;
  }

  // Declared before commands, so the temporary home outlives the backend that works in it.
  TempHome home;
  std::optional<CommandHarness> commands;
};

std::vector<std::string> names(const Json& list) {
  std::vector<std::string> out;
  for (const auto& e : list) out.push_back(e["name"]);
  return out;
}

}  // namespace

TEST_F(EcsCommands, ClustersPagedDescribedAndSorted) {
  // This region has no clusters. With no names to describe, the second call must be left out, not
  // sent with an empty list.
  Json none = ok("list_ecs_clusters", in("eu-north-1"));
  EXPECT_EQ(none.dump(), R"({"region":"eu-north-1","clusters":[],"truncated":false})");
  EXPECT_TRUE(sent("DescribeClusters").empty());

  fake->reset();
  Json many = ok("list_ecs_clusters", in("us-west-2"));
  EXPECT_EQ(many["clusters"].size(), 120u);
  EXPECT_FALSE(many["truncated"].get<bool>());
  auto describes = sent("DescribeClusters");
  // 120 clusters are described in runs of 100 at most: one of 100 and one of 20.
  ASSERT_EQ(describes.size(), 2u);
  EXPECT_EQ(describes[0]["params"]["clusters"].size(), 100u);
  EXPECT_EQ(describes[1]["params"]["clusters"].size(), 20u);
  EXPECT_EQ(describes[0]["params"]["include"], Json::array({"SETTINGS"}));
  // The token of the first page must come back unchanged in the request for the second.
  EXPECT_EQ(sent("ListClusters")[1]["params"]["nextToken"], "100");

  fake->reset();
  Json cut = ok("list_ecs_clusters", in("ap-south-1"));
  // The list stops at 500 clusters, which takes five pages of 100. The flag tells the caller that
  // there are more, and no sixth page is requested.
  EXPECT_EQ(cut["clusters"].size(), 500u);
  EXPECT_TRUE(cut["truncated"].get<bool>());
  EXPECT_EQ(sent("ListClusters").size(), 5u);
  EXPECT_EQ(sent("DescribeClusters").size(), 5u);

  Json mixed = ok("list_ecs_clusters", in("us-east-1"));
  // Names are ordered without regard to case, so alpha comes before beta and not after all the
  // capitals. The name starting with an umlaut follows the ASCII ones.
  EXPECT_EQ(names(mixed["clusters"]), (std::vector<std::string>{"Alpha", "alpha", "bare", "beta", "\u00c4rger"}));
  EXPECT_TRUE(mixed["clusters"][1]["containerInsights"].is_null());  // its first entry has no value
  EXPECT_EQ(mixed["clusters"][4]["containerInsights"], "enhanced");
  EXPECT_EQ(mixed["clusters"][3]["activeServices"], 23);
}

TEST_F(EcsCommands, ServicesInRunsOfTen) {
  Json list = ok("list_ecs_services", in("us-east-1", {{"cluster", " beta "}}));
  EXPECT_EQ(list["services"].size(), 23u);
  auto describes = sent("DescribeServices");
  // 23 services in runs of ten give calls of 10, 10 and 3.
  ASSERT_EQ(describes.size(), 3u);
  EXPECT_EQ(describes[0]["params"]["services"].size(), 10u);
  EXPECT_EQ(describes[2]["params"]["services"].size(), 3u);
  // The spaces around the cluster name were trimmed before it was sent.
  EXPECT_EQ(describes[0]["params"]["cluster"], "beta");
  EXPECT_FALSE(describes[0]["params"].contains("include"));
  EXPECT_EQ(list["services"][1]["name"], "svc-01");
  EXPECT_TRUE(list["services"][1]["rolloutState"].is_null());  // "primary" in lower case is not primary
  EXPECT_EQ(list["services"][1]["deployments"], 2);

  // A blank name is refused as invalid input. The name below is well formed, so its sentence
  // speaks of a cluster that could not be found.
  EXPECT_EQ(refused("list_ecs_services", in("us-east-1", {{"cluster", "  "}})), "Choose a valid ECS cluster.");
  EXPECT_EQ(refused("list_ecs_services", in("us-east-1", {{"cluster", "gone"}})),
            "Cluster not found in the selected region.");
}

TEST_F(EcsCommands, ServiceDetail) {
  Json detail = ok("get_ecs_service", in("us-east-1", {{"cluster", "beta"}, {"service", "svc-02"}}));
  // 100 events are expected, and none of them may lack a date, since the order depends on it.
  ASSERT_EQ(detail["events"].size(), 100u);
  for (const auto& e : detail["events"]) EXPECT_FALSE(e["createdAt"].is_null());
  EXPECT_GE(detail["events"][0]["createdAt"].get<std::int64_t>(), detail["events"][99]["createdAt"].get<std::int64_t>());

  // The cluster may be given as a full ARN as well as by its short name.
  Json web = ok("get_ecs_service", in("eu-west-1", {{"cluster", "arn:aws:ecs:eu-west-1:123456789012:cluster/prod"},
                                                    {"service", "web"}}));
  EXPECT_EQ(web["loadBalancers"][0]["containerPort"], 8080);
  EXPECT_EQ(web["network"].dump(), R"({"subnets":["subnet-0a1","subnet-0b2"],"securityGroups":["sg-0web"],"assignPublicIp":false})");
  EXPECT_EQ(web["deploymentController"], "ECS");
  EXPECT_TRUE(web["circuitBreakerRollback"].get<bool>());

  EXPECT_EQ(refused("get_ecs_service", in("eu-west-1", {{"cluster", "prod"}, {"service", "nope"}})),
            "Service not found or no longer active.");
  // Both inputs are bad here, and the sentence about the cluster shows that it is checked before
  // the service.
  EXPECT_EQ(refused("get_ecs_service", in("eu-west-1", {{"cluster", ""}, {"service", "a b"}})),
            "Choose a valid ECS cluster.");
}

TEST_F(EcsCommands, UpdateForcesADeploymentThatRollsOut) {
  // A blank task definition is an error and must not be taken for "keep the current one", which
  // null stands for below. Nothing may be sent for it.
  EXPECT_EQ(refused("update_ecs_service", in("eu-west-1", {{"cluster", "prod"}, {"service", "web"}, {"taskDefinition", " "}})),
            "Choose a valid task definition.");
  EXPECT_TRUE(sent("UpdateService").empty());

  Json started = ok("update_ecs_service", in("eu-west-1", {{"cluster", "prod"}, {"service", "web"}, {"taskDefinition", nullptr}}));
  EXPECT_EQ(started["service"], "web");
  EXPECT_EQ(started["taskDefinition"], "arn:aws:ecs:eu-west-1:123456789012:task-definition/web:5");
  // With null the request has no taskDefinition key, so the service keeps web:5 and the forced
  // deployment restarts it on the same revision.
  EXPECT_EQ(sent("UpdateService")[0]["params"].dump(), R"({"cluster":"prod","service":"web","forceNewDeployment":true})");
  const Json args = in("eu-west-1", {{"cluster", "prod"}, {"service", "web"}});
  EXPECT_EQ(ok("get_ecs_service", args)["deployments"][0]["rolloutState"], "COMPLETED");

  // Here a revision is named. Its rollout fails, yet the service already reports the new revision,
  // so taskDefinition alone does not show that a deployment worked.
  ok("update_ecs_service", in("eu-west-1", {{"cluster", "prod"}, {"service", "api"}, {"taskDefinition", "api:1"}}));
  Json failed = ok("get_ecs_service", in("eu-west-1", {{"cluster", "prod"}, {"service", "api"}}));
  EXPECT_EQ(failed["deployments"][0]["rolloutState"], "FAILED");
  EXPECT_EQ(failed["taskDefinition"], "arn:aws:ecs:eu-west-1:123456789012:task-definition/api:1");

  // The refusal names an AWSReservedSSO_ role: still a missing permission, not a sign-in.
  Json denied = args;
  // These arguments leave taskDefinition out entirely, so a missing key is accepted just like
  // null.
  denied["profile"] = "denied";
  EXPECT_EQ(refused("update_ecs_service", denied), "AWS profile lacks permission to start the deployment.");
}

TEST_F(EcsCommands, TasksNewestFirst) {
  // A valid set of arguments. Each case below changes one of them, so the sentence can come from
  // that change alone.
  const Json base = in("us-east-1", {{"cluster", "beta"}, {"desiredStatus", "RUNNING"}, {"maxTasks", 500}});
  struct Case {
    Json change;
    std::string sentence;
  };
  for (const auto& c : std::vector<Case>{{{{"maxTasks", 0}}, "Load between 1 and 500 tasks."},
                                         {{{"maxTasks", 501}}, "Load between 1 and 500 tasks."},
                                         {{{"desiredStatus", "running"}}, "Choose RUNNING, PENDING, or STOPPED tasks."},
                                         {{{"desiredStatus", "ALL"}}, "Choose RUNNING, PENDING, or STOPPED tasks."},
                                         {{{"service", "a b"}}, "Choose a valid ECS service."}}) {
    Json args = base;
    for (auto& [k, v] : c.change.items()) args[k] = v;
    EXPECT_EQ(refused("list_ecs_tasks", args), c.sentence);
  }
  // The bad arguments were refused before a request was made.
  EXPECT_TRUE(fake->requests().empty());

  Json args = base;
  // The service is given as an ARN, while the request must carry only its last part, svc-00.
  args["service"] = "arn:aws:ecs:us-east-1:123456789012:service/beta/svc-00";
  Json list = ok("list_ecs_tasks", args);
  EXPECT_EQ(list["tasks"].size(), 150u);
  EXPECT_FALSE(list["truncated"].get<bool>());
  EXPECT_EQ(sent("ListTasks")[0]["params"]["serviceName"], "svc-00");
  auto describes = sent("DescribeTasks");
  // 150 tasks are described in runs of at most 100, so the second call holds the remaining 50.
  ASSERT_EQ(describes.size(), 2u);
  EXPECT_EQ(describes[0]["params"]["tasks"].size(), 100u);
  EXPECT_EQ(describes[1]["params"]["tasks"].size(), 50u);
  // Neighbours are compared through the whole list, which also covers the join between the two
  // runs. Equal start times are allowed.
  for (std::size_t i = 1; i < list["tasks"].size(); ++i) {
    EXPECT_GE(list["tasks"][i - 1]["startedAt"].get<std::int64_t>(), list["tasks"][i]["startedAt"].get<std::int64_t>());
  }

  args["maxTasks"] = 100;
  // A service of only spaces is not refused as "a b" was. With 100 tasks wanted the list is full
  // and marked as cut.
  args["service"] = "   ";
  Json first = ok("list_ecs_tasks", args);
  EXPECT_EQ(first["tasks"].size(), 100u);
  EXPECT_TRUE(first["truncated"].get<bool>());

  Json prod = ok("list_ecs_tasks", in("eu-west-1", {{"cluster", "prod"}, {"service", "api"}, {"desiredStatus", "RUNNING"},
                                                    {"maxTasks", 10}}));
  std::vector<std::string> ips;
  for (const auto& t : prod["tasks"]) ips.push_back(t["privateIp"]);
  EXPECT_EQ(ips, (std::vector<std::string>{"10.0.1.20", "10.0.2.9"}));  // the second from its container

  Json stopped = ok("list_ecs_tasks", in("eu-west-1", {{"cluster", "prod"}, {"desiredStatus", "STOPPED"}, {"maxTasks", 5}}));
  ASSERT_EQ(stopped["tasks"].size(), 1u);
  EXPECT_EQ(stopped["tasks"][0]["containers"][0]["exitCode"], 137);
  EXPECT_EQ(stopped["tasks"][0]["revision"], 4);
}

TEST_F(EcsCommands, RevisionsAndDetail) {
  Json revisions = ok("list_ecs_task_definition_revisions", in("eu-west-1", {{"family", " web "}}));
  // familyPrefix matches by prefix, so the answer may hold other families that start with "web";
  // the command has to filter them out itself.
  EXPECT_EQ(sent("ListTaskDefinitions")[0]["params"].dump(), R"({"familyPrefix":"web","sort":"DESC","maxResults":25})");
  // The page of 25 also held web-api's two revisions, which the filter drops.
  ASSERT_EQ(revisions.size(), 23u);
  // 25 entries less 2 leave 23, which are the revisions from 30 down to 8.
  EXPECT_EQ(revisions[0]["revision"], 30);
  EXPECT_EQ(revisions[22]["revision"], 8);
  Json api = ok("list_ecs_task_definition_revisions", in("eu-west-1", {{"family", "web-api"}}));
  EXPECT_EQ(api.dump(), R"([{"arn":"arn:aws:ecs:eu-west-1:123456789012:task-definition/web-api:2","revision":2},)"
                        R"({"arn":"arn:aws:ecs:eu-west-1:123456789012:task-definition/web-api:1","revision":1}])");
  EXPECT_EQ(refused("list_ecs_task_definition_revisions", in("eu-west-1", {{"family", "web.1"}})),
            "Choose a valid task definition family.");

  Json detail = ok("get_ecs_task_definition", in("eu-west-1", {{"taskDefinition", "web:5"}}));
  EXPECT_EQ(detail["revision"], 5);
  // The time is in milliseconds: 1765965600 less 26 days of 86400 seconds is 1763719200, so the
  // expected value is 1763719200123 with the fraction kept.
  EXPECT_EQ(detail["registeredAt"], (1765965600LL - 86400 * 26) * 1000 + 123);
  EXPECT_EQ(detail["containers"][0]["awslogs"].dump(), R"({"group":"/ecs/web","region":"eu-west-1","streamPrefix":"ecs"})");
  // A dependency is flattened into one text, the container name followed by its condition in
  // brackets.
  EXPECT_EQ(detail["containers"][1]["dependsOn"], Json::array({"web (START)"}));
  EXPECT_EQ(refused("get_ecs_task_definition", in("eu-west-1", {{"taskDefinition", "nope:1"}})),
            "Could not describe the task definition. Check the profile, region, and permissions.");
}

TEST_F(EcsCommands, ADocumentAnswerThatIsNotJsonCannotBeRead) {
  // The answers fail in three ways: not JSON at all, JSON that breaks off, and well-formed JSON
  // nested 200 arrays deep. The status is 200 in each, so the refusal must come from reading the
  // body.
  struct Case {
    std::string content_type, body;
  } cases[] = {
      {"text/html", "<html><body>502 Bad Gateway</body></html>"},
      {"application/x-amz-json-1.1", R"({"taskDefinition": {"family": "web")"},
      {"application/x-amz-json-1.1", std::string(200, '[') + std::string(200, ']')},
  };
  for (const auto& c : cases) {
    fake->reset();
    fake->fault({{"kind", "raw"}, {"operation", "DescribeTaskDefinition"}, {"status", 200},
                 {"contentType", c.content_type}, {"body", c.body}});
    EXPECT_EQ(refused("get_ecs_task_definition_document", in("eu-west-1", {{"taskDefinition", "web:30"}})),
              "Could not read the task definition.")
        << c.body;
  }
}

TEST_F(EcsCommands, DocumentReadAndRegisteredByteForByte) {
  Json read = ok("get_ecs_task_definition_document", in("eu-west-1", {{"taskDefinition", "web:30"}}));
  EXPECT_EQ(sent("DescribeTaskDefinition")[0]["params"]["include"], Json::array({"TAGS"}));
  EXPECT_EQ(read["revision"], 30);
  const Json& doc = read["document"];
  // ECS fills these fields in itself and does not take them in a registration, so they are removed
  // to let the document be edited and sent back.
  for (const char* gone : {"taskDefinitionArn", "revision", "status", "requiresAttributes", "compatibilities",
                           "registeredAt", "registeredBy", "deregisteredAt"}) {
    EXPECT_FALSE(doc.contains(gone)) << gone;
  }
  EXPECT_EQ(doc["tags"].dump(), R"([{"key":"team","value":"web"}])");
  // Nested values are carried over whole, even under a key the code has no use for, so that saving
  // a document does not lose settings.
  EXPECT_EQ(doc["containerDefinitions"][0]["zOption"].dump(), R"({"a":[{"c":2,"d":1}],"b":1})");
  EXPECT_EQ(doc["containerDefinitions"][0]["versionConsistency"], "enabled");
  std::vector<std::string> keys;
  for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
  // Sorted keys give the same document the same text each time it is read.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));

  fake->reset();
  Json registered = ok("register_ecs_task_definition", in("eu-west-1", {{"document", doc}}));
  EXPECT_EQ(registered.dump(), R"({"arn":"arn:aws:ecs:eu-west-1:123456789012:task-definition/web:31","family":"web","revision":31})");
  auto requests = sent("RegisterTaskDefinition");
  ASSERT_EQ(requests.size(), 1u);
  const std::string body = requests[0]["body"];
  // The body must be the document's own text with nothing added or reordered. The length is
  // compared too, because it counts bytes.
  EXPECT_EQ(body, doc.dump());
  EXPECT_EQ(requests[0]["headers"]["content-length"], std::to_string(body.size()));
  EXPECT_TRUE(requests[0]["signed"].get<bool>());

  fake->reset();
  // The fault would cover three attempts, but only one may be sent: each registration creates a
  // new revision, and after a 500 nobody can tell whether it did.
  fake->fault({{"kind", "serverError"}, {"operation", "RegisterTaskDefinition"}, {"status", 500}, {"count", 3}});
  EXPECT_EQ(refused("register_ecs_task_definition", in("eu-west-1", {{"document", doc}})),
            "A new revision may have been registered; check the family's revisions before registering it again.");
  EXPECT_EQ(sent("RegisterTaskDefinition").size(), 1u);

  fake->reset();
  Json big = {{"family", "web"}, {"containerDefinitions", Json::array({{{"name", "web"}, {"image", "x"}}})}, {"cpu", ""}};
  // With cpu still empty the dump has n bytes, and adding 65537 - n letters makes it exactly
  // 65537, one byte over 64 KiB.
  big["cpu"] = std::string(65537 - big.dump().size(), 'x');
  EXPECT_EQ(refused("register_ecs_task_definition", in("eu-west-1", {{"document", big}})),
            "The task definition is larger than 64 KiB.");
  // This document has no family or containers either, so the sentence shows that unknown top-level
  // fields are reported before missing ones.
  EXPECT_EQ(refused("register_ecs_task_definition", in("eu-west-1", {{"document", {{"revision", 1}}}})),
            "Unsupported top-level field \"revision\". Remove it before saving.");
  Json deep = "x";
  // Wraps the text in 300 arrays, a document that is small but nested too deeply to be encoded.
  for (int i = 0; i < 300; ++i) deep = Json::array({deep});
  Json nested = {{"family", "web"}, {"containerDefinitions", Json::array({{{"name", "web"}, {"image", "x"}}})}, {"volumes", deep}};
  EXPECT_EQ(refused("register_ecs_task_definition", in("eu-west-1", {{"document", nested}})), "Could not encode the task definition.");
  // Since the last reset three documents were refused, and none of them reached the endpoint.
  EXPECT_TRUE(fake->requests().empty());
}

TEST_F(EcsCommands, ContainerLogs) {
  // The message ends in a space and a line break, and both are gone from the event the command
  // returns.
  fake->fixture("logs", "GetLogEvents",
                {{"response", {{"events", Json::array({{{"timestamp", 5}, {"ingestionTime", 6}, {"message", "hello \n"}}})},
                               {"nextForwardToken", "f/2"},
                               {"nextBackwardToken", "b/1"}}}});
  const Json args = in(" eu-west-1 ", {{"logGroup", "/ecs/web"}, {"logStream", "ecs/web/abc"}, {"limit", 200}, {"nextToken", ""}});
  Json page = ok("get_ecs_container_logs", args);
  EXPECT_EQ(page.dump(), R"({"logGroup":"/ecs/web","logStream":"ecs/web/abc","events":[{"timestamp":5,"ingestionTime":6,)"
                         R"("message":"hello"}],"nextForwardToken":"f/2","nextBackwardToken":"b/1"})");
  auto requests = sent("GetLogEvents");
  ASSERT_EQ(requests.size(), 1u);
  // The empty nextToken is left out of the request: it means "start at the newest events" and is
  // not a token to send.
  EXPECT_EQ(requests[0]["params"].dump(),
            R"({"logGroupName":"/ecs/web","logStreamName":"ecs/web/abc","startFromHead":false,"limit":200})");
  // The region was given with spaces around it, and the request must still be made for the plain
  // name.
  EXPECT_EQ(requests[0]["region"], "eu-west-1");

  // A missing stream gets a sentence of its own, since a task that has not logged yet is an
  // ordinary case.
  fake->fail_next("GetLogEvents", "ResourceNotFoundException");
  EXPECT_EQ(refused("get_ecs_container_logs", args), "The log stream does not exist yet, or logs have expired.");
  Json bad = args;
  bad["limit"] = 0;
  EXPECT_EQ(refused("get_ecs_container_logs", bad), "Load between 1 and 10,000 log events.");
}

TEST_F(EcsCommands, ServiceMetrics) {
  // The points are given newest first on purpose, and times and values come in separate lists that
  // belong together by position.
  fake->fixture("monitoring", "GetMetricData",
                {{"response", "<MetricDataResults><member><Id>cpu</Id><Label>x</Label><Timestamps><member>2025-12-17T10:01:00Z</member>"
                              "<member>2025-12-17T10:00:00Z</member></Timestamps><Values><member>12.5</member><member>10</member>"
                              "</Values><StatusCode>Complete</StatusCode></member></MetricDataResults>"}});
  Json out = ok("get_ecs_service_metrics", in("eu-west-1", {{"cluster", "arn:aws:ecs:eu-west-1:123456789012:cluster/prod"},
                                                            {"service", "arn:aws:ecs:eu-west-1:123456789012:service/prod/web"},
                                                            {"hours", 3}}));
  EXPECT_EQ(out["periodSeconds"], 60);
  // Three hours are 3 * 3600 * 1000 = 10800000 milliseconds.
  EXPECT_EQ(out["end"].get<std::int64_t>() - out["start"].get<std::int64_t>(), 3 * 3600 * 1000);
  // The points come out oldest first and each value stays with its time: 10 belongs to 10:00 and
  // 12.5 to 10:01.
  EXPECT_EQ(out["series"][0]["points"].dump(), R"([{"t":1765965600000,"v":10.0},{"t":1765965660000,"v":12.5}])");
  // The answer held only the cpu series. The others are still listed, with no points, so a caller
  // can rely on their positions.
  EXPECT_EQ(out["series"][4]["points"], Json::array());
  auto requests = sent("GetMetricData");
  ASSERT_EQ(requests.size(), 1u);
  const Json& p = requests[0]["params"];
  // The dimensions take the short names, although both were given as ARNs. The query protocol
  // counts members from 1.
  EXPECT_EQ(p["MetricDataQueries.member.1.MetricStat.Metric.Dimensions.member.1.Value"], "prod");
  EXPECT_EQ(p["MetricDataQueries.member.1.MetricStat.Metric.Dimensions.member.2.Value"], "web");
  EXPECT_EQ(p["MetricDataQueries.member.5.MetricStat.Metric.Namespace"], "ECS/ContainerInsights");
  EXPECT_EQ(p["ScanBy"], "TimestampAscending");
  // 73 is the first value above the upper limit.
  EXPECT_EQ(refused("get_ecs_service_metrics", in("eu-west-1", {{"cluster", "prod"}, {"service", "web"}, {"hours", 73}})),
            "Choose a metric range between 1 and 72 hours.");
}

// UpdateService takes no idempotency token and a second copy starts a second deployment: after
// any answer that does not prove ECS left it alone it is not sent again, and the page says the
// deployment may have started.
TEST_F(EcsCommands, ADeploymentThatMayHaveStartedIsSentOnceAndSaysSo) {
  const std::string unknown = "The deployment may have started; check the service's deployments before starting another.";
  const Json web = in("eu-west-1", {{"cluster", "prod"}, {"service", "web"}, {"taskDefinition", nullptr}});
  struct Case {
    const char* name;
    Json fault;
    std::string sentence;
  };
  // The first three faults leave it open whether ECS acted. The last is a clear refusal, so it
  // keeps its own sentence and does not claim that a deployment may have started.
  const std::vector<Case> cases = {
      {"500", {{"kind", "serverError"}, {"status", 500}}, unknown},
      {"503", {{"kind", "serverError"}}, unknown},
      {"cut answer", {{"kind", "cut"}}, unknown},
      {"refused", {{"kind", "accessDenied"}}, "AWS profile lacks permission to start the deployment."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake->reset();
    // The case is const, so its fault is copied before the operation is added, which limits the
    // fault to UpdateService.
    Json fault = c.fault;
    fault["operation"] = "UpdateService";
    fake->fault(fault);
    EXPECT_EQ(refused("update_ecs_service", web), c.sentence);
    EXPECT_EQ(sent("UpdateService").size(), 1u);
  }

  // A stalled answer, waited out by a short idle limit of the transport.
  fake->reset();
  fake->fault({{"kind", "slow"}, {"operation", "UpdateService"}, {"delayMs", 3000}, {"count", 1}});
  // From here the update is called directly, because the test needs a loader with its own
  // transport and timers, which the command does not take as arguments.
  aws::ConfigLoader base = aws::new_config_loader();
  // The endpoint holds its answer for 3000 ms and the client gives up after 200 ms without data,
  // so the request is surely sent but never answered in time.
  base.http = std::make_shared<aws::HttpClient>(&aws::test::transfer_pool(),
                                                aws::HttpSettings{.read_timeout = std::chrono::milliseconds(200)});
  aws::test::RecordedSleeps sleeps;  // the back-off is recorded, not slept
  base.timers.sleep = sleeps.fn();
  try {
    run_task(ecs::update_ecs_service("test", "eu-west-1", "prod", "web", std::nullopt, base));
    // Reaching this line would mean that the stalled update returned normally, which must fail the
    // test.
    ADD_FAILURE() << "the update answered";
  } catch (const UserError& e) {
    EXPECT_EQ(std::string(e.what()), unknown);
  }
  EXPECT_EQ(sent("UpdateService").size(), 1u);

  // Throttling proves ECS did nothing: the update is sent again and starts the deployment.
  fake->reset();
  // The fault is used up by the first attempt, so the second one gets a real answer.
  fake->fault({{"kind", "throttling"}, {"operation", "UpdateService"}, {"count", 1}});
  // A client with default settings replaces the one with the 200 ms limit, so that a slow answer
  // cannot be taken for a stall here.
  base.http = std::make_shared<aws::HttpClient>(&aws::test::transfer_pool());
  Json started = run_task(ecs::update_ecs_service("test", "eu-west-1", "prod", "web", std::nullopt, base));
  EXPECT_TRUE(started.is_object());
  EXPECT_EQ(sent("UpdateService").size(), 2u);
  // The recorder has been in use since the stalled update, so a single wait in total also proves
  // that the stalled one was not followed by a back-off.
  EXPECT_EQ(sleeps.waits->size(), 1u);
}

}  // namespace ecs_commands_itest
