// The EC2 commands from the dispatcher to the fake AWS endpoint's EC2 world (tests/fakes/aws)
// and back: real argument reading, client layer, SigV4, XML and the program's records.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>

#include "support/command_harness.hpp"
#include "support/fake_aws.hpp"
#include "support/temp_home.hpp"

namespace ec2_commands_itest {

using namespace calderix;
using namespace calderix::testing;

namespace {

// Shared by the whole suite: created once before the first test and deleted after the last. It
// carries state from test to test, which is why SetUp resets it.
FakeAws* fake = nullptr;

// Gives each test its own home directory, AWS files and command harness on top of the shared fake
// endpoint. The short helpers forward to the harness or the fake, so that test bodies read as a
// list of commands and expected answers.
class Ec2Commands : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fake = new FakeAws({"--settle-after", "1"}); }
  static void TearDownTestSuite() {
    delete fake;
    fake = nullptr;
  }

  void SetUp() override {
    // Skipping here keeps the test body from running, but GoogleTest still calls TearDown, which
    // therefore has to cope with a harness that was never built.
    if (!fake || !fake->available()) GTEST_SKIP() << "node or the fake endpoint is not available";
    const auto aws = home.home() / ".aws";
    std::filesystem::create_directories(aws);
    // Each profile serves one situation: "test" is the normal one, "many" points at a region with
    // more instances than one list may hold, "noregion" leaves the region out, and "denied" uses a
    // key that the fake refuses. The stream is a temporary, so the file is closed and complete at
    // the end of the statement.
    std::ofstream(aws / "config") << "[profile test]\nregion = eu-west-1\n[profile denied]\nregion = eu-west-1\n"
                                     "[profile many]\nregion = us-west-2\n[profile noregion]\n";
    std::ofstream(aws / "credentials") << "[test]\naws_access_key_id = AKIDFAKEEC2\naws_secret_access_key = fake-secret-key\n"
                                          "[many]\naws_access_key_id = AKIDFAKEEC2\naws_secret_access_key = fake-secret-key\n"
                                          "[noregion]\naws_access_key_id = AKIDFAKEEC2\naws_secret_access_key = fake-secret-key\n"
                                          "[denied]\naws_access_key_id = AKIDDENIEDEC2\naws_secret_access_key = fake-secret-key\n";
    // These variables can override the files written above, so values from the developer's shell
    // would change the profile, region or keys under test. The general endpoint is cleared too;
    // only the EC2 one is then set.
    for (const char* v : {"AWS_PROFILE", "AWS_REGION", "AWS_DEFAULT_REGION", "AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY",
                          "AWS_SESSION_TOKEN", "AWS_CONFIG_FILE", "AWS_SHARED_CREDENTIALS_FILE", "AWS_ENDPOINT_URL"}) {
      ::unsetenv(v);
    }
    ::setenv("AWS_ENDPOINT_URL_EC2", fake->url().c_str(), 1);
    // Forgets the requests recorded by the previous test; the exact request counts below depend on
    // it.
    fake->reset();
    // Built last, when the files, the environment and the fake are all in place.
    commands.emplace(BackendOptions{.runtime = {2, 2}, .open_activity_log = false, .install_panic_hook = false},
                     std::chrono::seconds(30));
  }
  void TearDown() override {
    // Ends the harness while the endpoint variable still points at the fake. In the other order, a
    // client created in between would address the default EC2 endpoint. Resetting an empty
    // optional does nothing, which covers a skipped test.
    commands.reset();
    ::unsetenv("AWS_ENDPOINT_URL_EC2");
  }

  Json ok(const std::string& name, Json args) { return commands->ok(name, std::move(args)); }
  std::string refused(const std::string& name, Json args) { return commands->refused(name, std::move(args)); }
  Json requests() { return fake->requests(); }
  void reset() { fake->reset(); }
  // Makes the next `times` calls of one operation fail with the given code. A code that the client
  // retries needs more than one, or the retry would succeed and hide the error.
  void fail_next(const std::string& operation, const std::string& code, int times = 1) {
    fake->fail_next(operation, code, times);
  }

  // Declared before `commands` so that it is destroyed after it; the harness never outlives its
  // home directory.
  TempHome home;
  std::optional<CommandHarness> commands;
  // The usual arguments for the instance named web-1. The spaces around the id are deliberate: the
  // requests must carry it trimmed. An empty region means the region of the profile. It is const,
  // so tests that add a key work on a copy.
  const Json web = {{"profile", "test"}, {"region", ""}, {"instance", " i-0123456789abcdef0 "}};
};

}  // namespace

TEST_F(Ec2Commands, ListsSortedRowsOfTheProfileRegion) {
  Json list = ok("list_ec2_instances", {{"profile", "test"}, {"region", ""}});
  EXPECT_EQ(list["region"], "eu-west-1");
  EXPECT_FALSE(list["truncated"].get<bool>());
  std::vector<std::string> names;
  for (auto& r : list["instances"]) names.push_back(r["name"].is_null() ? "-" : r["name"].get<std::string>());
  EXPECT_EQ(names, (std::vector<std::string>{"Api", "batch-old", "web-1", "worker", "-"}));
  // Comparing the dumped text fixes the order of the fields as well as their values. The launch
  // time is in milliseconds since 1970: 1714564800000 is 2024-05-01 12:00 UTC.
  EXPECT_EQ(list["instances"][2].dump(),
            R"({"id":"i-0123456789abcdef0","name":"web-1","state":"running","instanceType":"t3.micro","availabilityZone":"eu-west-1a",)"
            R"("privateIp":"10.0.1.10","publicIp":"34.240.1.10","launchTime":1714564800000,"platform":"Linux/UNIX","vpcId":"vpc-0a1b2c3d","subnetId":"subnet-0a1b2c3d"})");
  auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["params"]["Action"], "DescribeInstances");
  EXPECT_EQ(sent[0]["params"]["MaxResults"], "1000");
}

TEST_F(Ec2Commands, StopsAtOneThousandAndSaysTruncated) {
  Json list = ok("list_ec2_instances", {{"profile", "many"}, {"region", "us-west-2"}});
  EXPECT_EQ(list["instances"].size(), 1000u);
  // A list of exactly 1,000 rows could also be complete, so the flag is the only sign that
  // instances were left out.
  EXPECT_TRUE(list["truncated"].get<bool>());
  EXPECT_EQ(requests().size(), 1u);  // the first full page holds 1,000 rows: no second call
}

// Runs each error code through the full path from the fake's answer to the sentence shown. The
// same operation can lead to different sentences, because the wording follows the command:
// DescribeInstances serves both the list and the state command.
TEST_F(Ec2Commands, EachEc2ErrorCodeGivesItsSentence) {
  struct Case {
    std::string command;
    // Keys added to the usual arguments, such as `hibernate`, which the stop command requires.
    Json extra;
    std::string operation, code, sentence;
  };
  const std::vector<Case> cases = {
      // 'test' has access keys: AWS refusing them names the step for keys, not a sign-in.
      {"list_ec2_instances", {}, "DescribeInstances", "AuthFailure",
       "AWS profile 'test' is not authenticated: AWS did not accept its access keys (expired or not valid). Update "
       "them with `aws configure --profile test`, then try again."},
      {"list_ec2_instances", {}, "DescribeInstances", "UnauthorizedOperation",
       "This AWS profile lacks permission to list EC2 instances. Grant ec2:DescribeInstances."},
      {"start_ec2_instance", {}, "StartInstances", "VcpuLimitExceeded",
       "Starting it would exceed this account's vCPU quota for the instance family. Request a quota increase."},
      {"start_ec2_instance", {}, "StartInstances", "InsufficientInstanceCapacity",
       "AWS has no spare capacity for this instance type in its Availability Zone right now. Try again later."},
      {"reboot_ec2_instance", {}, "RebootInstances", "UnsupportedOperation",
       "EC2 does not support this request for the instance (reboot the instance)."},
      {"stop_ec2_instance", {{"hibernate", true}}, "StopInstances", "IncorrectInstanceState",
       "EC2 cannot hibernate the instance in its current state: it may still be starting or stopping. Wait for it to settle, then try again."},
      {"stop_ec2_instance", {{"hibernate", true}}, "StopInstances", "UnsupportedHibernationConfiguration",
       "This instance was not launched with hibernation enabled. Stop it instead."},
      {"get_ec2_instance_state", {}, "DescribeInstances", "InvalidInstanceID.Malformed",
       "The instance was not found in this region. Refresh the instance list."},
      {"get_ec2_instance_state", {}, "DescribeInstances", "Throttling",
       "AWS is throttling requests to describe the EC2 instance. Wait a moment and try again."},
  };
  for (const auto& c : cases) {
    // Drops the faults left over from the previous row. Five are queued each time, and a code that
    // is not retried uses up only one.
    reset();
    fail_next(c.operation, c.code, 5);  // enough for every retry of a retried code
    // The list command takes no instance, so it gets its own arguments; the other commands start
    // from a copy of `web`.
    Json args = c.command == "list_ec2_instances" ? Json{{"profile", "test"}, {"region", "eu-west-1"}} : web;
    // An `extra` written as `{}` is a null Json, over which `items()` yields nothing, so those
    // rows keep the usual arguments.
    for (auto& [k, v] : c.extra.items()) args[k] = v;
    EXPECT_EQ(refused(c.command, args), c.sentence) << c.code;
  }
  // A profile that AWS refuses altogether.
  EXPECT_EQ(refused("list_ec2_instances", {{"profile", "denied"}, {"region", ""}}),
            "This AWS profile lacks permission to list EC2 instances. Grant ec2:DescribeInstances.");
}

TEST_F(Ec2Commands, ArgumentsAndClientRefusals) {
  // Capital hex digits make the id invalid, and it is refused before a request is sent.
  EXPECT_EQ(refused("get_ec2_instance", {{"profile", "test"}, {"region", ""}, {"instance", "i-0123ABCD"}}),
            "Choose a valid EC2 instance ID.");
  EXPECT_EQ(refused("list_ec2_instances", {{"profile", " "}, {"region", ""}}), "Select an AWS profile first.");
  EXPECT_EQ(refused("list_ec2_instances", {{"profile", "noregion"}, {"region", ""}}),
            "This AWS profile has no default region. Choose a region first.");
  // A missing region key and an empty region are different things: the empty text selects the
  // profile's region, while the missing key is an error in the call itself. The same holds for
  // `hibernate`, which has no silent default.
  EXPECT_EQ(refused("list_ec2_instances", {{"profile", "test"}}), "command list_ec2_instances missing required key region");
  EXPECT_EQ(refused("stop_ec2_instance", web), "command stop_ec2_instance missing required key hibernate");
  // This id has a valid form, so it passes the local check and EC2 is the one to answer that it
  // does not exist.
  EXPECT_EQ(refused("get_ec2_instance_state", {{"profile", "test"}, {"region", ""}, {"instance", "i-0000000000000dead"}}),
            "The instance was not found in this region. Refresh the instance list.");
  EXPECT_TRUE(requests().size() == 1u);  // only the unknown id reached EC2
}

// The steps build on each other, because the fake keeps the state of the instance between calls.
// Stop answers "stopping" and the next state read gives "stopped"; start answers "pending" and the
// next read gives "running". Moving a step changes what the following ones see.
TEST_F(Ec2Commands, StopIsFollowedToStopped) {
  Json args = web;
  args["hibernate"] = false;
  EXPECT_EQ(ok("stop_ec2_instance", args).dump(),
            R"({"instanceId":"i-0123456789abcdef0","previousState":"running","currentState":"stopping"})");
  // The flag is sent even when it is false, and as text, since the EC2 query protocol carries
  // parameters as strings.
  EXPECT_EQ(requests()[0]["params"]["Hibernate"], "false");
  EXPECT_EQ(requests()[0]["params"]["InstanceId.1"], "i-0123456789abcdef0");
  EXPECT_EQ(ok("get_ec2_instance_state", web)["state"], "stopped");
  // The instance is stopped at this point, so the fake refuses the reboot. The same call succeeds
  // at the end, once it is running again.
  EXPECT_EQ(refused("reboot_ec2_instance", web),
            "EC2 cannot reboot the instance in its current state: it may still be starting or stopping. Wait for it to settle, then try again.");
  EXPECT_EQ(ok("start_ec2_instance", web)["currentState"], "pending");
  EXPECT_EQ(ok("get_ec2_instance_state", web)["state"], "running");
  // A reboot has no state change to report, so success is a null result.
  EXPECT_EQ(ok("reboot_ec2_instance", web), Json(nullptr));
}

// Covers the detail command in three situations: all lookups answer, all three side lookups are
// refused, and an instance that needs fewer lookups.
TEST_F(Ec2Commands, DetailWithLookupsAndIssues) {
  Json d = ok("get_ec2_instance", web);
  EXPECT_EQ(d["arn"], "arn:aws:ec2:eu-west-1:123456789012:instance/i-0123456789abcdef0");
  EXPECT_EQ(d["issues"], Json::array());
  ASSERT_EQ(d["securityGroups"].size(), 2u);
  EXPECT_EQ(d["securityGroups"][0]["name"], "ssh-admin");
  EXPECT_EQ(d["securityGroups"][0]["rules"][0].dump(),
            R"({"direction":"inbound","protocol":"TCP","ports":"22","peer":"pl-0123abcd","peerKind":"prefixList","description":"office"})");
  // For ICMP the port field holds the message type, so the rule shows a type instead of a port.
  EXPECT_EQ(d["securityGroups"][0]["rules"][1]["ports"], "type 8");
  EXPECT_EQ(d["volumes"][0]["sizeGib"], 8);
  EXPECT_TRUE(d["volumes"][0]["root"].get<bool>());
  EXPECT_TRUE(d["volumes"][1]["snapshotId"].is_null());
  EXPECT_EQ(d["status"]["systemStatus"], "ok");
  EXPECT_EQ(d["status"]["events"][0]["code"], "system-maintenance");
  EXPECT_EQ(d["networkInterfaces"][0]["secondaryPrivateIps"], Json::array({"10.0.1.11"}));
  EXPECT_TRUE(d["hibernationConfigured"].get<bool>());

  // A set ignores the order and number of requests, so the test does not depend on which lookup is
  // sent first.
  std::set<std::string> ops;
  for (auto& r : requests()) ops.insert(r["params"]["Action"].get<std::string>());
  EXPECT_EQ(ops, (std::set<std::string>{"DescribeInstances", "DescribeSecurityGroups", "DescribeVolumes", "DescribeInstanceStatus"}));

  reset();
  // Only the side lookups fail. The instance itself is still answered, and each refusal adds one
  // sentence to `issues`, in the fixed order groups, volumes, status.
  fail_next("DescribeSecurityGroups", "UnauthorizedOperation");
  fail_next("DescribeVolumes", "UnauthorizedOperation");
  fail_next("DescribeInstanceStatus", "UnauthorizedOperation");
  d = ok("get_ec2_instance", web);
  EXPECT_EQ(d["issues"], Json::array({"This AWS profile lacks permission to read security groups. Grant ec2:DescribeSecurityGroups.",
                                      "This AWS profile lacks permission to read EBS volumes. Grant ec2:DescribeVolumes.",
                                      "This AWS profile lacks permission to read instance status checks. Grant ec2:DescribeInstanceStatus."}));
  // Without the group lookup, ids and names come from the instance record alone. The second group
  // has its name there; the first has only an id.
  EXPECT_EQ(d["securityGroups"][0]["id"], "sg-0b000000000000001");
  EXPECT_TRUE(d["securityGroups"][0]["name"].is_null());  // seen only on the interface
  EXPECT_EQ(d["securityGroups"][1]["name"], "web");
  // The volumes are still listed because the instance's own device mapping names them.
  EXPECT_EQ(d["volumes"].size(), 2u);
  EXPECT_TRUE(d["status"].is_null());

  // An instance without groups or EBS volumes asks only for its status.
  reset();
  d = ok("get_ec2_instance", {{"profile", "test"}, {"region", ""}, {"instance", "i-00000000000000abc"}});
  ops.clear();
  for (auto& r : requests()) ops.insert(r["params"]["Action"].get<std::string>());
  EXPECT_EQ(ops, (std::set<std::string>{"DescribeInstances", "DescribeInstanceStatus"}));
}

TEST_F(Ec2Commands, ConsoleOutputDecodedWithFallback) {
  Json out = ok("get_ec2_console_output", web);
  EXPECT_EQ(out.dump(),
            R"({"instanceId":"i-0123456789abcdef0","output":"[    0.000000] Linux version 6.1.0\n[  OK  ] Started OpenSSH server.\nweb-1 login: ",)"
            R"("timestamp":1714565100000,"latest":true})");
  // Clears the log so that the two requests counted below are the attempt and its fallback.
  reset();
  // The first request asks for the latest output. When EC2 rejects that parameter, the command
  // asks again without it, and `latest` turns false to tell the reader that the text may be older.
  fail_next("GetConsoleOutput", "InvalidParameterValue");
  out = ok("get_ec2_console_output", web);
  EXPECT_FALSE(out["latest"].get<bool>());
  auto sent = requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["params"]["Latest"], "true");
  EXPECT_FALSE(sent[1]["params"].contains("Latest"));

  reset();
  // A refused permission would not change without the parameter, so it must not set off the
  // fallback: one request, then the sentence.
  fail_next("GetConsoleOutput", "UnauthorizedOperation");
  EXPECT_EQ(refused("get_ec2_console_output", web),
            "This AWS profile lacks permission to read the console output. Grant ec2:GetConsoleOutput.");
  EXPECT_EQ(requests().size(), 1u);
}

// After a server error or a cut connection nobody knows whether the reboot was carried out, and
// sending it again could restart the machine twice. The command must therefore send it once and
// admit the doubt. A clear refusal is different: nothing happened, so the usual permission
// sentence applies.
TEST_F(Ec2Commands, ARebootThatMayHaveArrivedIsSentOnceAndSaysSo) {
  const std::string unknown = "The instance may be rebooting; check its state before rebooting it again.";
  struct Case {
    const char* name;
    Json fault;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {"500", {{"kind", "serverError"}, {"status", 500}}, unknown},
      {"503", {{"kind", "serverError"}}, unknown},
      {"cut answer", {{"kind", "cut"}}, unknown},
      {"refused", {{"kind", "accessDenied"}},
       "This AWS profile lacks permission to reboot the instance. Grant ec2:RebootInstances."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset();
    // The cases are const, so the operation is added to a copy.
    Json fault = c.fault;
    fault["operation"] = "RebootInstances";
    fake->fault(fault);
    EXPECT_EQ(refused("reboot_ec2_instance", web), c.sentence);
    std::size_t reboots = 0;
    // Counts reboots only, so other requests the command may make do not disturb the check.
    for (const auto& r : requests()) reboots += r["operation"] == "RebootInstances" ? 1 : 0;
    EXPECT_EQ(reboots, 1u);
  }
}

}  // namespace ec2_commands_itest
