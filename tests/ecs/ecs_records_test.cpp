/*
 * Checks the conversions that turn raw ECS answers into the records the program shows, and the
 * checks on a task definition before it is registered. Small field helpers for times and revisions
 * come first, and the cluster, service, task and container records build on the same rules. Most
 * inputs leave fields out, since the main question is what a gap becomes: null, a default, an
 * empty list or a dropped entry. The last tests follow a task definition from a describe answer to
 * an editable document and then to the checked encoding. Everything runs on literal JSON, with no
 * endpoint.
 */
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "ecs/ecs_fields.hpp"
#include "ecs/ecs_records.hpp"
#include "ecs/ecs_task_definitions.hpp"
#include "ecs/ecs_tasks.hpp"

namespace ecs_records_test {

using namespace calderix;
using namespace calderix::ecs;

// Rounding goes down, not toward zero: -0.0005 s is -0.5 ms and gives -1, where a plain cast would
// give 0. Likewise .9999 s stays at 999 ms instead of reaching the next second.
TEST(EcsFields, TimesFlooredToMilliseconds) {
  struct Case {
    Json value;
    std::optional<std::int64_t> ms;
  };
  // The literal 9223372036854775.0 is stored as 9223372036854776, the nearest double. Times 1000
  // that is past the largest 64-bit integer, so it must be refused before the cast, which would be
  // undefined. Numbers held in strings are refused too.
  for (const auto& c : std::vector<Case>{
           {Json(1765965600.123), 1765965600123},
           {Json(1765965600.9999), 1765965600999},
           {Json(1.5), 1500},
           {Json(-0.0005), -1},
           {Json(-1.25), -1250},
           {Json(42), 42000},
           {Json(-3), -3000},
           {Json(9223372036854775.0), std::nullopt},
           {Json(1e300), std::nullopt},
           {Json("1765965600"), std::nullopt},
       }) {
    EXPECT_EQ(epoch_ms(&c.value), c.ms) << c.value.dump();
  }
  // A null pointer stands for a field that is absent.
  EXPECT_EQ(epoch_ms(nullptr), std::nullopt);
}

// The revision is the text after the last colon, or the whole text when there is none, as in "42".
// One leading plus is allowed. 4294967295 is the largest accepted; one more gives no revision
// rather than wrapping to 0. In the ARN without a revision the last colon stands before
// "task-definition/web", which is no number.
TEST(EcsFields, RevisionFromArn) {
  struct Case {
    std::string arn;
    std::optional<std::uint32_t> revision;
  };
  for (const auto& c : std::vector<Case>{{"arn:aws:ecs:eu-west-1:1:task-definition/web:7", 7},
                                         {"web:+12", 12},
                                         {"42", 42},
                                         {"web:4294967295", 4294967295u},
                                         {"web:4294967296", std::nullopt},
                                         {"web:", std::nullopt},
                                         {"web:+", std::nullopt},
                                         {"web:-1", std::nullopt},
                                         {"web:1x", std::nullopt},
                                         {"arn:aws:ecs:eu-west-1:1:task-definition/web", std::nullopt}}) {
    EXPECT_EQ(revision_from_arn(c.arn), c.revision) << c.arn;
  }
}

// The host port is shown only when it is present and differs from the container port. A missing
// protocol reads as tcp, a port range takes the place of a single port, and with no port at all
// only the protocol remains.
TEST(EcsTasks, PortTexts) {
  struct Case {
    Json binding;
    std::string text;
  };
  for (const auto& c : std::vector<Case>{
           {{{"containerPort", 80}, {"hostPort", 80}}, "80/tcp"},
           {{{"containerPort", 80}, {"hostPort", 32768}}, "32768\u219280/tcp"},
           {{{"containerPort", 53}, {"protocol", "udp"}}, "53/udp"},
           {{{"containerPortRange", "8000-8010"}, {"protocol", "udp"}}, "8000-8010/udp"},
           {{{"protocol", "udp"}}, "udp"},
           {{{"containerPort", 9}, {"protocol", "sctp"}}, "9/sctp"},
       }) {
    EXPECT_EQ(port_binding_text(c.binding), c.text) << c.binding.dump();
  }
}

// The first part checks how gaps in a task are filled, the second the order of a task list.
TEST(EcsTasks, TaskEntryAddressAndOrder) {
  Json task = {{"taskArn", "arn:aws:ecs:eu-west-1:1:task/prod/abc"},
               {"taskDefinitionArn", "arn:aws:ecs:eu-west-1:1:task-definition/web:7"},
               {"platformVersion", ""},
               {"attachments", Json::array({{{"details", Json::array({{{"name", "privateIPv4Address"}}})}}})},
               {"containers", Json::array({{{"name", "a"}, {"networkInterfaces", Json::array({Json::object()})}},
                                           {{"name", "b"},
                                            {"networkInterfaces", Json::array({{{"privateIpv4Address", "10.0.0.9"}}})}}})}};
  Json entry = task_entry(task);
  EXPECT_EQ(entry["id"], "abc");
  EXPECT_EQ(entry["revision"], 7);
  EXPECT_TRUE(entry["platformVersion"].is_null());
  // The attachment names an address but has no value, and container "a" has an interface without
  // one, so the search must go on to container "b".
  EXPECT_EQ(entry["privateIp"], "10.0.0.9");
  EXPECT_EQ(entry["attachments"][0]["kind"], "Unknown");
  // A detail without a value is dropped, not shown as null.
  EXPECT_EQ(entry["attachments"][0]["details"], Json::array());

  auto at = [](std::string id, Json stopped, Json started, Json created) {
    return Json{{"id", id}, {"stoppedAt", stopped}, {"startedAt", started}, {"createdAt", created}};
  };
  // "pending" has the latest creation time, 5, yet ends up last because it never started, and
  // "stopped" leads although it started before "new". The three times are therefore not merged
  // into one sort key. "twin" has the same times as "new" and must stay behind it, which needs a
  // stable sort.
  std::vector<Json> tasks = {at("pending", nullptr, nullptr, 5), at("old", nullptr, 1, 1), at("new", nullptr, 3, 1),
                             at("stopped", 2, 1, 1), at("twin", nullptr, 3, 1)};
  sort_newest_first(tasks);
  std::vector<std::string> ids;
  for (const auto& t : tasks) ids.push_back(t["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"stopped", "new", "twin", "old", "pending"}));
}

// Absent counts become 0 and an absent status UNKNOWN. The first containerInsights setting
// decides: it has no value, so the result is null although a second one says "enabled".
TEST(EcsRecords, ClusterAndServiceSummaries) {
  Json cluster = {{"clusterArn", "arn:aws:ecs:eu-west-1:1:cluster/prod"},
                  {"settings", Json::array({{{"name", "containerInsights"}}, {{"name", "containerInsights"}, {"value", "enabled"}}})}};
  EXPECT_EQ(cluster_summary(cluster).dump(),
            R"({"arn":"arn:aws:ecs:eu-west-1:1:cluster/prod","name":"prod","status":"UNKNOWN","runningTasks":0,)"
            R"("pendingTasks":0,"activeServices":0,"registeredInstances":0,"containerInsights":null,"capacityProviders":[]})");
  // Without a launch type the record holds null, and the capacity providers keep the order of the
  // strategy.
  Json service = {{"serviceName", "web"},
                  {"capacityProviderStrategy", Json::array({{{"capacityProvider", "FARGATE"}, {"weight", 1}},
                                                           {{"capacityProvider", "SPOT"}}})},
                  {"deployments", Json::array({{{"status", "primary"}, {"rolloutState", "FAILED"}},
                                               {{"status", "PRIMARY"}, {"rolloutState", "IN_PROGRESS"}, {"id", "d2"}}})}};
  Json summary = service_summary(service);
  EXPECT_TRUE(summary["launchType"].is_null());
  EXPECT_EQ(summary["capacityProviders"], Json::array({"FARGATE", "SPOT"}));
  // The status is compared with exact case, so the "primary" deployment in state FAILED is passed
  // over for the "PRIMARY" one.
  EXPECT_EQ(summary["rolloutState"], "IN_PROGRESS");
  EXPECT_EQ(summary["deployments"], 2);
  EXPECT_EQ(service_update(service)["deploymentId"], "d2");
  // With no exact PRIMARY left, neither record falls back to the first deployment; both fields
  // become null.
  service["deployments"][1]["status"] = "primary";
  EXPECT_TRUE(service_summary(service)["rolloutState"].is_null());
  EXPECT_TRUE(service_update(service)["deploymentId"].is_null());
}

TEST(EcsRecords, DetailKeepsTheNewestHundredEventsTimelessLast) {
  Json events = Json::array();
  // Even numbers get a time from 1000 to 1008 and odd ones none. That makes 125 dated events, 25
  // for each of five times, so the newest time, 1008, is shared by ids 8, 18, 28 and so on.
  for (int i = 0; i < 250; ++i) {
    Json e = {{"id", std::to_string(i)}, {"message", "m"}};
    if (i % 2 == 0) e["createdAt"] = 1000 + (i % 10);
    events.push_back(e);
  }
  Json detail = service_detail({{"events", events}, {"networkConfiguration", Json::object()}, {"platformVersion", ""}});
  ASSERT_EQ(detail["events"].size(), 100u);
  // Seconds in, milliseconds out: 1008 becomes 1008000.
  EXPECT_EQ(detail["events"][0]["createdAt"], 1008000);
  EXPECT_EQ(detail["events"][0]["id"], "8");   // equal times keep AWS's order
  EXPECT_EQ(detail["events"][1]["id"], "18");
  // An empty network configuration and an empty platform version count as absent, so a reader has
  // just one "nothing" to test for.
  EXPECT_TRUE(detail["network"].is_null());
  EXPECT_TRUE(detail["platformVersion"].is_null());
  EXPECT_TRUE(detail["minimumHealthyPercent"].is_null());
  // get<bool>() throws on null, so this also proves that a missing circuit breaker gives a real
  // false.
  EXPECT_FALSE(detail["circuitBreaker"].get<bool>());

  // Two events fit well under the limit, so the undated one is kept and its place shows: it came
  // first and must move behind the dated one.
  Json few = Json::array({{{"id", "timeless"}}, {{"id", "dated"}, {"createdAt", 1}}});
  Json small = service_detail({{"events", few}});
  EXPECT_EQ(small["events"][0]["id"], "dated");
  EXPECT_EQ(small["events"][1]["id"], "timeless");
}

// Three containers cover a full log setup, an awslogs driver without a group, and no logging at
// all.
TEST(EcsTaskDefinitions, ContainerConversions) {
  Json definition = {
      {"family", "web"},
      {"containerDefinitions",
       Json::array({{{"name", "web"},
                     {"logConfiguration",
                      {{"logDriver", "awslogs"},
                       {"options", {{"awslogs-stream-prefix", "ecs"}, {"awslogs-group", "/ecs/web"}, {"mode", "non-blocking"}}}}},
                     {"environment", Json::array({{{"value", "x"}}, {{"name", "EMPTY"}}, {{"name", "A"}, {"value", "1"}}})},
                     {"secrets", Json::array({{{"name", "DB"}, {"valueFrom", "arn:secret"}}})},
                     {"environmentFiles", Json::array({Json::object(), Json::object()})},
                     {"dependsOn", Json::array({{{"containerName", "db"}, {"condition", "START"}}})}},
                    {{"name", "plain"}, {"logConfiguration", {{"logDriver", "awslogs"}, {"options", {{"awslogs-region", "x"}}}}}},
                    {{"name", "nolog"}, {"essential", false}}})}};
  Json detail = task_definition_detail(definition);
  const Json& web = detail["containers"][0];
  // The options were given with the stream prefix first; the list comes out sorted by name, so it
  // does not depend on the order in the answer.
  EXPECT_EQ(web["logOptions"].dump(),
            R"([{"name":"awslogs-group","value":"/ecs/web"},{"name":"awslogs-stream-prefix","value":"ecs"},{"name":"mode","value":"non-blocking"}])");
  // The group is enough for an awslogs record; the missing region is null.
  EXPECT_EQ(web["awslogs"].dump(), R"({"group":"/ecs/web","region":null,"streamPrefix":"ecs"})");
  // A variable without a name is dropped, one without a value is kept with an empty string, and
  // the rest stay in their given order.
  EXPECT_EQ(web["environment"].dump(), R"([{"name":"EMPTY","value":""},{"name":"A","value":"1"}])");
  // Secrets have the same name and value shape as variables, but the value is the reference from
  // valueFrom, not the secret itself.
  EXPECT_EQ(web["secrets"].dump(), R"([{"name":"DB","value":"arn:secret"}])");
  // Environment files are only counted.
  EXPECT_EQ(web["environmentFiles"], 2);
  EXPECT_EQ(web["dependsOn"], Json::array({"db (START)"}));
  // A container is essential unless the definition says otherwise, which is also the ECS default.
  EXPECT_TRUE(web["essential"].get<bool>());
  // Without a group there is no log location to read, so the record is null even though the driver
  // is still reported as awslogs.
  EXPECT_TRUE(detail["containers"][1]["awslogs"].is_null());
  EXPECT_EQ(detail["containers"][1]["logDriver"], "awslogs");
  EXPECT_TRUE(detail["containers"][2]["logDriver"].is_null());
  EXPECT_EQ(detail["containers"][2]["logOptions"], Json::array());
  EXPECT_FALSE(detail["containers"][2]["essential"].get<bool>());
  EXPECT_TRUE(detail["cpuArchitecture"].is_null());
}

// The family must match as a whole and in case, and a revision part must follow. This sorts out
// web-api, which a listing by prefix "web" also returns. The revision itself is not checked here,
// so "web:x" passes.
TEST(EcsTaskDefinitions, FamilyFilter) {
  struct Case {
    std::string arn;
    bool ok;
  };
  for (const auto& c : std::vector<Case>{{"arn:aws:ecs:eu-west-1:1:task-definition/web:3", true},
                                         {"arn:aws:ecs:eu-west-1:1:task-definition/web-api:7", false},
                                         {"arn:aws:ecs:eu-west-1:1:task-definition/web", false},
                                         {"arn:aws:ecs:eu-west-1:1:task-definition/Web:1", false},
                                         {"web:x", true}}) {
    EXPECT_EQ(arn_has_family(c.arn, "web"), c.ok) << c.arn;
  }
}

TEST(EcsTaskDefinitions, RegistrableDocumentDropsReadOnlyFieldsAndSortsKeys) {
  Json answer = Json::parse(
      R"({"taskDefinition":{"taskDefinitionArn":"a","revision":3,"status":"ACTIVE","requiresAttributes":[],)"
      R"("compatibilities":[],"registeredAt":1.5,"registeredBy":"me","deregisteredAt":2,"family":"web",)"
      R"("containerDefinitions":[{"name":"web","zNew":{"b":1,"a":2.0},"image":"x"}]},"tags":[{"key":"k","value":"v"}]})");
  EXPECT_EQ(registrable_document(answer).dump(),
            R"({"containerDefinitions":[{"image":"x","name":"web","zNew":{"a":2.0,"b":1}}],"family":"web",)"
            R"("tags":[{"key":"k","value":"v"}]})");
  // An empty tag list is left out instead of being written as [].
  answer["tags"] = Json::array();
  EXPECT_FALSE(registrable_document(answer).contains("tags"));
  // A definition that is not an object is reported as a UserError, not as a JSON type error.
  EXPECT_THROW(registrable_document(Json{{"taskDefinition", "x"}}), UserError);
}

// The checks run from the outside in: object, allowed fields, family, containers, then each
// container's name and image, and last the encoding and its size. Many cases break a later rule
// too, and the message shows which check came first.
TEST(EcsTaskDefinitions, DocumentChecksInOrder) {
  auto outcome = [](const Json& doc) -> std::string {
    try {
      return check_task_definition_document(doc).encoding;
    } catch (const UserError& e) {
      return e.what();
    }
  };
  const Json container = {{"name", "web"}, {"image", "nginx"}};
  const Json good = {{"family", "web"}, {"containerDefinitions", Json::array({container})}};
  // A family long enough that the encoding is exactly `bytes` long.
  auto sized = [&](std::size_t bytes) {
    Json doc = good;
    const std::size_t base = doc.dump().size();
    // The padding goes into "cpu". For 65536 bytes, the base of 72 and the 9 characters of the
    // empty field leave 65455 to fill. Sorting the keys later does not change the length. A size
    // below 81 would wrap around, as the type is unsigned.
    doc["cpu"] = std::string(bytes - base - std::string(R"(,"cpu":"")").size(), 'x');
    return doc;
  };
  struct Case {
    Json doc;
    std::string expected;
  };
  // 255 letters are the longest family: that case gets past the family check and fails on the
  // missing containers, while 256 letters stop at the family. The accepted document comes back
  // with its keys sorted.
  for (const auto& c : std::vector<Case>{
           {Json::array(), "The task definition must be a JSON object."},
           {"text", "The task definition must be a JSON object."},
           {{{"taskDefinitionArn", "a"}, {"revision", 1}}, "Unsupported top-level field \"revision\". Remove it before saving."},
           {Json::object(), "The task definition needs a valid \"family\"."},
           {{{"family", " web"}}, "The task definition needs a valid \"family\"."},
           {{{"family", "web.1"}}, "The task definition needs a valid \"family\"."},
           {{{"family", std::string(256, 'a')}}, "The task definition needs a valid \"family\"."},
           {{{"family", std::string(255, 'a')}}, "The task definition needs at least one container definition."},
           {{{"family", "web"}, {"containerDefinitions", Json::array()}}, "The task definition needs at least one container definition."},
           {{{"family", "web"}, {"containerDefinitions", "x"}}, "The task definition needs at least one container definition."},
           {{{"family", "web"}, {"containerDefinitions", Json::array({{{"name", "web"}, {"image", ""}}})}}, "Every container needs a name and an image."},
           {{{"family", "web"}, {"containerDefinitions", Json::array({{{"name", 1}, {"image", "x"}}})}}, "Every container needs a name and an image."},
           {{{"family", "web"}, {"containerDefinitions", Json::array({"web"})}}, "Every container needs a name and an image."},
           {good, R"({"containerDefinitions":[{"image":"nginx","name":"web"}],"family":"web"})"},
           {sized(65537), "The task definition is larger than 64 KiB."},
       }) {
    EXPECT_EQ(outcome(c.doc), c.expected) << c.doc.dump().substr(0, 80);
  }
  // Exactly 64 KiB is still accepted. An error text is far shorter, so the length alone proves
  // success.
  EXPECT_EQ(outcome(sized(65536)).size(), 65536u);

  Json deep = "x";
  // Each pass wraps the value in one more array. The result is only a few hundred bytes, so it is
  // the depth of 200 and not the size that makes the encoding fail, and that too must arrive as a
  // UserError.
  for (int i = 0; i < 200; ++i) deep = Json::array({deep});
  Json doc = good;
  doc["volumes"] = deep;
  EXPECT_EQ(outcome(doc), "Could not encode the task definition.");
}

}  // namespace ecs_records_test
