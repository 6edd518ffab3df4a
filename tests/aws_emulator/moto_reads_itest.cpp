// The read commands of every service moto serves that the program calls, from the dispatcher to
// moto_server and back, compared with what the seed script made through boto3. Where moto
// cannot answer as AWS does, the test names the gap and skips that part.
#include <gtest/gtest.h>

#include "aws_emulator/moto_suite.hpp"

namespace moto_reads_itest {

using namespace calderix;
using namespace calderix::testing;

namespace {

// Runs the read commands against a seeded moto_server and compares their JSON answers with the
// values the seed call returned. Apart from the caller identity test, each test seeds its own
// section first, because the fixture empties the emulator before it. Commands then go through ok
// for an answer or refused for the error text, with at filling in the profile and an empty region;
// answers that name a region must show the profile's eu-west-1. Where the order of a list does not
// matter the answer is sorted before the comparison, so those seeded lists must themselves be in
// ascending order.
class MotoReads : public MotoSuite {};

}  // namespace

TEST_F(MotoReads, Ec2InstancesAndTheirDetail) {
  const Json seeded = seed("ec2");
  Json list = ok("list_ec2_instances", at());
  EXPECT_EQ(list["region"], "eu-west-1");
  EXPECT_FALSE(list["truncated"].get<bool>());
  EXPECT_EQ(sorted(each(list["instances"], "id")), strings(seeded["instances"]));
  // The name is looked up by instance id, so the order of the answer does not matter here. The
  // seed must hold a name for every listed instance, because a const Json cannot add a missing
  // key.
  for (const auto& row : list["instances"]) {
    const std::string id = row["id"];
    EXPECT_EQ(row["name"], seeded["named"][id]) << id;
    EXPECT_EQ(row["instanceType"], "t3.micro") << id;
    // The seed stops a single instance and records its id; any other row has to be running.
    EXPECT_EQ(row["state"], id == seeded["stopped"] ? "stopped" : "running") << id;
  }
  // The first seeded instance must not be the stopped one, since its state is expected to be
  // running further down.
  const std::string first = seeded["instances"][0];
  Json detail = ok("get_ec2_instance", at({{"instance", first}}));
  EXPECT_EQ(detail["arn"], "arn:aws:ec2:eu-west-1:123456789012:instance/" + first);
  EXPECT_EQ(detail["id"], first) << detail.dump();
  EXPECT_EQ(ok("get_ec2_instance_state", at({{"instance", first}}))["state"], "running");
}

TEST_F(MotoReads, S3BucketsListingsPastAThousandKeysAndSpecialKeys) {
  const Json seeded = seed("s3");
  const std::string bucket = seeded["bucket"];
  Json buckets = ok("list_aws_profile_buckets", {{"profile", "moto"}});
  EXPECT_EQ(strings(buckets["buckets"]), std::vector<std::string>{bucket});
  // The extra arguments are merged last, so a key given by the caller would replace the profile or
  // the bucket.
  auto in_bucket = [&](Json more) {
    Json a = {{"profile", "moto"}, {"bucket", bucket}};
    a.update(more);
    return a;
  };
  // Every key of the folder, page after page.
  std::size_t listed = 0;
  // Null means there is no further page. It is also the starting value, so the first request
  // carries no continuationToken at all.
  Json token = nullptr;
  // S3 returns at most 1000 keys a page, so five pages cover up to 5000 keys. The bound also ends
  // the test if the command kept handing out tokens.
  for (int page = 0; page < 5; ++page) {
    Json more = {{"prefix", "many/"}};
    if (!token.is_null()) more["continuationToken"] = token;
    Json answer = ok("list_objects_recursive", in_bucket(more));
    // Only the sizes are added up: a page served twice makes the total too high, a lost page too
    // low.
    listed += answer["objects"].size();
    token = answer["next_continuation_token"];
    if (token.is_null()) break;
  }
  EXPECT_EQ(listed, seeded["many"].get<std::size_t>());
  // A null token shows that the loop ended on the last page and not on the limit of five.
  EXPECT_TRUE(token.is_null());
  // An empty prefix lists the top of the bucket. Keys below a folder collapse into one entry
  // ending in a slash, so the whole of many/ counts once.
  Json top = ok("list_objects", in_bucket({{"prefix", ""}}));
  EXPECT_EQ(each(top["objects"], "key"), (std::vector<std::string>{"many/", "spaced/", "top.txt"}));
  // The two keys cover a space, a two-byte and a three-byte UTF-8 character, each of which must
  // come back from the listing decoded.
  Json spaced = ok("list_objects", in_bucket({{"prefix", "spaced/"}}));
  EXPECT_EQ(sorted(each(spaced["objects"], "key")),
            (std::vector<std::string>{"spaced/a b.txt", "spaced/na\u00efve \u20ac.txt"}));
  // Reading each special key back shows that the name survives the request path too, not just the
  // listing. The body is compared as a whole string.
  for (const auto& [key, body] : seeded["special"].items()) {
    EXPECT_EQ(ok("get_file_content", in_bucket({{"key", key}})), body) << key;
  }
}

TEST_F(MotoReads, SqsQueuesOnTheEmulatorsOwnHost) {
  const Json seeded = seed("sqs");
  Json list = ok("list_sqs_queues", at());
  EXPECT_EQ(list["region"], "eu-west-1");
  // Not sorted first, so the command itself must give the queues in this order.
  EXPECT_EQ(each(list["queues"], "name"), (std::vector<std::string>{"alpha", "jobs.fifo", "orders"}));
  // Each URL must be exactly the one the seed recorded; a URL rebuilt with an AWS host name would
  // fail here.
  for (const auto& q : list["queues"]) EXPECT_EQ(q["url"], seeded["urls"][q["name"].get<std::string>()]);
  Json orders = ok("get_sqs_queue", at({{"queueUrl", seeded["urls"]["orders"]}}));
  EXPECT_EQ(orders["name"], "orders");
  EXPECT_EQ(orders["arn"], "arn:aws:sqs:eu-west-1:123456789012:orders");
  EXPECT_FALSE(orders["fifo"].get<bool>());
  EXPECT_EQ(orders["available"], 2);
  EXPECT_TRUE(ok("get_sqs_queue", at({{"queueUrl", seeded["urls"]["jobs.fifo"]}}))["fifo"].get<bool>());
  // The inner braces hold two plain strings, so Json builds an array of URLs. It would build an
  // object only if each element were itself a pair starting with a string.
  Json depths = ok("sqs_queue_depths", at({{"queueUrls", {seeded["urls"]["orders"], seeded["urls"]["alpha"]}}}));
  // The size is asserted first because the loop below would pass without checking anything on an
  // empty answer.
  ASSERT_EQ(depths.size(), 2u) << depths.dump();
  // Entries are matched by URL and not by position: orders holds two messages and alpha none.
  for (const auto& d : depths) EXPECT_EQ(d["available"], d["url"] == seeded["urls"]["orders"] ? 2 : 0) << d.dump();
}

TEST_F(MotoReads, DynamoDbTablesDescribeAndScan) {
  const Json seeded = seed("dynamodb");
  Json tables = ok("list_dynamodb_tables", at({{"nextTable", ""}}));
  EXPECT_EQ(strings(tables["tables"]), strings(seeded["tables"]));
  Json orders = ok("describe_dynamodb_table", at({{"table", "orders"}}));
  EXPECT_EQ(orders["status"], "ACTIVE");
  EXPECT_EQ(orders["arn"], "arn:aws:dynamodb:eu-west-1:123456789012:table/orders");
  // Comparing the dumped text fixes the whole object, so an additional field in the key would fail
  // as well.
  EXPECT_EQ(orders["partitionKey"].dump(), R"({"name":"pk","kind":"S"})");
  EXPECT_EQ(orders["sortKey"].dump(), R"({"name":"sk","kind":"N"})");
  // AWS refreshes a table's item count only about every six hours, but here it must be right as
  // soon as the seed is done.
  EXPECT_EQ(orders["itemCount"], seeded["items"]);
  Json scan = ok("read_dynamodb_items", at({{"request", {{"table", "orders"}, {"operation", "scan"}, {"limit", 100}}}}));
  EXPECT_EQ(scan["count"], seeded["items"]);
  EXPECT_EQ(scan["items"].size(), seeded["items"].get<std::size_t>());
  // The key is written in DynamoDB's typed form, {"pk": {"S": "c#1"}}. It names only the partition
  // key, so items with any sort key under c#1 match.
  Json query = ok("read_dynamodb_items",
                  at({{"request", {{"table", "orders"}, {"operation", "query"}, {"key", {{"pk", {{"S", "c#1"}}}}},
                                   {"limit", 100}}}}));
  // This number is written out and not read from the seed: a change to the items under c#1 must
  // change it too.
  EXPECT_EQ(query["count"], 4) << query.dump();
}

TEST_F(MotoReads, CloudWatchAlarmsMetricsAndDashboards) {
  const Json seeded = seed("cloudwatch");
  Json alarms = ok("cloudwatch_list_alarms", at());
  EXPECT_EQ(sorted(each(alarms["alarms"], "name")), strings(seeded["alarms"]));
  for (const auto& a : alarms["alarms"]) {
    // moto starts a new alarm in OK; AWS starts it in INSUFFICIENT_DATA. Only the state set by
    // hand is the same on both.
    if (a["name"] == seeded["alarming"]) EXPECT_EQ(a["state"], "ALARM") << a.dump();
    else EXPECT_NE(a["state"], "ALARM") << a.dump();
    EXPECT_EQ(a["arn"], "arn:aws:cloudwatch:eu-west-1:123456789012:alarm:" + a["name"].get<std::string>());
  }
  // Taken by position, so the alarm on Shop/Orders has to be the second in the answer. Renaming or
  // adding seeded alarms can shift it.
  const Json& low = alarms["alarms"][1];
  EXPECT_EQ(low["namespace"], "Shop");
  EXPECT_EQ(low["metricName"], "Orders");
  EXPECT_EQ(low["dimensions"].dump(), R"([{"name":"Site","value":"eu"}])");
  EXPECT_EQ(low["threshold"], 1.0);
  EXPECT_EQ(low["comparison"], "LessThanThreshold");
  Json metrics = ok("cloudwatch_list_metrics", at({{"namespace", "Shop"}}));
  // CloudWatch lists a metric once for each set of dimensions, so the same name can appear several
  // times; the set keeps it once.
  std::set<std::string> names;
  for (const auto& m : metrics["metrics"]) names.insert(m["namespace"].get<std::string>() + "/" + m["metricName"].get<std::string>());
  // Checks presence only, so other metrics in the namespace do not fail the test.
  EXPECT_TRUE(names.count("Shop/Orders")) << metrics.dump();
  Json dashboards = ok("cloudwatch_list_dashboards", at());
  EXPECT_EQ(each(dashboards["dashboards"], "name"), std::vector<std::string>{"shop"}) << dashboards.dump();
}

TEST_F(MotoReads, LogGroupsAndStreams) {
  const Json seeded = seed("logs");
  // A null prefix must not filter: the names below are compared with the complete seeded list, in
  // order.
  Json groups = ok("list_log_groups", at({{"prefix", nullptr}}));
  EXPECT_EQ(each(groups["groups"], "name"), strings(seeded["groups"]));
  // CloudWatch Logs knows a group's ARN with and without ":*" at the end; the command has to show
  // the form without it. The index also requires /app/web to be the first group.
  EXPECT_EQ(groups["groups"][0]["arn"], "arn:aws:logs:eu-west-1:123456789012:log-group:/app/web");
  Json streams = ok("list_log_streams", at({{"logGroup", "/app/web"}}));
  EXPECT_EQ(sorted(each(streams["streams"], "name")), strings(seeded["streams"]));
  Json group = ok("describe_log_group", at({{"name", "/app/web"}}));
  EXPECT_EQ(group["name"], "/app/web") << group.dump();
}

TEST_F(MotoReads, LambdaFunctions) {
  const Json seeded = seed("lambda");
  // No region is passed here, yet the answer must name the one from the profile.
  Json list = ok("list_lambda_functions", {{"profile", "moto"}});
  EXPECT_EQ(list["region"], "eu-west-1");
  EXPECT_EQ(each(list["functions"], "name"), strings(seeded["functions"]));
  for (const auto& f : list["functions"]) {
    // The log group is expected to be Lambda's default one, made from the function's name: a
    // function "f" gives "/aws/lambda/f".
    EXPECT_EQ(f["logGroup"], "/aws/lambda/" + f["name"].get<std::string>());
    EXPECT_EQ(f["runtime"], seeded["runtime"]) << f.dump();
    EXPECT_EQ(f["memorySize"], seeded["memory"]) << f.dump();
  }
}

TEST_F(MotoReads, EcsClustersServicesAndTaskDefinitions) {
  const Json seeded = seed("ecs");
  auto in = [](Json more) { return at(std::move(more)); };
  Json clusters = ok("list_ecs_clusters", in(Json::object()));
  EXPECT_EQ(sorted(each(clusters["clusters"], "name")), strings(seeded["clusters"]));
  Json services = ok("list_ecs_services", in({{"cluster", "prod"}}));
  EXPECT_EQ(sorted(each(services["services"], "name")), strings(seeded["services"]));
  Json web = ok("get_ecs_service", in({{"cluster", "prod"}, {"service", "web"}}));
  // The service runs the first seeded revision, while the document read below asks for the second.
  EXPECT_EQ(web["taskDefinition"], seeded["taskDefinitions"][0]);
  EXPECT_EQ(web["desired"], 2) << web.dump();
  // This answer is itself the array of revisions, not an object with a list inside, so each is
  // applied to it directly.
  Json revisions = ok("list_ecs_task_definition_revisions", in({{"family", "web"}}));
  // The command asks for the newest first (sort DESC), which moto ignores: it answers the oldest
  // first. The revisions themselves are the seeded ones.
  EXPECT_EQ(sorted(each(revisions, "arn")), strings(seeded["taskDefinitions"])) << revisions.dump();
  // The form family:revision picks exactly one revision. The image is checked because a document
  // of another revision could otherwise pass unnoticed.
  Json document = ok("get_ecs_task_definition_document", in({{"taskDefinition", "web:2"}}));
  EXPECT_EQ(document["revision"], 2);
  EXPECT_EQ(document["document"]["containerDefinitions"][0]["image"], "nginx:1.26");
}

TEST_F(MotoReads, StepFunctionsMachinesAndExecutions) {
  const Json seeded = seed("sfn");
  Json machines = ok("list_state_machines", at());
  EXPECT_EQ(each(machines["stateMachines"], "name"), (std::vector<std::string>{"checkout", "refunds"}));
  // The seed maps machine names to ARNs, and the commands below take the ARN.
  const std::string checkout = seeded["machines"]["checkout"];
  Json described = ok("describe_state_machine", at({{"arn", checkout}}));
  EXPECT_EQ(described["name"], "checkout") << described.dump();
  Json runs = ok("list_sfn_executions", at({{"arn", checkout}, {"status", "ALL"}, {"limit", 10}}));
  EXPECT_EQ(sorted(each(runs["executions"], "arn")), strings(seeded["executions"])) << runs.dump();
  EXPECT_EQ(sorted(each(runs["executions"], "name")), (std::vector<std::string>{"run-0", "run-1", "run-2"}));
  // By default moto does not interpret the state machine, so a started execution stays RUNNING
  // until something stops it.
  Json one = ok("describe_sfn_execution", at({{"arn", seeded["executions"][0]}}));
  EXPECT_EQ(one["status"], "RUNNING") << one.dump();
  // moto refuses a token it did not hand out with InvalidToken, as AWS refuses an expired one.
  EXPECT_EQ(refused("list_sfn_executions",
                    at({{"arn", checkout}, {"status", "ALL"}, {"limit", 10}, {"nextToken", std::string(4096, 'x')}})),
            "The page token of the executions list has expired (AWS keeps them for 24 hours): the list starts again "
            "from the newest executions.");
}

TEST_F(MotoReads, LoadBalancers) {
  const Json seeded = seed("elbv2");
  Json answer = ok("list_load_balancers", at());
  EXPECT_EQ(answer["region"], "eu-west-1");
  EXPECT_EQ(sorted(each(answer["loadBalancers"], "name")), (std::vector<std::string>{"public-web", "tcp-edge"}));
  // moto writes "loadbalancer/app/" into the ARN of a network load balancer too (AWS: "net/");
  // the type the list shows comes from the answer's Type, which moto keeps right.
  for (const auto& lb : answer["loadBalancers"]) {
    // The expected ARN is looked up by name, which keeps the check independent of the answer's
    // order.
    EXPECT_EQ(lb["arn"], seeded["loadBalancers"][lb["name"].get<std::string>()]) << lb.dump();
    EXPECT_EQ(lb["type"], lb["name"] == "tcp-edge" ? "network" : "application") << lb.dump();
    EXPECT_FALSE(lb["accessLogs"]["enabled"].get<bool>()) << lb.dump();
  }
}

TEST_F(MotoReads, RdsTargets) {
  // The seed's return value is not needed because the expected identifiers are written out below.
  seed("rds");
  Json answer = ok("list_rds_targets", at());
  std::vector<std::string> ids;
  // Identifier and kind are joined into one string, such as "orders-db:instance", so a single
  // comparison covers both, their order and the number of targets.
  for (const auto& t : answer["targets"]) ids.push_back(t["identifier"].get<std::string>() + ":" + t["kind"].get<std::string>());
  EXPECT_EQ(ids, (std::vector<std::string>{"analytics:auroraCluster", "orders-db:instance"})) << answer.dump();
}

TEST_F(MotoReads, ElastiCacheCaches) {
  seed("elasticache");
  Json answer = commands->call("list_valkey_caches", at()).value;
  // moto answers DescribeServerlessCaches with an internal error; the replication groups are
  // what it can show.
  std::set<std::string> ids;
  // If the answer has no caches, the lookup yields null and the loop runs zero times; the check
  // below then fails and prints the answer.
  for (const auto& c : answer["caches"]) ids.insert(c["id"].get<std::string>());
  EXPECT_TRUE(ids.count("sessions")) << answer.dump();
}

TEST_F(MotoReads, MskClusters) {
  const Json seeded = seed("msk");
  Json list = ok("list_msk_clusters", at());
  EXPECT_EQ(each(list["clusters"], "name"), std::vector<std::string>{"events"});
  EXPECT_EQ(list["clusters"][0]["kafkaVersion"], "3.6.0");
  EXPECT_EQ(list["clusters"][0]["brokerCount"], 2);
  // moto writes a cluster ARN without the cluster's name ("cluster/<uuid>"); AWS writes
  // "cluster/<name>/<uuid>", and the detail refuses an ARN of any other form.
  const std::string arn = seeded["clusters"]["events"];
  EXPECT_EQ(refused("describe_msk_cluster", at({{"clusterArn", arn}})),
            "That is not an MSK cluster in this region. Refresh the cluster list and try again.");
}

TEST_F(MotoReads, StsCallerAndIamSimulation) {
  // Nothing is seeded, since the caller is the profile's own key pair.
  Json report = ok("permissions_check", {{"profile", "moto"}, {"region", nullptr}, {"force", true}});
  EXPECT_EQ(report["account"], MotoServer::kAccount) << report.dump();
  // Only the end of the ARN is searched for, which leaves the partition and service before the
  // account open.
  EXPECT_NE(report["principal"].get<std::string>().find(":123456789012:user/moto"), std::string::npos) << report.dump();
  // moto answers SimulatePrincipalPolicy with an internal error, so the simulator's answer is
  // never what the report holds.
  EXPECT_NE(report["source"], "simulator") << report.dump();
}

TEST_F(MotoReads, BucketMappingsThroughSnsSqsAndEventBridge) {
  const Json seeded = seed("mappings");
  Json m = ok("get_s3_bucket_mappings", {{"profile", "moto"}, {"bucket", seeded["bucket"]}, {"refresh", true}});
  EXPECT_EQ(m["account"], MotoServer::kAccount);
  EXPECT_EQ(m["region"], "eu-west-1");
  // moto keeps no EventBridgeConfiguration in a bucket's notification settings, so the
  // EventBridge side of the mappings cannot be shown against it.
  EXPECT_FALSE(m["eventBridgeEnabled"].get<bool>()) << m.dump();
  // The mappings are searched as text, so the test does not depend on where in the structure a
  // value sits. The pattern has no space after the colon because dump writes compact JSON.
  const std::string text = m["mappings"].dump();
  EXPECT_NE(text.find(R"("detail":"sqs subscription")"), std::string::npos) << text;
  // Both the topic and the queue must appear, which shows that the path was followed through SNS
  // to SQS.
  for (const char* key : {"topic", "queue"}) {
    EXPECT_NE(text.find(seeded[key].get<std::string>()), std::string::npos) << key << " in " << m.dump();
  }
}

}  // namespace moto_reads_itest
