// The ECS network map and its query runner against the fake endpoint: the runner's polls and
// deadline on the test's clock (no real waiting), and maps drawn from the fake's network world.
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "support/fake_aws_suite.hpp"
#include "support/run_task.hpp"
#include "vpc/map_runner.hpp"
#include "vpc/network_map.hpp"
#include "vpc/vpc_access.hpp"
#include "vpc_fake_loader.hpp"

namespace vpc_map_itest {

using namespace calderix;
using namespace calderix::vpc;
using calderix::testing::run_task;

namespace {

// Draws whole network maps through the map command and also runs single Logs Insights queries
// through the runner it uses, then checks the answers and the requests the fake endpoint recorded.
// The timers tie both to the fixture's clock: a pause advances it and is counted, so a 90-second
// limit is reached in no real time. Tests with several phases clear the fake's request log between
// them, since counts cover everything recorded since then. The account index is filled in SetUp,
// after the fake is known to run.
class VpcNetworkMap : public calderix::testing::FakeAwsSuite<VpcNetworkMap> {
 protected:
  void SetUp() override {
    FakeAwsSuite::SetUp();
    // When the base has skipped, the index stays empty. The test body does not run then, so
    // nothing dereferences it.
    if (IsSkipped()) return;
    index.emplace(s3::mappings::MappingOptions{loader(), {}});
  }

  aws::ConfigLoader loader() { return test::fake_loader(fake(), home, clock); }

  // Every pause moves the test's clock instead of waiting.
  NetworkQueryTimers timers() {
    NetworkQueryTimers t;
    t.clock = &clock;
    // The lambda is a coroutine, and its captured this is kept in the closure, not in the
    // coroutine's frame. The timers that hold the closure must therefore stay alive until a pause
    // has finished.
    t.sleep = [this](std::chrono::milliseconds d) -> Task<void> {
      // Advancing by the full length asked for is what lets the runner's deadline pass; a pause
      // that left the clock alone would keep a stuck query polling forever.
      clock.advance(d);
      ++pauses;
      co_return;
    };
    return t;
  }

  // An empty service name selects the requests of every service; "ecs" keeps those to ECS alone.
  std::vector<std::string> operations(const std::string& service = {}) {
    std::vector<std::string> ops;
    for (auto& r : fake().requests()) {
      if (service.empty() || r["service"] == service) ops.push_back(r["operation"]);
    }
    return ops;
  }
  std::vector<Json> sent(const std::string& operation) {
    std::vector<Json> out;
    for (auto& r : fake().requests()) {
      if (r["operation"] == operation) out.push_back(r);
    }
    return out;
  }
  std::size_t count(const std::string& operation) { return sent(operation).size(); }

  // Runs the map command with fresh timers on the shared clock. The defaults, 60 minutes and the
  // cluster shop, let most tests name just the service.
  Json draw(const std::string& service, std::uint32_t range = 60, const std::string& cluster = "shop") {
    return run_task(get_ecs_network_map("net", "eu-west-1", {cluster, service, range}, *index, timers(), loader()));
  }
  // Gives the sentence of a refused map, or "(answered)" if a map was drawn, so a refusal that
  // fails to come is a plain mismatch.
  std::string refusal(const std::string& service, std::uint32_t range = 60, const std::string& cluster = "shop") {
    try {
      draw(service, range, cluster);
    } catch (const UserError& e) {
      return e.what();
    }
    return "(answered)";
  }

  // A logs client of a profile, for the runner alone.
  aws::ServiceClient logs(const std::string& profile) {
    // flow_access turns profile and region into a loaded configuration. A client built on it
    // reaches the runner directly, without the ECS and EC2 lookups of a map.
    aws::LoadedConfig loaded = run_task(flow_access(profile, "eu-west-1", loader()));
    return aws::ServiceClient(loaded.config, aws::services::logs);
  }

  calderix::testing::TempHome home;
  ManualClock clock{std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now())};
  std::optional<AccountIndex> index;
  // The map's queries run on the runtime's threads together: counted atomically.
  std::atomic<int> pauses{0};
};

// Builds rows in the shape Logs Insights answers with, an array of field and value pairs per row.
// The rows are identical because their number is what matters.
Json rows_of(int n) {
  Json rows = Json::array();
  for (int i = 0; i < n; ++i) rows.push_back(Json::array({{{"field", "peer"}, {"value", "10.0.0.1"}}}));
  return rows;
}

// Puts a peer on one line: address, kind, label, ECS service in brackets, ports, then domains
// after "@". A port reads as port/protocol/direction, bytes sent>received, and flows
// total/rejected, so "53/UDP/outbound 400>0 flows 4/4" means that all four flows were rejected.
std::string peer_line(const Json& p) {
  std::string line = p["address"].get<std::string>() + " " + p["kind"].get<std::string>() + " " + p["label"].get<std::string>();
  if (!p["ecsService"].is_null()) line += " [" + p["ecsService"].get<std::string>() + "]";
  for (const Json& port : p["ports"]) {
    line += " " + std::to_string(port["port"].get<int>()) + "/" + port["protocol"].get<std::string>() + "/" +
            port["direction"].get<std::string>() + " " + std::to_string(port["bytesSent"].get<std::uint64_t>()) + ">" +
            std::to_string(port["bytesReceived"].get<std::uint64_t>()) + " flows " +
            std::to_string(port["flows"].get<std::uint64_t>()) + "/" + std::to_string(port["rejectedFlows"].get<std::uint64_t>());
  }
  for (const Json& d : p["domains"]) line += " @" + d.get<std::string>();
  return line;
}

}  // namespace

TEST_F(VpcNetworkMap, RunnerStatusesOnTheInjectedClock) {
  // Complete at the first read: one pause, one read.
  fake().fixture("logs", "StartQuery", {{"response", {{"queryId", "q-1"}}}});
  // Fixtures replace the fake's own answer to an operation. The StartQuery one above is set once
  // and serves the later runs too, while this one is replaced whenever a run needs another status.
  fake().fixture("logs", "GetQueryResults",
                 {{"response", {{"status", "Complete"}, {"results", rows_of(2)}, {"statistics", {{"bytesScanned", 42.0}}}}}});
  const aws::ServiceClient plain = logs("plain");
  QueryOutcome first = run_task(run_network_query(plain, "/g", "fields @message", 1, 2, timers()));
  ASSERT_TRUE(first.ok()) << first.failure;
  EXPECT_EQ(first.result->rows.size(), 2u);
  EXPECT_EQ(first.result->bytes_scanned, 42.0);
  // One pause with one read shows that the runner pauses before its first read.
  EXPECT_EQ(pauses.load(), 1);
  EXPECT_EQ(operations(), (std::vector<std::string>{"StartQuery", "GetQueryResults"}));
  const Json start = sent("StartQuery")[0]["params"];
  // The caller passes no limit: the 5000 is the runner's own, and the row counts below are
  // measured against it.
  EXPECT_EQ(start.dump(), R"({"logGroupName":"/g","startTime":1,"endTime":2,"queryString":"fields @message","limit":5000})");

  // 5,000 rows are truncated, 4,999 not; no statistics gives 0 bytes.
  for (const auto& [n, truncated] : {std::pair{5000, true}, std::pair{4999, false}}) {
    // An answer with exactly as many rows as the limit cannot be told from one that was cut, so
    // 5,000 rows count as truncated even if none is missing.
    fake().fixture("logs", "GetQueryResults", {{"response", {{"status", "Complete"}, {"results", rows_of(n)}}}});
    QueryOutcome o = run_task(run_network_query(plain, "/g", "q", 1, 2, timers()));
    ASSERT_TRUE(o.ok());
    EXPECT_EQ(o.result->truncated, truncated) << n;
    EXPECT_EQ(o.result->bytes_scanned, 0.0);
  }

  // Failed, Cancelled and Timeout: the format sentence, no StopQuery.
  for (const char* status : {"Failed", "Cancelled", "Timeout"}) {
    // Empties the request log and leaves the fixtures in place, as the next run still needs the
    // StartQuery answer.
    fake().control("DELETE", "/requests");
    fake().fixture("logs", "GetQueryResults", {{"response", {{"status", status}}}});
    QueryOutcome o = run_task(run_network_query(plain, "/g", "q", 1, 2, timers()));
    EXPECT_EQ(o.failure, "CloudWatch Logs could not run the network query for this log format.");
    // These statuses are final, so there is nothing left to stop.
    EXPECT_EQ(count("StopQuery"), 0u) << status;
  }

  // Stuck Running: read every 1.2 s, stopped at the first read after 90 s (the 76th, at 91.2 s).
  fake().control("DELETE", "/requests");
  fake().fixture("logs", "GetQueryResults", {{"response", {{"status", "Running"}}}});
  // The stop is made to fail as well: the caller must still get the sentence about the time limit,
  // not the error of the stop.
  fake().fail_next("StopQuery", "InvalidParameterException");
  pauses.store(0);
  // The clock has already been moved by the runs above, so the time is taken as a difference.
  const auto before = clock.steady_now();
  QueryOutcome stuck = run_task(run_network_query(plain, "/g", "q", 1, 2, timers()));
  EXPECT_EQ(stuck.failure, "The network query took longer than 90 seconds. Try a shorter time range.");
  // The 75th read comes at 75 x 1.2 = 90.0 seconds, which is not yet past the limit; the 76th, at
  // 91.2 seconds, is.
  EXPECT_EQ(count("GetQueryResults"), 76u);
  EXPECT_EQ(count("StopQuery"), 1u);
  EXPECT_EQ(operations().back(), "StopQuery");
  EXPECT_EQ(clock.steady_now() - before, std::chrono::milliseconds(91200));

  // A refused start: the ECS sentence with the start phrase, nothing else sent.
  fake().control("DELETE", "/requests");
  fake().fail_next("StartQuery", "AccessDeniedException");
  QueryOutcome refused = run_task(run_network_query(plain, "/g", "q", 1, 2, timers()));
  EXPECT_EQ(refused.failure, "AWS profile lacks permission to start a Logs Insights query.");
  EXPECT_EQ(operations(), std::vector<std::string>{"StartQuery"});
}

TEST_F(VpcNetworkMap, RunnerThroughScheduledRunningComplete) {
  // The net profile reaches the network world, where the query goes through its statuses by
  // itself; no fixtures are set here.
  const aws::ServiceClient net = logs("net");
  QueryOutcome o = run_task(run_network_query(net, "/vpc/shop-flows", "stats count(*) by bin(5m)", 1, 2, timers()));
  ASSERT_TRUE(o.ok()) << o.failure;
  // Three reads, Scheduled, Running and Complete, with a pause before each.
  EXPECT_EQ(pauses.load(), 3);
  EXPECT_EQ(count("GetQueryResults"), 3u);
  EXPECT_EQ(o.result->rows.size(), 3u);
  // The runner has turned each row's list of pairs into a map from field name to value.
  EXPECT_TRUE(o.result->rows[0].at("bin(1m)").ends_with(":00.000"));
  EXPECT_EQ(o.result->rows[0].at("@ptr"), "CmAKJwojMTEx");  // names stay as AWS returns them
}

TEST_F(VpcNetworkMap, ServiceMapFromTheWorld) {
  const Json map = draw("web");
  EXPECT_EQ(map["service"], "web");
  EXPECT_EQ(map["taskAddresses"].dump(), R"(["10.0.1.10","10.0.1.11"])");
  EXPECT_EQ(map["vpcId"], "vpc-0a1b2c3d4e5f60001");
  EXPECT_EQ(map["flowLog"].dump(), R"({"id":"fl-0a000001","logGroup":"/vpc/shop-flows"})");
  EXPECT_EQ(map["flowLogIssue"], nullptr);
  EXPECT_EQ(map["dnsLog"].dump(), R"({"id":"resolver","logGroup":"/aws/route53/shop-queries"})");
  EXPECT_EQ(map["dnsIssue"], nullptr);
  EXPECT_EQ(map["truncated"], false);
  EXPECT_EQ(map["bytesScanned"], 4500.0);
  std::vector<std::string> lines;
  for (const Json& p : map["peers"]) lines.push_back(peer_line(p));
  // Peers are sorted by bytes sent and received together, largest first: 124000 for the first load
  // balancer address, 100000 for the NAT gateway, 70000 for the database, down to 100 for the
  // second load balancer address. One load balancer gives two peers, because a peer is an address.
  const std::vector<std::string> expected = {
      "10.0.0.20 load-balancer ALB shop-alb 8080/TCP/inbound 120000>4000 flows 30/0",
      "10.0.0.5 nat-gateway NAT gateway nat-0abc1234def567890 443/TCP/outbound 10000>90000 flows 20/0",
      "10.0.2.50 rds RDS database 5432/TCP/outbound 50000>20000 flows 10/0 @orders-db.cluster-abc.eu-west-1.rds.amazonaws.com",
      "52.219.170.10 aws-service Amazon S3 (eu-west-1) 443/TCP/outbound 7000>0 flows 7/0 @shop-assets.s3.eu-west-1.amazonaws.com",
      "10.0.1.20 ecs-task ECS service api [api] 8080/TCP/outbound 3000>0 flows 5/0",
      "10.1.4.4 peer Peered VPC 444455556666 (unknown) 9092/TCP/outbound 2000>0 flows 2/0",
      // Another VPC holds this address too; only the map's own VPC may name it.
      "10.0.3.9 private Private address 10.0.3.9 6379/TCP/outbound 900>0 flows 3/0",
      "8.8.8.8 internet Internet 53/UDP/outbound 400>0 flows 4/4",
      "10.0.0.21 load-balancer ALB shop-alb 8080/TCP/inbound 0>100 flows 2/2",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(map["peers"][0]["interfaceId"], "eni-0a00000000000b002");
  EXPECT_EQ(map["peers"][0]["ports"][0]["portName"], "HTTP-alt");
  // Domains go by number of lookups, 13, 8, 2. Both lookups of the last one failed, so it has no
  // addresses and no peer carries its name.
  EXPECT_EQ(map["domains"].dump(),
            R"([{"name":"shop-assets.s3.eu-west-1.amazonaws.com","lookups":13,"failures":0,"addresses":["52.219.170.10"]},)"
            R"({"name":"orders-db.cluster-abc.eu-west-1.rds.amazonaws.com","lookups":8,"failures":0,"addresses":["10.0.2.50"]},)"
            R"({"name":"api.partner.example","lookups":2,"failures":2,"addresses":[]}])");
  // The peer lookup asks only the map's VPC.
  const auto lookups = sent("DescribeNetworkInterfaces");
  // The first request describes the tasks' own interfaces by id, the second looks up the peers by
  // private address.
  ASSERT_EQ(lookups.size(), 2u);
  EXPECT_EQ(lookups[0]["params"]["NetworkInterfaceId.2"], "eni-0a00000000000a002");
  EXPECT_EQ(lookups[1]["params"]["Filter.1.Name"], "addresses.private-ip-address");
  EXPECT_EQ(lookups[1]["params"]["Filter.2.Name"], "vpc-id");
  EXPECT_EQ(lookups[1]["params"]["Filter.2.Value.1"], "vpc-0a1b2c3d4e5f60001");
  EXPECT_EQ(lookups[1]["params"].contains("Filter.1.Value.8"), false);  // 7 private peers, no public one
  const Json flow_filter = sent("DescribeFlowLogs")[0]["params"];
  // A flow log can be attached to an interface or to a whole VPC, so a single filter carries both
  // sorts of id: the interfaces come first and the VPC is the fifth value.
  EXPECT_EQ(flow_filter["Filter.1.Name"], "resource-id");
  EXPECT_EQ(flow_filter["Filter.1.Value.1"], "eni-0a00000000000a001");
  EXPECT_EQ(flow_filter["Filter.1.Value.5"], "vpc-0a1b2c3d4e5f60001");
  // Four queries read the traffic and one reads the DNS log; a VPC without a Resolver log group
  // starts four.
  EXPECT_EQ(count("StartQuery"), 5u);
  EXPECT_EQ(count("StopQuery"), 0u);
  // The pauses of one query move the clock that the others share. Equal start times show that the
  // window is worked out once for the whole map.
  const std::string window = sent("StartQuery")[0]["params"]["startTime"].dump();
  for (const Json& s : sent("StartQuery")) EXPECT_EQ(s["params"]["startTime"].dump(), window);
}

TEST_F(VpcNetworkMap, MapsThatStopEarlyOrStayEmpty) {
  struct Case {
    const char* service;
    // In this table a null pointer stands for a JSON null in the map. flow_log_issue is set in all
    // the cases.
    const char* flow_log_issue;
    const char* dns_issue;
    const char* vpc;
    // Shows how far a map got before it stopped: idle and legacy end after ECS, and orphan, whose
    // VPC stays unknown, does not get to the Resolver.
    std::vector<std::string> services_asked;
  };
  // The cases keep pointers from off.c_str(), so this string has to outlive the table and must not
  // be changed.
  const std::string off =
      "Route 53 Resolver query logging is off for this VPC, so domain names aren't available. Turning it on (to "
      "CloudWatch Logs) adds the domains each service resolves.";
  const Case cases[] = {
      {"idle", "This service has no running tasks, so there are no network interfaces to look up.", nullptr, nullptr,
       {"ecs"}},
      {"legacy",
       "This service's tasks don't use awsvpc networking, so their traffic shares the host's address and can't be "
       "separated.",
       nullptr, nullptr, {"ecs"}},
      {"orphan",
       "No VPC flow logs cover this VPC. Turn on flow logs (to CloudWatch Logs) for the VPC to see who this service "
       "talks to.",
       "The tasks' VPC could not be determined.", nullptr, {"ecs", "ec2"}},
      {"guard", "The flow logs for this VPC don't record accepted traffic.", off.c_str(), "vpc-0f1b2c3d4e5f60006",
       {"ecs", "ec2", "route53resolver"}},
      {"archive", "Flow logs delivered to S3 are queried with Athena, which Calderix does not support yet.", off.c_str(),
       "vpc-101b2c3d4e5f60007", {"ecs", "ec2", "route53resolver"}},
  };
  for (const Case& c : cases) {
    // Without the reset, the services asked for by earlier cases would be counted in this one.
    fake().reset();
    const Json map = draw(c.service);
    EXPECT_EQ(map["flowLogIssue"], c.flow_log_issue) << c.service;
    // A null const char* must not be turned into a Json string, so the null case is given as an
    // explicit Json(nullptr).
    EXPECT_EQ(map["dnsIssue"], c.dns_issue ? Json(c.dns_issue) : Json(nullptr)) << c.service;
    EXPECT_EQ(map["vpcId"], c.vpc ? Json(c.vpc) : Json(nullptr)) << c.service;
    EXPECT_EQ(map["flowLog"], nullptr);
    EXPECT_EQ(map["dnsLog"], nullptr);
    EXPECT_TRUE(map["peers"].empty());
    EXPECT_TRUE(map["domains"].empty());
    EXPECT_EQ(map["rangeMinutes"], 60);
    std::set<std::string> asked;
    for (auto& r : fake().requests()) asked.insert(r["service"].get<std::string>());
    asked.erase("sts");  // the account index's own probes
    EXPECT_EQ(asked, std::set<std::string>(c.services_asked.begin(), c.services_asked.end())) << c.service;
  }
  const Json idle = draw("idle");
  // Comparing the whole text fixes that a map that stopped early still has all its keys, with
  // nulls, empty arrays and zero bytes.
  EXPECT_EQ(idle.dump(),
            R"({"service":"idle","taskAddresses":[],"vpcId":null,"rangeMinutes":60,"flowLog":null,)"
            R"("flowLogIssue":"This service has no running tasks, so there are no network interfaces to look up.",)"
            R"("dnsLog":null,"dnsIssue":null,"peers":[],"domains":[],"bytesScanned":0.0,"truncated":false})");
}

TEST_F(VpcNetworkMap, BusyMapCutAndItsFailedDnsQueryTold) {
  // A service may be given by its ARN. The map shows the short name, while ListTasks gets the ARN
  // as it came.
  const Json map = draw("arn:aws:ecs:eu-west-1:111122223333:service/shop/busy");
  EXPECT_EQ(map["service"], "busy");
  EXPECT_EQ(sent("ListTasks")[0]["params"]["serviceName"], "arn:aws:ecs:eu-west-1:111122223333:service/shop/busy");
  EXPECT_EQ(map["peers"].size(), 400u);
  EXPECT_EQ(map["truncated"], true);
  EXPECT_EQ(map["peers"][0]["address"], "10.40.2.1");
  EXPECT_EQ(map["peers"][399]["address"], "10.40.3.150");
  // 400 private peers: two lookups of 200.
  const auto lookups = sent("DescribeNetworkInterfaces");
  // One request for the tasks' interfaces and two for the peers. Value 200 present and 201 absent
  // show that a lookup is filled to exactly 200 addresses.
  ASSERT_EQ(lookups.size(), 3u);
  EXPECT_TRUE(lookups[1]["params"].contains("Filter.1.Value.200"));
  EXPECT_FALSE(lookups[1]["params"].contains("Filter.1.Value.201"));
  EXPECT_TRUE(lookups[2]["params"].contains("Filter.1.Value.200"));
  // The DNS query failed: said so, with its log still named.
  EXPECT_EQ(map["dnsLog"].dump(), R"({"id":"resolver","logGroup":"/aws/route53/busy-queries"})");
  // A failed DNS query does not end the map, in contrast to a failed traffic query: the peers are
  // kept and the reason goes into dnsIssue.
  EXPECT_EQ(map["dnsIssue"], "CloudWatch Logs could not run the network query for this log format.");
  EXPECT_TRUE(map["domains"].empty());
}

TEST_F(VpcNetworkMap, CommandFailures) {
  // One direction query past the limit ends the map, although the others completed.
  EXPECT_EQ(refusal("slow"), "The network query took longer than 90 seconds. Try a shorter time range.");
  // Just the query that ran past the limit is stopped; the completed ones need no stop.
  EXPECT_EQ(count("StopQuery"), 1u);
  EXPECT_EQ(count("StartQuery"), 4u);  // no Resolver log group for this VPC: no DNS query
  fake().reset();
  // 4 and 10081 lie one minute outside the range on either side; the last map of this test is
  // drawn with 5, the lowest value allowed.
  EXPECT_EQ(refusal("web", 4), "Choose a time range between 5 minutes and 7 days.");
  EXPECT_EQ(refusal("web", 10081), "Choose a time range between 5 minutes and 7 days.");
  EXPECT_EQ(refusal("web!"), "Choose a valid ECS service.");
  EXPECT_EQ(refusal("web", 60, "a/b"), "Choose a valid ECS cluster.");
  // The four refusals above are decided before ECS is asked. It has to be checked here, as the
  // next call does ask it.
  EXPECT_TRUE(operations("ecs").empty());
  // The name is well formed, so it passes the local check and the refusal comes from the lookup.
  EXPECT_EQ(refusal("web", 60, "nowhere"), "Cluster not found in the selected region.");
  // This fails the next such request, which for web is the one for the tasks' own interfaces.
  // Without those the map cannot go on.
  fake().fail_next("DescribeNetworkInterfaces", "InvalidNetworkInterfaceID.NotFound");
  EXPECT_EQ(refusal("web"), "Could not describe the tasks' network interfaces. Check the profile, region, and permissions.");
  fake().fail_next("DescribeFlowLogs", "UnauthorizedOperation");
  EXPECT_EQ(refusal("web"), "AWS profile lacks permission to read VPC flow logs.");
  // A failed Resolver listing is told in dnsIssue; the traffic half is still drawn.
  fake().fail_next("ListResolverQueryLogConfigAssociations", "AccessDeniedException");
  const Json map = draw("web", 5);
  EXPECT_EQ(map["dnsIssue"], "AWS profile lacks permission to read Route 53 Resolver query logging.");
  // Here the listing itself failed, so no log is known and dnsLog is null. In the busy map the log
  // had been found and only its query failed, so it is still named.
  EXPECT_EQ(map["dnsLog"], nullptr);
  // The same nine peers as in the full map of web.
  EXPECT_EQ(map["peers"].size(), 9u);
  EXPECT_TRUE(map["domains"].empty());
  EXPECT_EQ(map["peers"][7]["domains"].dump(), "[]");
}

}  // namespace vpc_map_itest
