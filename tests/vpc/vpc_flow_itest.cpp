// The flow-log commands and the interface inventory against the fake endpoint's network world:
// the catalogue, a flow query started, read to its end and stopped, and the inventory of a VPC.
#include <gtest/gtest.h>

#include "core/errors.hpp"
#include "support/fake_aws_suite.hpp"
#include "support/run_task.hpp"
#include "vpc/flow_commands.hpp"
#include "vpc/interface_inventory.hpp"
#include "vpc_fake_loader.hpp"

namespace vpc_flow_itest {

using namespace calderix;
using namespace calderix::vpc;
using calderix::testing::run_task;

namespace {

// Runs the flow-log and inventory commands to their end with run_task and checks two things: the
// JSON or refusal they give back, and the requests the fake endpoint recorded on the way. The
// fixture supplies the temporary home, a clock that stands still unless a test moves it, and the
// account index. A new loader is made for each command, so what carries over between commands is
// held by the fake: the progress of a query, injected faults and the request log. Request counts
// therefore cover the time since the last reset.
constexpr const char* kShop = "vpc-0a1b2c3d4e5f60001";

class VpcFlowCommands : public calderix::testing::FakeAwsSuite<VpcFlowCommands> {
 protected:
  // Writes the same two AWS files again and returns a loader that holds a pointer to clock, so a
  // later clock.set_wall() reaches it, and the fixture's clock must outlive it.
  aws::ConfigLoader loader() { return test::fake_loader(fake(), home, clock); }

  // Keeps the recorded order, so the first element is the earliest request of that operation and
  // back() the latest.
  std::vector<Json> sent(const std::string& operation) {
    std::vector<Json> out;
    for (auto& r : fake().requests()) {
      if (r["operation"] == operation) out.push_back(r);
    }
    return out;
  }

  // Turns a UserError into its sentence. A task that succeeds gives "(answered)", so a missing
  // refusal shows up as a readable mismatch; other exceptions pass through and fail the test.
  std::string refusal(Task<Json> task) {
    try {
      run_task(std::move(task));
    } catch (const UserError& e) {
      return e.what();
    }
    return "(answered)";
  }

  // The blanks around the region are deliberate input: starts made through this helper also show
  // that the command trims it.
  Json start(VpcFlowQueryRequest request, const std::string& profile = "net") {
    return run_task(start_vpc_flow_query(profile, " eu-west-1 ", std::move(request), clock, loader()));
  }

  void SetUp() override {
    FakeAwsSuite::SetUp();
    // A skip in the base SetUp returns from that function alone. Without this check loader() would
    // go on to ask for the address of an endpoint that is not running.
    if (IsSkipped()) return;
    index.emplace(s3::mappings::MappingOptions{loader(), {}});
  }

  calderix::testing::TempHome home;
  // Now, in whole seconds: requests are signed with this clock.
  const std::int64_t now_s = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()).time_since_epoch().count();
  // Declared after now_s, which its initialiser reads: members are built in declaration order. As
  // it does not tick, endTime can be compared with now_s exactly.
  ManualClock clock{std::chrono::system_clock::time_point(std::chrono::seconds(now_s))};
  // Optional because building the index takes a loader, and that takes a running fake; SetUp fills
  // it once both are there.
  std::optional<AccountIndex> index;
  // Dereferences the optional, so it may be called only after a SetUp that did not skip.
  AccountIndex& accounts_ref() { return *index; }
};

// "id name [flow log ids]" of every VPC of the catalogue, in order.
std::vector<std::string> outline(const Json& catalog) {
  std::vector<std::string> out;
  for (const Json& v : catalog["vpcs"]) {
    // A VPC without a name has JSON null here, on which get<std::string>() would throw; it is
    // printed as "-".
    std::string line = v["id"].get<std::string>() + " " + (v["name"].is_null() ? "-" : v["name"].get<std::string>());
    for (const Json& f : v["flowLogs"]) line += " " + f["id"].get<std::string>();
    out.push_back(line);
  }
  return out;
}

}  // namespace

TEST_F(VpcFlowCommands, CatalogueAttributedSortedAndSized) {
  // The profile is given with blanks and the region is empty: the first is trimmed, the second
  // falls back to the region in the profile's config, eu-west-1.
  const Json catalog = run_task(list_vpc_flow_logs(" net ", "", loader()));
  EXPECT_EQ(catalog["region"], "eu-west-1");
  std::vector<std::string> lab = {"vpc-131b2c3d4e5f6000a lab"};
  // Pads the counter to two digits: 1 gives fl-13000a01 and 25 gives fl-13000a25.
  for (int i = 1; i <= 25; ++i) lab.front() += " fl-13000a" + std::string(i < 10 ? "0" : "") + std::to_string(i);
  // VPCs with flow logs come first, sorted by name, then those without. An unnamed VPC ends its
  // group, so vpc-0e1b2c3d4e5f60005 is last, after staging.
  const std::vector<std::string> expected = {
      "vpc-0b1b2c3d4e5f60002 analytics fl-0b000001",
      "vpc-101b2c3d4e5f60007 archive fl-10000001",
      "vpc-111b2c3d4e5f60008 busy fl-11000001",
      "vpc-0f1b2c3d4e5f60006 guard fl-0f000001",
      lab.front(),
      // Queryable first, then the VPC's own, then by id: the subnet's and the interface's follow.
      "vpc-0a1b2c3d4e5f60001 shop fl-0a000001 fl-0a000002 fl-0a000003",
      "vpc-121b2c3d4e5f60009 slow fl-12000001",
      "vpc-0d1b2c3d4e5f60004 legacy",
      "vpc-0c1b2c3d4e5f60003 staging",
      "vpc-0e1b2c3d4e5f60005 -",
  };
  EXPECT_EQ(outline(catalog), expected);
  // The numeric positions used from here on follow the expected list above: 3 is guard, 4 is lab,
  // 5 is shop.
  const Json& shop = catalog["vpcs"][5];
  EXPECT_EQ(shop["cidrs"].dump(), R"(["10.0.0.0/16","100.64.0.0/16","2600:1f18:1::/56"])");
  EXPECT_EQ(shop["flowLogs"][0]["storedBytes"], 73400320);
  EXPECT_EQ(shop["flowLogs"][0]["retentionDays"], 30);
  EXPECT_EQ(shop["flowLogs"][1]["scope"], "subnet");
  // This flow log's format holds just srcaddr and dstaddr, so the sentence names the five other
  // fields that are needed.
  EXPECT_EQ(shop["flowLogs"][1]["queryIssue"],
            "The custom format lacks fields Calderix needs: dstport, protocol, packets, bytes, action.");
  EXPECT_EQ(shop["flowLogs"][2]["queryIssue"],
            "Flow logs delivered to S3 are queried with Athena, which Calderix does not support yet.");
  EXPECT_EQ(catalog["vpcs"][3]["flowLogs"][0]["retentionDays"], nullptr);  // a group without retention
  // 31 log groups (the transit flow log, never listed, names one too): the first 25 in byte
  // order are looked up, one request each.
  EXPECT_EQ(sent("DescribeLogGroups").size(), 25u);
  const Json& zlab = catalog["vpcs"][4]["flowLogs"];
  // The cut after 25 lookups falls inside this VPC's list: position 18 still has its size,
  // position 19 does not. A group past the cut leaves storedBytes null, while its flow log stays
  // in the catalogue.
  EXPECT_EQ(zlab[18]["storedBytes"], 1019);
  EXPECT_EQ(zlab[19]["storedBytes"], nullptr);
  // A flow log on a subnet has to be traced to its VPC through DescribeSubnets. One request is
  // enough, and it asks for the subnet that has a flow log.
  EXPECT_EQ(sent("DescribeSubnets").size(), 1u);
  EXPECT_EQ(sent("DescribeSubnets")[0]["params"]["SubnetId.1"], "subnet-0a000000000000011");

  // A failed subnet group leaves its flow logs out, and nothing else.
  fake().reset();
  fake().fault({{"kind", "error"}, {"operation", "DescribeSubnets"}, {"code", "InvalidSubnetID.NotFound"}});
  const Json without = run_task(list_vpc_flow_logs("net", "eu-west-1", loader()));
  // Shop keeps position 5 because it still has flow logs; just fl-0a000002, the one on the subnet,
  // is gone.
  EXPECT_EQ(outline(without)[5], "vpc-0a1b2c3d4e5f60001 shop fl-0a000001 fl-0a000003");
}

TEST_F(VpcFlowCommands, CatalogueRefusalsNameTheAction) {
  EXPECT_EQ(refusal(list_vpc_flow_logs("  ", "eu-west-1", loader())), "Select an AWS profile first.");
  // The noregion profile has a section in the config file but no region line, so an empty argument
  // has nothing to fall back on.
  EXPECT_EQ(refusal(list_vpc_flow_logs("noregion", "", loader())),
            "AWS profile has no default region. Choose a region first.");
  // Both refusals above are decided locally. This has to be checked before the next call, which
  // does reach the endpoint.
  EXPECT_TRUE(fake().requests().empty());
  // A refusal naming an SSO role is a missing permission, not a sign-in.
  EXPECT_EQ(refusal(list_vpc_flow_logs("denied", "eu-west-1", loader())), "AWS profile lacks permission to list VPCs.");
  // Unlike a failed DescribeSubnets, which costs the catalogue some entries, a failed
  // DescribeFlowLogs ends the whole command.
  fake().fault({{"kind", "error"}, {"operation", "DescribeFlowLogs"}, {"code", "ExpiredToken"}});
  EXPECT_EQ(refusal(list_vpc_flow_logs("net", "eu-west-1", loader())),
            "AWS profile 'net' is not authenticated: AWS did not accept its access keys (expired or not valid). Update "
            "them with `aws configure --profile net`, then try again.");
}

TEST_F(VpcFlowCommands, QueryStartedReadToItsEndAndStopped) {
  VpcFlowFilters accept;
  accept.action = "ACCEPT";
  // The request's fields are given by position: flow log, kind of query, minutes, filters, limit.
  // Sixty minutes make a start 3600 seconds before now and bins of one minute, and the absent
  // limit becomes 2000.
  const Json started = start({"fl-0a000001", "timeline", 60, accept, std::nullopt});
  EXPECT_EQ(started["logGroupName"], "/vpc/shop-flows");
  EXPECT_EQ(started["endTime"], now_s);
  EXPECT_EQ(started["startTime"], now_s - 3600);
  EXPECT_EQ(started["binMinutes"], 1);
  const auto starts = sent("StartQuery");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0]["params"]["queryString"], started["queryString"]);
  EXPECT_EQ(starts[0]["params"]["limit"], 2000);
  EXPECT_NE(started["queryString"].get<std::string>().find("by bin(1m), action\n| limit 2000"), std::string::npos);
  const std::string id = started["queryId"];
  std::vector<std::string> statuses;
  Json results;
  // Three reads are expected; the bound of five keeps a query that does not finish from hanging
  // the test. After the break, results holds the completed answer that the checks below use.
  for (int i = 0; i < 5; ++i) {
    results = run_task(get_vpc_flow_query_results("net", "eu-west-1", id, loader()));
    statuses.push_back(results["status"]);
    if (results["status"] == "complete") break;
  }
  EXPECT_EQ(statuses, (std::vector<std::string>{"scheduled", "running", "complete"}));
  // A copy, so that the bucket, which changes with the time of the run, can be checked for its
  // shape and then masked before the row is compared as text.
  Json first = results["rows"][0];
  const std::string bucket = first["bucket"];
  // A bucket such as "2024-01-01 10:05:00.000" has 10 characters of date, a blank, 8 of time and 4
  // of milliseconds, 23 together. The ending checked next shows a whole minute.
  EXPECT_EQ(bucket.size(), 23u);
  EXPECT_TRUE(bucket.ends_with(":00.000")) << bucket;
  first["bucket"] = "-";
  EXPECT_EQ(first.dump(), R"({"action":"ACCEPT","bucket":"-","bytes":"5000","flows":"12","packets":"50"})");
  EXPECT_EQ(results["bytesScanned"], 20000.0);
  // Stopping an ended query is no error: it was not stopped.
  EXPECT_EQ(run_task(stop_vpc_flow_query("net", "eu-west-1", id, loader())), false);

  const Json slow = start({"fl-12000001", "conversations", 30, std::nullopt, 100000u});
  // The limit of 100000 asked for is brought down to 5000. back() is needed because the first
  // query's start is still in the log.
  EXPECT_EQ(sent("StartQuery").back()["params"]["limit"], 5000);
  EXPECT_EQ(run_task(stop_vpc_flow_query("net", "eu-west-1", slow["queryId"], loader())), true);
  EXPECT_EQ(run_task(get_vpc_flow_query_results("net", "eu-west-1", slow["queryId"], loader()))["status"], "cancelled");
  EXPECT_EQ(refusal(get_vpc_flow_query_results("net", "eu-west-1", "a_b", loader())), "Invalid query ID.");
  // A stop refused for another reason is reported.
  fake().fault({{"kind", "error"}, {"operation", "StopQuery"}, {"code", "ServiceUnavailableException"}, {"status", 400}});
  EXPECT_EQ(refusal(stop_vpc_flow_query("net", "eu-west-1", slow["queryId"], loader())),
            "Could not stop the Logs Insights query. Check the profile, region, and permissions.");
}

TEST_F(VpcFlowCommands, QueryRefusalsInOrder) {
  struct Case {
    VpcFlowQueryRequest request;
    std::string sentence;
    bool asks_ec2;
  };
  VpcFlowFilters eni;
  eni.interface_id = "eni-0a1b2c3d";
  VpcFlowFilters bad_port;
  // One past the highest port, 65535.
  bad_port.port = 65536;
  // Some requests are wrong in more than one way, and the sentence shows which check comes first:
  // the kind of query before the flow log id, the range before the port. 5 and 10080 minutes pass
  // the range check, so both ends are allowed; 10080 is 7 days of 1440 minutes. The id fl-0a00000
  // has seven digits after the dash where the valid ones have eight.
  const Case cases[] = {
      {{"not-an-id", "Timeline", 60, std::nullopt, std::nullopt}, "Unknown flow log query.", false},
      {{"fl-0a00000", "records", 60, std::nullopt, std::nullopt}, "Choose a valid flow log.", false},
      {{"fl-0a000001", "records", 4, bad_port, std::nullopt}, "Choose a time range between 5 minutes and 7 days.", false},
      {{"fl-0a000001", "records", 10081, std::nullopt, std::nullopt}, "Choose a time range between 5 minutes and 7 days.", false},
      {{"fl-0a000001", "records", 5, bad_port, std::nullopt}, "Port filter must be between 0 and 65535.", false},
      {{"fl-0a0000ff", "records", 10080, std::nullopt, std::nullopt}, "Flow log not found in this region.", true},
      {{"fl-0a000003", "records", 60, std::nullopt, std::nullopt},
       "Flow logs delivered to S3 are queried with Athena, which Calderix does not support yet.", true},
      {{"fl-0a000002", "records", 60, std::nullopt, std::nullopt},
       "The custom format lacks fields Calderix needs: dstport, protocol, packets, bytes, action.", true},
  };
  for (const Case& c : cases) {
    // Clears the request log, so that the two checks below speak of this case alone.
    fake().reset();
    EXPECT_EQ(refusal(start_vpc_flow_query("net", "eu-west-1", c.request, clock, loader())), c.sentence);
    EXPECT_EQ(!fake().requests().empty(), c.asks_ec2) << c.sentence;
    EXPECT_TRUE(sent("StartQuery").empty()) << c.sentence;
  }
  // Requests are signed with this clock as well, so they go out with a time decades off. Each
  // loader has its own ClockSkew, which keeps a correction learnt in one call away from the
  // others.
  clock.set_wall(std::chrono::system_clock::time_point(std::chrono::seconds(-5)));
  EXPECT_EQ(refusal(start_vpc_flow_query("net", "eu-west-1", {"fl-0a000001", "records", 60, eni, {}}, clock, loader())),
            "System clock is before 1970.");
  // With the same bad clock the missing permission is what gets reported: the flow log is read
  // before the time is looked at.
  EXPECT_EQ(refusal(start_vpc_flow_query("denied", "eu-west-1", {"fl-0a000001", "records", 60, eni, {}}, clock, loader())),
            "AWS profile lacks permission to read the flow log.");
}

TEST_F(VpcFlowCommands, InventoryMergedSortedWithPeers) {
  const Json inventory = run_task(list_vpc_network_interfaces("net", "eu-west-1", kShop, accounts_ref(), loader()));
  std::vector<std::string> lines;
  for (const Json& i : inventory["interfaces"]) {
    std::string line = i["id"].get<std::string>() + " " + i["resourceKind"].get<std::string>() + " " +
                        i["resourceLabel"].get<std::string>();
    for (const Json& ip : i["privateIps"]) line += " " + ip.get<std::string>();
    lines.push_back(line);
  }
  // The order is kind, then label, then id. That puts eni-0b00000000000d004 ahead of
  // eni-0a00000000000d001, since "ECS task migrate:12" sorts before "ECS web".
  const std::vector<std::string> expected = {
      "eni-0a00000000000a001 ecs-task ECS task 10.0.1.10",
      "eni-0a00000000000a002 ecs-task ECS task 10.0.1.11",
      "eni-0a00000000000a003 ecs-task ECS task 10.0.1.20",
      "eni-0b00000000000d004 ecs-task ECS task migrate:12 (stopped) 10.0.2.88",
      "eni-0a00000000000d001 ecs-task ECS web (stopped task) 10.0.1.30",
      // Its address belongs to a listed interface: kept, without it.
      "eni-0a00000000000d002 ecs-task ECS web (stopped task)",
      "eni-0a00000000000b004 lambda Lambda resize-images 10.0.2.60",
      "eni-0a00000000000b002 load-balancer ALB shop-alb 10.0.0.20 10.0.0.21",
      "eni-0a00000000000b001 nat-gateway NAT gateway nat-0abc1234def567890 10.0.0.5",
      "eni-0a00000000000b003 rds RDS database 10.0.2.50",
  };
  EXPECT_EQ(lines, expected);
  // The whole object is compared, which fixes the key order too: instanceId and name are null when
  // absent, and securityGroups is an empty array.
  EXPECT_EQ(inventory["interfaces"][8].dump(),
            R"({"id":"eni-0a00000000000b001","interfaceType":"natGateway","description":"Interface for NAT Gateway nat-0abc1234def567890",)"
            R"("requesterId":"amazon-nat","requesterManaged":true,"instanceId":null,"subnetId":"subnet-0a000000000000011",)"
            R"("availabilityZone":"eu-west-1a","status":"in-use","privateIps":["10.0.0.5"],"publicIps":["3.120.1.1"],)"
            R"("securityGroups":[],"name":null,"resourceKind":"nat-gateway","resourceLabel":"NAT gateway nat-0abc1234def567890"})");
  EXPECT_EQ(inventory["interfaces"][9]["securityGroups"].dump(), R"(["sg-0a000009"])");
  // This interface no longer exists at EC2; its description is made up from the stopped task it
  // belonged to.
  EXPECT_EQ(inventory["interfaces"][4]["description"], "Deleted with stopped task 0a00000000000000000000000000dead");
  EXPECT_EQ(inventory["peers"].dump(),
            R"j([{"connectionId":"pcx-0a0000000000000a1","accountId":"444455556666","vpcId":"vpc-0b1b2c3d4e5f60002",)j"
            R"j("cidrs":["10.1.0.0/16"],"profile":null,"label":"Peered VPC 444455556666 (unknown)"}])j");
  const auto pages = sent("DescribeNetworkInterfaces");
  // Asserted, because pages[1] is read below. EC2 parameters are recorded as text, hence "1000" in
  // quotes, whereas the limit of StartQuery is a number.
  ASSERT_EQ(pages.size(), 2u) << Json(pages).dump();
  EXPECT_EQ(pages[0]["params"]["Filter.1.Name"], "vpc-id");
  EXPECT_EQ(pages[0]["params"]["MaxResults"], "1000");
  EXPECT_EQ(pages[1]["params"]["NextToken"], "5");
  EXPECT_EQ(sent("DescribeVpcPeeringConnections")[0]["params"]["Filter.1.Value.1"], "active");

  // A failure on the second page answers the sentence, not the first page.
  fake().reset();
  // A skip of 1 lets the first page through, so the fault hits the request that carries the token.
  fake().fault({{"kind", "error"}, {"operation", "DescribeNetworkInterfaces"}, {"code", "RequestLimitExceeded"}, {"skip", 1}});
  EXPECT_EQ(refusal(list_vpc_network_interfaces("net", "eu-west-1", kShop, accounts_ref(), loader())),
            "AWS is throttling requests to list network interfaces. Wait a moment and try again.");
  // The id is well formed apart from the leading blank: unlike profile and region, a VPC id is not
  // trimmed.
  EXPECT_EQ(refusal(list_vpc_network_interfaces("net", "eu-west-1", " vpc-0a1b2c3d", accounts_ref(), loader())),
            "Choose a valid VPC.");
}

TEST_F(VpcFlowCommands, InventoryWithoutInterfacesOrStoppedTasks) {
  fake().fault({{"kind", "accessDenied"}, {"operation", "ListClusters"}});
  const Json bare = run_task(list_vpc_network_interfaces("net", "eu-west-1", "vpc-0d1b2c3d4e5f60004", accounts_ref(), loader()));
  EXPECT_EQ(bare.dump(), R"({"interfaces":[],"peers":[]})");
  const Json shop = run_task(list_vpc_network_interfaces("net", "eu-west-1", kShop, accounts_ref(), loader()));
  // The full inventory has ten interfaces; three of them come from stopped tasks, which leaves
  // seven.
  EXPECT_EQ(shop["interfaces"].size(), 7u);  // the listed ones only: the stopped-task lookup was refused
}

}  // namespace vpc_flow_itest
