// One operation per protocol against the fake endpoint: paging, error shapes, retries.
#include "aws/client.hpp"

#include <gtest/gtest.h>

#include "aws/call.hpp"
#include "aws/endpoints.hpp"
#include "aws/error_text.hpp"
#include "aws_test_support.hpp"
#include "core/errors.hpp"
#include "core/with_timeout.hpp"

namespace calderix::aws {
namespace {

using testing::FakeAws;
using testing::run_task;

// One fake endpoint and one HTTP client serve the whole suite, while googletest builds a new
// fixture, and so a new sleeps_, for each test. Whatever a test sets on the endpoint or the shared
// client would be seen by the next one unless it is reset.
class ClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fake_ = new FakeAws();
    http_ = std::make_shared<HttpClient>(&test::transfer_pool(), HttpSettings{std::chrono::milliseconds(2000), std::chrono::milliseconds(5000)});
  }
  static void TearDownTestSuite() {
    delete fake_;
    // The client was given a pointer to the transfer pool, a function-local static that is built
    // after http_ and therefore destroyed before it. Letting go here keeps the client from
    // outliving the pool.
    http_.reset();
  }
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the bodies need no check of their
    // own.
    if (!fake_->available()) GTEST_SKIP() << "the fake AWS endpoint could not start";
    // The request counts asserted below hold because each test starts from an endpoint with
    // nothing recorded and no fault pending.
    fake_->reset();
  }
  // The copy of sleeps_ shares its list of waits through a shared_ptr, so waits of any client made
  // here show up in sleeps_.waits. Each call also gets a fresh ClockSkew, so a learnt offset does
  // not pass from one client to the next.
  ServiceClient client(const ServiceInfo& s) const { return ServiceClient(test::fake_config(*fake_, http_, sleeps_), s); }
  Json requests() const { return fake_->requests(); }

  static FakeAws* fake_;
  static std::shared_ptr<HttpClient> http_;
  test::RecordedSleeps sleeps_;
};

FakeAws* ClientTest::fake_ = nullptr;
std::shared_ptr<HttpClient> ClientTest::http_;

TEST_F(ClientTest, Ec2QueryPagesThroughInstances) {
  fake_->fixture("ec2", "DescribeInstances",
                 {{"pages", {"<reservationSet><item><reservationId>r-1</reservationId><instancesSet><item><instanceId>i-1</instanceId></item></instancesSet></item></reservationSet>",
                             "<reservationSet><item><reservationId>r-2</reservationId><instancesSet><item><instanceId>i-2</instanceId></item><item><instanceId>i-3</instanceId></item></instancesSet></item></reservationSet>"}}});
  std::vector<std::string> ids;
  // The two token names are the request parameter and the answer's field, which EC2 spells with
  // different capitals. Paging ends when a page carries no token, here after the second.
  run_task(paginate(client(services::ec2), "DescribeInstances",
               {{"MaxResults", 5}, {"Filter", {{{"Name", "instance-state-name"}, {"Value", {"running", "stopped"}}}}}},
               "NextToken", "nextToken", [&](const Json& page) {
                 // The first page has a single item in each set and is still walked as a list,
                 // because item children become an array even when there is just one.
                 for (const auto& r : page["reservationSet"])
                   for (const auto& i : r["instancesSet"]) ids.push_back(i["instanceId"]);
                 return true;
               }));
  EXPECT_EQ(ids, (std::vector<std::string>{"i-1", "i-2", "i-3"}));
  Json reqs = requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_TRUE(reqs[0]["signed"].get<bool>());
  // Nested lists are flattened into numbered form keys that count from 1, so "stopped", the second
  // value of the first filter, is sent as Filter.1.Value.2. The second request repeats these
  // parameters and adds the token of the first page.
  std::string body = reqs[1]["body"];
  EXPECT_NE(body.find("Filter.1.Value.2=stopped"), std::string::npos) << body;
  EXPECT_NE(body.find("NextToken=token-1"), std::string::npos) << body;
  EXPECT_NE(body.find("Version=2016-11-15"), std::string::npos) << body;
}

TEST_F(ClientTest, QueryProtocolReadsTheResultElement) {
  fake_->fixture("elasticache", "DescribeCacheClusters",
                 {{"tokenParam", "Marker"}, {"tokenField", "Marker"},
                  {"pages", {"<CacheClusters><CacheCluster><CacheClusterId>a</CacheClusterId></CacheCluster></CacheClusters>",
                             "<CacheClusters><CacheCluster><CacheClusterId>b</CacheClusterId></CacheCluster><CacheCluster><CacheClusterId>c</CacheClusterId></CacheCluster></CacheClusters>"}}});
  std::vector<Json> pages;
  run_task(paginate(client(services::elasticache), "DescribeCacheClusters", {{"ShowCacheNodeInfo", true}}, "Marker", "Marker",
               [&](const Json& page) {
                 pages.push_back(page);
                 return true;
               }));
  ASSERT_EQ(pages.size(), 2u);
  // The page is the content of the result element, so CacheClusters is found at the top without
  // the response wrappers. A single CacheCluster is a plain object here, unlike the item lists of
  // EC2, so code that reads such a field has to cope with both shapes.
  EXPECT_EQ(pages[0]["CacheClusters"]["CacheCluster"]["CacheClusterId"], "a");
  EXPECT_EQ(pages[1]["CacheClusters"]["CacheCluster"].size(), 2u);  // a repeated element becomes an array
  EXPECT_EQ(pages[0]["Marker"], "token-1");
  // A JSON true is written as the word true in the form body.
  EXPECT_NE(requests()[0]["body"].get<std::string>().find("ShowCacheNodeInfo=true"), std::string::npos);
}

TEST_F(ClientTest, JsonProtocolsPage) {
  fake_->fixture("logs", "DescribeLogGroups",
                 Json::parse(R"({"tokenParam": "nextToken", "tokenField": "nextToken",
                                 "pages": [{"logGroups": [{"logGroupName": "/a"}]}, {"logGroups": [{"logGroupName": "/b"}]}]})"));
  std::vector<std::string> names;
  run_task(paginate(client(services::logs), "DescribeLogGroups", {{"limit", 1}}, "nextToken", "nextToken", [&](const Json& p) {
    for (const auto& g : p["logGroups"]) names.push_back(g["logGroupName"]);
    return true;
  }));
  EXPECT_EQ(names, (std::vector<std::string>{"/a", "/b"}));
  Json reqs = requests();
  EXPECT_EQ(reqs[0]["headers"]["x-amz-target"], "Logs_20140328.DescribeLogGroups");
  EXPECT_EQ(reqs[0]["headers"]["content-type"], "application/x-amz-json-1.1");
  // In the JSON protocols the token is put into the JSON body as a field, not into a form or a
  // query string.
  EXPECT_EQ(Json::parse(reqs[1]["body"].get<std::string>())["nextToken"], "token-1");

  fake_->fixture("dynamodb", "ListTables", Json::parse(R"({"response": {"TableNames": ["t1"]}})"));
  Json tables = run_task(client(services::dynamodb).call("ListTables"));
  EXPECT_EQ(tables["TableNames"][0], "t1");
  // The two JSON services differ in their protocol version, 1.0 here and 1.1 for logs, so the
  // content type has to come from the service's description.
  EXPECT_EQ(requests().back()["headers"]["content-type"], "application/x-amz-json-1.0");
}

TEST_F(ClientTest, RestJsonAndRestXml) {
  fake_->route("lambda", Json::parse(R"({"method": "GET", "path": "^/2015-03-31/functions/?$", "tokenParam": "Marker",
                                       "tokenField": "NextMarker",
                                       "pages": [{"Functions": [{"FunctionName": "f1"}]}, {"Functions": [{"FunctionName": "f2"}]}]})"));
  auto lambda = client(services::lambda);
  // send makes one request and follows no pages: the caller reads NextMarker from the answer and
  // passes it back as Marker, as the second request does.
  RestResponse first = run_task(lambda.send(RestRequest{.method = "GET", .path = "/2015-03-31/functions/"}));
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.json()["NextMarker"], "token-1");
  RestResponse second = run_task(lambda.send(RestRequest{.method = "GET", .path = "/2015-03-31/functions/", .query = {{"Marker", "token-1"}}}));
  EXPECT_EQ(second.json()["Functions"][0]["FunctionName"], "f2");
  // The last page has no NextMarker, which is the caller's sign to stop.
  EXPECT_FALSE(second.json().contains("NextMarker"));

  // The {{token}} mark shows the fake where to put the NextContinuationToken element in each page.
  fake_->route("s3", {{"method", "GET"}, {"path", "^/my-bucket/?$"},
                      {"pages", {"<ListBucketResult><Contents><Key>a b.txt</Key><Size>3</Size></Contents>{{token}}</ListBucketResult>",
                                 "<ListBucketResult><Contents><Key>c.txt</Key></Contents><Contents><Key>d.txt</Key></Contents>{{token}}</ListBucketResult>"}},
                      {"tokenParam", "continuation-token"}, {"tokenField", "NextContinuationToken"}});
  auto s3 = client(services::s3);
  RestResponse list = run_task(s3.send(RestRequest{.method = "GET", .path = "/", .query = {{"list-type", "2"}}, .bucket = "my-bucket"}));
  Json doc = list.xml();
  EXPECT_EQ(doc["Contents"]["Key"], "a b.txt");
  EXPECT_EQ(doc["NextContinuationToken"], "token-1");
  EXPECT_EQ(requests().back()["path"], "/my-bucket/");  // path style against a custom endpoint
  // The fallback of value() is the empty string, so the check fails for a missing header as well
  // as for an empty one.
  EXPECT_NE(requests().back()["headers"].value("x-amz-content-sha256", ""), "");

  // A streamed download goes to the sink.
  fake_->route("s3", {{"method", "GET"}, {"path", "^/my-bucket/big\\.bin$"}, {"body", std::string(200000, 'x')}});
  // With a sink the chunks go to the callback and the answer's body stays empty, so a large object
  // is not also held in memory. The sum of the chunk sizes must equal the 200,000 bytes the fake
  // sends.
  size_t streamed = 0;
  RestResponse got = run_task(s3.send(RestRequest{.method = "GET", .path = "/big.bin", .bucket = "my-bucket"},
                                 CallOptions{.sink = [&](std::string_view chunk) {
                                   streamed += chunk.size();
                                   return true;
                                 }}));
  EXPECT_EQ(streamed, 200000u);
  EXPECT_TRUE(got.body.empty());
}

TEST_F(ClientTest, S3ErrorInsideA200AnswerIsAnError) {
  // Three faults, one for each attempt: with fewer, a later attempt would get past them and the
  // error would not reach the caller.
  fake_->fault({{"kind", "error200"}, {"service", "s3"}, {"count", 3}});
  auto s3 = client(services::s3);
  try {
    run_task(s3.send(RestRequest{.method = "PUT", .path = "/copy.txt", .headers = {{"x-amz-copy-source", "/src/a.txt"}}, .bucket = "dst"}));
    FAIL() << "expected an error";
  } catch (const AwsError& e) {
    EXPECT_EQ(e.code(), "InternalError");
    // The status stays 200 in the exception, so a caller has to judge by the code and not by the
    // status.
    EXPECT_EQ(e.http_status(), 200);
  }
  EXPECT_EQ(requests().size(), 3u);  // InternalError is transient: retried up to 3 attempts
}

TEST_F(ClientTest, ErrorShapesOfEveryProtocol) {
  struct Case {
    const ServiceInfo* service;
    std::string operation;
    std::string code;
  } cases[] = {{&services::ec2, "DescribeInstances", "UnauthorizedOperation"},
               {&services::elasticache, "DescribeCacheClusters", "AccessDenied"},
               {&services::logs, "DescribeLogGroups", "AccessDeniedException"},
               {&services::dynamodb, "ListTables", "AccessDeniedException"}};
  for (const auto& c : cases) {
    // The count of one request below is per row, so what the previous row left has to go first.
    fake_->reset();
    fake_->fault({{"kind", "accessDenied"}});
    try {
      run_task(client(*c.service).call(c.operation));
      ADD_FAILURE() << c.operation;
    } catch (const AwsError& e) {
      EXPECT_EQ(e.kind(), AwsErrorKind::Service);
      // One kind of refusal comes back under different codes: UnauthorizedOperation from EC2,
      // AccessDenied from the query protocol and AccessDeniedException from the JSON services.
      EXPECT_EQ(e.code(), c.code) << c.operation;
      EXPECT_EQ(e.http_status(), 403);
      EXPECT_FALSE(e.request_id().empty()) << c.operation;
      EXPECT_NE(e.message().find("not authorized"), std::string::npos);
    }
    EXPECT_EQ(requests().size(), 1u) << "a refusal is not retried";
  }
  // Without a code, the message's words still say it was a refusal.
  fake_->reset();
  fake_->fault({{"kind", "accessDeniedNoCode"}});
  try {
    run_task(client(services::logs).call("DescribeLogGroups"));
    FAIL();
  } catch (const AwsError& e) {
    // With the code empty, aws_error_text has just the message to go by and still finds the
    // permission sentence.
    EXPECT_TRUE(e.code().empty());
    EXPECT_EQ(aws_error_text("list log groups", "logs:DescribeLogGroups", e),
              "This AWS profile lacks permission to list log groups. Grant logs:DescribeLogGroups.");
  }
  // REST errors: S3's XML and Lambda's header.
  fake_->reset();
  fake_->fault({{"kind", "accessDenied"}});
  try {
    run_task(client(services::s3).send(RestRequest{.path = "/k", .bucket = "b"}));
    FAIL();
  } catch (const AwsError& e) {
    EXPECT_EQ(e.code(), "AccessDenied");
  }
  fake_->fault({{"kind", "accessDenied"}});
  try {
    run_task(client(services::lambda).send(RestRequest{.path = "/2015-03-31/functions/"}));
    FAIL();
  } catch (const AwsError& e) {
    EXPECT_EQ(e.code(), "AccessDeniedException");
  }
}

TEST_F(ClientTest, BadSignatureIsRefused) {
  auto c = test::fake_config(*fake_, http_, sleeps_);
  // The key id is the one the fake knows and just the secret is wrong, so the refusal comes from
  // comparing signatures, not from an unknown key.
  c.credentials = static_credentials({FakeAws::kAccessKeyId, "not-the-secret", "", std::nullopt, "test"});
  try {
    run_task(ServiceClient(c, services::logs).call("DescribeLogGroups"));
    FAIL();
  } catch (const AwsError& e) {
    EXPECT_EQ(e.code(), "SignatureDoesNotMatch");
  }
}

TEST_F(ClientTest, RetriesServerErrorsAndThrottlingWithBackoff) {
  fake_->fixture("logs", "DescribeLogGroups", Json::parse(R"({"response": {"logGroups": []}})"));
  // Each fault has a count of 1 and is used up by one attempt, so two attempts fail and the third
  // reaches the fixture.
  fake_->fault({{"kind", "serverError"}, {"count", 1}});
  fake_->fault({{"kind", "throttling"}, {"count", 1}});
  Json answer = run_task(client(services::logs).call("DescribeLogGroups"));
  EXPECT_TRUE(answer["logGroups"].is_array());
  Json reqs = requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[0]["headers"]["amz-sdk-request"], "attempt=1; max=3");
  EXPECT_EQ(reqs[2]["headers"]["amz-sdk-request"], "attempt=3; max=3");
  // The invocation id is made once per call and repeated on each attempt, while the attempt number
  // in amz-sdk-request goes up.
  EXPECT_EQ(reqs[0]["headers"]["amz-sdk-invocation-id"], reqs[2]["headers"]["amz-sdk-invocation-id"]);
  // jitter 0.5 of 1 s, then of 2 s
  EXPECT_EQ(*sleeps_.waits, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(500), std::chrono::milliseconds(1000)}));
}

TEST_F(ClientTest, GivesUpAfterThreeAttempts) {
  // Without a count the fault stays in force, so all three attempts meet it.
  fake_->fault({{"kind", "throttling"}});
  try {
    run_task(client(services::ec2).call("DescribeInstances"));
    FAIL();
  } catch (const AwsError& e) {
    EXPECT_EQ(e.code(), "RequestLimitExceeded");
    // Throttling has no sentence of its own here and ends in the general one.
    EXPECT_EQ(aws_error_text("list EC2 instances", "ec2:DescribeInstances", e), "Could not list EC2 instances. Check the profile, region and permissions.");
  }
  EXPECT_EQ(requests().size(), 3u);
}

TEST_F(ClientTest, OneAttemptWhenTheCallerAsksForIt) {
  fake_->fault({{"kind", "serverError"}});
  EXPECT_THROW(run_task(client(services::sqs).call("ListQueues", Json::object(), CallOptions{.max_attempts = 1})), AwsError);
  EXPECT_EQ(requests().size(), 1u);
  // No wait is asked for after the last permitted attempt, so a single attempt records none.
  EXPECT_TRUE(sleeps_.waits->empty());
}

TEST_F(ClientTest, CutBodiesAndSlowAnswers) {
  fake_->fixture("logs", "DescribeLogGroups", Json::parse(R"({"response": {"logGroups": []}})"));
  // An answer that breaks off before its end counts as a passing failure: the call is sent again,
  // and the second request gets the whole fixture.
  fake_->fault({{"kind", "cut"}, {"count", 1}});
  EXPECT_NO_THROW(run_task(client(services::logs).call("DescribeLogGroups")));
  EXPECT_EQ(requests().size(), 2u);

  fake_->reset();
  fake_->fault({{"kind", "slow"}, {"delayMs", 3000}});
  try {
    // The call's own timeout of 200 ms is far below the fake's delay of 3000 ms. One attempt is
    // enough to see it, and retries would just run into the same delay.
    run_task(client(services::logs).call("DescribeLogGroups", Json::object(),
                                    CallOptions{.max_attempts = 1, .timeout = std::chrono::milliseconds(200)}));
    FAIL();
  } catch (const AwsError& e) {
    EXPECT_EQ(e.kind(), AwsErrorKind::TimedOut);
    EXPECT_EQ(aws_error_text("list log groups", "logs:DescribeLogGroups", e),
              "Could not reach AWS to list log groups. Check your network connection.");
  }
}

TEST_F(ClientTest, CorrectsClockSkew) {
  fake_->fixture("logs", "DescribeLogGroups", Json::parse(R"({"response": {"logGroups": []}})"));
  // The fake's clock is an hour ahead, so the first signature is refused for its time. The client
  // learns the offset from that answer and signs the second request with it, hence two requests.
  fake_->control("POST", "/clock", {{"offsetSeconds", 3600}});
  auto c = test::fake_config(*fake_, http_, sleeps_);
  // The config is copied into the client, but the skew object is shared, so this handle sees what
  // the client learnt.
  auto skew = c.skew;
  run_task(ServiceClient(c, services::logs).call("DescribeLogGroups"));
  EXPECT_EQ(requests().size(), 2u);
  // The tolerance of five seconds covers times given in whole seconds and the time the requests
  // take.
  EXPECT_NEAR(std::chrono::duration_cast<std::chrono::seconds>(skew->get()).count(), 3600, 5);
}

TEST_F(ClientTest, HooksSeeEveryAttempt) {
  struct Log {
    // Transfers run on the pool's threads, so the events may be added from a thread other than the
    // test's.
    std::mutex mu;
    std::vector<std::string> events;
    void add(std::string e) {
      std::lock_guard l(mu);
      events.push_back(std::move(e));
    }
  };
  auto log = std::make_shared<Log>();
  // request_built makes a new observer for each attempt, so bytes counts the body of one attempt
  // and not of the whole call.
  struct Observer : AttemptObserver {
    std::shared_ptr<Log> log;
    size_t bytes = 0;
    void response_head(int status, const Headers&) override { log->add("head " + std::to_string(status)); }
    void body_chunk(std::string_view b) override { bytes += b.size(); }
    void done(bool complete) override { log->add(std::string("done ") + (complete ? "complete" : "dropped") + " " + std::to_string(bytes)); }
    void failed(const std::string&) override { log->add("failed"); }
  };
  struct Hooks : HttpHooks {
    std::shared_ptr<Log> log;
    std::unique_ptr<AttemptObserver> request_built(const HttpRequest& r) override {
      // The hook must see the request after signing: the authorization header is looked up here,
      // and the test expects "signed".
      log->add("request " + std::string(find_header(r.headers, "authorization") ? "signed" : "unsigned"));
      auto o = std::make_unique<Observer>();
      o->log = log;
      return o;
    }
  };
  // Hooks belong to the client, so the test makes one of its own; set on the shared http_, they
  // would stay in place for the tests that follow.
  auto http = std::make_shared<HttpClient>(&test::transfer_pool());
  auto hooks = std::make_shared<Hooks>();
  hooks->log = log;
  http->set_hooks(hooks);
  fake_->fixture("logs", "DescribeLogGroups", Json::parse(R"({"response": {"logGroups": []}})"));
  fake_->fault({{"kind", "serverError"}, {"count", 1}});
  run_task(ServiceClient(test::fake_config(*fake_, http, sleeps_), services::logs).call("DescribeLogGroups"));
  // Each of the two attempts gives three events: the request, the head and the end. That puts the
  // 200 answer at index 4.
  ASSERT_EQ(log->events.size(), 6u);
  EXPECT_EQ(log->events[0], "request signed");
  EXPECT_EQ(log->events[1], "head 503");
  EXPECT_EQ(log->events[4], "head 200");
  // {"logGroups":[]} is 16 characters long, and the body of the failed first attempt is not added
  // to it.
  EXPECT_EQ(log->events[5], "done complete 16");
}

TEST_F(ClientTest, ACancelledCallStopsItsTransfer) {
  struct Hooks : HttpHooks {
    struct Observer : AttemptObserver {
      std::shared_ptr<std::string> failure;
      void response_head(int, const Headers&) override {}
      void body_chunk(std::string_view) override {}
      // A transfer that ended normally would leave "done" here, so the comparison at the end also
      // shows that it was stopped.
      void done(bool) override { *failure = "done"; }
      void failed(const std::string& text) override { *failure = text; }
    };
    std::shared_ptr<std::string> failure = std::make_shared<std::string>();
    std::unique_ptr<AttemptObserver> request_built(const HttpRequest&) override {
      auto o = std::make_unique<Observer>();
      o->failure = failure;
      return o;
    }
  };
  auto http = std::make_shared<HttpClient>(&test::transfer_pool());
  auto hooks = std::make_shared<Hooks>();
  http->set_hooks(hooks);
  fake_->fault({{"kind", "slow"}, {"delayMs", 60000}});
  ServiceClient logs(test::fake_config(*fake_, http, sleeps_), services::logs);
  // The race ends only when the cancelled transfer has returned: a transfer left running
  // would hold it for the fake's whole minute.
  auto answer = run_task(with_timeout(logs.call("DescribeLogGroups"), std::chrono::milliseconds(50)));
  // An empty optional means that the 50 ms ran out before the call had an answer.
  EXPECT_FALSE(answer.has_value());
  EXPECT_EQ(*hooks->failure, "the request was cancelled");
}

const Action kListInstances{"list EC2 instances", "ec2:DescribeInstances"};
const std::string kListTooDeep =
    "Could not list EC2 instances: AWS's answer nests values more than 128 levels deep, deeper than Calderix reads.";
const std::string kListUnreadable = "Could not list EC2 instances: AWS's answer could not be read. Try again.";

// The sentence aws::call answers with, or "no failure".
std::string sentence_of(Task<Json> call) {
  // Just UserError is caught: an AwsError that got through aws::call without being turned into a
  // sentence would escape and fail the test.
  try {
    run_task(std::move(call));
  } catch (const UserError& e) {
    return e.what();
  }
  return "no failure";
}

// Puts depth opening marks before depth closing ones, with nothing between them: nested(2, "[",
// "]") gives "[[]]".
std::string nested(std::size_t depth, const std::string& open, const std::string& close) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += open;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

TEST_F(ClientTest, AnswersNestedTooDeepAreRefusedWithTheirCause) {
  // About 210 KB of XML nested 30,000 deep; the program lives and answers the sentence.
  fake_->fixture("ec2", "DescribeInstances", {{"response", nested(30000, "<x>", "</x>")}});
  EXPECT_EQ(sentence_of(call(client(services::ec2), "DescribeInstances", Json::object(), kListInstances)), kListTooDeep);
  EXPECT_EQ(requests().size(), 1u) << "an unreadable answer is not asked for again";

  // Just past the limit is refused too, in XML and in a JSON-protocol answer; at the limit it reads.
  const Action list_groups{"list log groups", "logs:DescribeLogGroups"};
  const std::string groups_failed = "Could not list log groups. Check the profile, region and permissions.";
  // The elements that wrap the EC2 response take up levels as well, so 128 elements inside them
  // already go past the limit.
  fake_->fixture("ec2", "DescribeInstances", {{"response", nested(128, "<x>", "</x>")}});
  EXPECT_EQ(sentence_of(call(client(services::ec2), "DescribeInstances", Json::object(), kListInstances)), kListTooDeep);
  // The answer's own object is one level, so 128 arrays under logGroups make 129.
  fake_->fixture("logs", "DescribeLogGroups", {{"response", {{"logGroups", Json::parse(nested(128, "[", "]"))}}}});
  EXPECT_EQ(sentence_of(call(client(services::logs), "DescribeLogGroups", Json::object(), list_groups)),
            "Could not list log groups: AWS's answer nests values more than 128 levels deep, deeper than Calderix "
            "reads.");
  fake_->fixture("logs", "DescribeLogGroups", {{"response", {{"logGroups", Json::parse(nested(126, "[", "]"))}}}});
  EXPECT_NO_THROW(run_task(client(services::logs).call("DescribeLogGroups")));

  // A JSON error too deep to read is no refusal: its code is not believed.
  fake_->fault({{"kind", "raw"}, {"status", 400}, {"contentType", "application/x-amz-json-1.1"},
                {"body", R"({"__type": "AccessDeniedException", "detail": )" + nested(200, "[", "]") + "}"}});
  // Had the AccessDeniedException in the body been taken at its word, this would be the permission
  // sentence; the general one shows that it was not.
  EXPECT_EQ(sentence_of(call(client(services::logs), "DescribeLogGroups", Json::object(), list_groups)), groups_failed);
}

TEST_F(ClientTest, AnAnswerMustBeTheOperationsDocument) {
  // The pages are two HTML documents and one well-formed EC2 answer that belongs to another
  // operation, DescribeVolumes. All arrive with status 200, so it is the document itself that must
  // be checked against the operation asked for.
  const std::string pages[] = {
      "<!DOCTYPE html>\n<html><head><title>Sign in</title></head><body><p>Portal</p></body></html>",
      "<html><body>captive portal</body></html>",
      R"(<?xml version="1.0"?><DescribeVolumesResponse xmlns="http://ec2.amazonaws.com/doc/2016-11-15/">)"
      "<volumeSet><item><volumeId>vol-1</volumeId></item></volumeSet></DescribeVolumesResponse>",
  };
  for (const auto& page : pages) {
    fake_->reset();
    fake_->fault({{"kind", "raw"}, {"status", 200}, {"contentType", "text/html"}, {"body", page}});
    EXPECT_EQ(sentence_of(call(client(services::ec2), "DescribeInstances", Json::object(), kListInstances)),
              kListUnreadable)
        << page;
  }
  // The query protocol too.
  fake_->reset();
  fake_->fault({{"kind", "raw"}, {"status", 200}, {"contentType", "text/xml"},
                {"body", "<ListQueuesResponse><ListQueuesResult/></ListQueuesResponse>"}});
  // This goes through the client directly and not through aws::call, so the plain AwsError is what
  // comes out.
  EXPECT_THROW(run_task(client(services::elasticache).call("DescribeCacheClusters")), AwsError);
}

TEST_F(ClientTest, ASilentEndpointGetsTheNetworkSentenceByTheCallsDeadline) {
  // Each attempt hears nothing for its read limit; the waits between attempts move the clock,
  // and no attempt is begun that the deadline would cut: two attempts, not three.
  ManualClock clock{std::chrono::system_clock::now()};
  auto http = std::make_shared<HttpClient>(
      &test::transfer_pool(), HttpSettings{.connect_timeout = std::chrono::milliseconds(2000),
                                           .read_timeout = std::chrono::milliseconds(100),
                                           .call_deadline = std::chrono::milliseconds(1500)});
  auto config = test::fake_config(*fake_, http, sleeps_);
  config.timers.clock = &clock;
  // Replaces the recorded sleep with one that also moves the manual clock, so the deadline draws
  // nearer by the waits without the test having to sit through them. The list of waits is still
  // the one in sleeps_.
  config.timers.sleep = [&clock, waits = sleeps_.waits](std::chrono::milliseconds d) -> Task<void> {
    waits->push_back(d);
    clock.advance(d);
    co_return;
  };
  fake_->fault({{"kind", "slow"}, {"delayMs", 60000}});
  EXPECT_EQ(sentence_of(call(ServiceClient(config, services::ec2), "DescribeInstances", Json::object(), kListInstances)),
            "Could not reach AWS to list EC2 instances. Check your network connection.");
  // With jitter 0.5 the first wait is 500 ms and the second would be 1000 ms. Together they use up
  // the whole 1500 ms deadline, so the call gives up before that second wait and the third attempt
  // is not made.
  EXPECT_EQ(requests().size(), 2u);
  EXPECT_EQ(*sleeps_.waits, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(500)}));
}

TEST_F(ClientTest, AnswersPastTheSizeCapAreRefusedOnce) {
  // The cap is a setting of the client, so this needs a client of its own; 64 * 1024 is the 65536
  // named in the message below.
  auto http = std::make_shared<HttpClient>(&test::transfer_pool(), HttpSettings{.max_answer_bytes = 64 * 1024});
  ServiceClient ec2(test::fake_config(*fake_, http, sleeps_), services::ec2);
  auto items = [](std::size_t bytes) {
    // Adds whole items until the asked size is reached, so the text ends up slightly longer than
    // bytes. 100 KiB is clearly over the 64 KiB cap and 30 KiB clearly under it, so the few extra
    // bytes do not matter.
    std::string text;
    while (text.size() < bytes) text += "<item><instanceId>i-0123456789abcdef0</instanceId></item>";
    return "<reservationSet>" + text + "</reservationSet>";
  };
  fake_->fixture("ec2", "DescribeInstances", {{"response", items(100 * 1024)}});
  try {
    run_task(ec2.call("DescribeInstances"));
    FAIL() << "an answer past the cap was read";
  } catch (const AwsError& e) {
    EXPECT_EQ(e.kind(), AwsErrorKind::TooLarge);
    EXPECT_EQ(e.message(), "the answer is larger than 65536 bytes");
  }
  EXPECT_EQ(requests().size(), 1u) << "the same answer is not asked for again";
  // The same limit is told twice: in bytes in the AwsError, and as 64 KiB with advice in the
  // sentence for the user.
  EXPECT_EQ(sentence_of(call(ec2, "DescribeInstances", Json::object(), kListInstances)),
            "Could not list EC2 instances: AWS's answer is larger than the 64 KiB Calderix reads into memory. Ask for "
            "less (a filter or a smaller page), then try again.");
  // Under the cap it reads.
  fake_->fixture("ec2", "DescribeInstances", {{"response", items(30 * 1024)}});
  EXPECT_NO_THROW(run_task(ec2.call("DescribeInstances")));
}

TEST(Endpoints, ARegionThatIsNoHostLabelBuildsNoPublicEndpoint) {
  SdkConfig c;
  c.env = std::make_shared<MapEnvironment>();
  // The region becomes part of the host name, so it has to be a plain lower-case label. With
  // "x.example/" the slash would end the host early and push the amazonaws.com suffix into the
  // path; a hash would do the same with a fragment. The other rows break the label by capitals, a
  // leading hyphen and a space.
  for (const char* region : {"x.example/", "evil.example.com#", "EU-WEST-1", "-eu", "a b"}) {
    c.region = region;
    try {
      resolve_endpoint(c, services::dynamodb);
      ADD_FAILURE() << region;
    } catch (const AwsError& e) {
      // The refusal comes while the endpoint is worked out, before there is a request to send.
      EXPECT_EQ(e.kind(), AwsErrorKind::Construction) << region;
    }
  }
  c.region = "eu-west-1";
  EXPECT_EQ(resolve_endpoint(c, services::dynamodb).host, "dynamodb.eu-west-1.amazonaws.com");
}

TEST(Endpoints, OverridesByServiceIdThenGlobalThenProfile) {
  // The steps below leave the weaker settings in place while adding stronger ones, so each check
  // shows that the newest setting beats those already there.
  auto env = std::make_shared<MapEnvironment>();
  SdkConfig c;
  c.region = "eu-west-1";
  c.env = env;
  EXPECT_EQ(resolve_endpoint(c, services::logs).host, "logs.eu-west-1.amazonaws.com");
  EXPECT_EQ(resolve_endpoint(c, services::iam).host, "iam.amazonaws.com");
  // IAM has one host for all regions and signs for us-east-1, whatever region the config names.
  EXPECT_EQ(resolve_endpoint(c, services::iam).signing_region, "us-east-1");
  EXPECT_EQ(resolve_endpoint(c, services::sso).host, "portal.sso.eu-west-1.amazonaws.com");
  c.region = "cn-north-1";
  // The region also picks the domain: cn- regions end in amazonaws.com.cn.
  EXPECT_EQ(resolve_endpoint(c, services::ec2).host, "ec2.cn-north-1.amazonaws.com.cn");
  c.region = "eu-west-1";
  c.endpoint_url = "http://profile:1";
  EXPECT_EQ(resolve_endpoint(c, services::logs).host, "profile");
  env->set("AWS_ENDPOINT_URL", "http://global:2");
  EXPECT_EQ(resolve_endpoint(c, services::logs).host, "global");
  env->set("AWS_ENDPOINT_URL_CLOUDWATCH_LOGS", "https://logs.local:3/base/");
  // The override is split into its parts, and the trailing slash of /base/ is dropped. It changes
  // where the request goes but not the signing region, which still comes from the config.
  Endpoint ep = resolve_endpoint(c, services::logs);
  EXPECT_EQ(ep.scheme, "https");
  EXPECT_EQ(ep.host, "logs.local");
  EXPECT_EQ(ep.port, 3);
  EXPECT_EQ(ep.base_path, "/base");
  EXPECT_EQ(ep.signing_region, "eu-west-1");
  env->set("AWS_ENDPOINT_URL_EC2", "http://ec2.local:4");
  EXPECT_EQ(resolve_endpoint(c, services::ec2).host, "ec2.local");
  // The variable's suffix is the service id in capitals with underscores for spaces, which is how
  // CLOUDWATCH_LOGS above comes about.
  EXPECT_EQ(endpoint_env_suffix("Elastic Load Balancing v2"), "ELASTIC_LOAD_BALANCING_V2");
  // All the overrides are still set at this point, the profile's endpoint_url among them, and this
  // one switch puts every one of them aside.
  env->set("AWS_IGNORE_CONFIGURED_ENDPOINT_URLS", "true");
  EXPECT_EQ(resolve_endpoint(c, services::ec2).host, "ec2.eu-west-1.amazonaws.com");
}

TEST(XmlToJson, ListsAndScalars) {
  // Children named item or member make their parent an array, even a single one as in set. Other
  // names become an array only when they repeat, as r does. Numbers stay strings, and an empty
  // element becomes null, so a reader cannot expect an empty array there.
  Json j = xml_to_json_text("<R><a>1</a><set><item><x>1</x></item></set><empty/><m><member>p</member><member>q</member></m><r>1</r><r>2</r></R>");
  EXPECT_EQ(j["a"], "1");
  EXPECT_TRUE(j["set"].is_array());
  EXPECT_EQ(j["set"][0]["x"], "1");
  EXPECT_TRUE(j["empty"].is_null());
  EXPECT_EQ(j["m"], Json::parse(R"(["p","q"])"));
  EXPECT_EQ(j["r"], Json::parse(R"(["1","2"])"));
}

// An answer of 60,000 distinct sibling names (about 1 MB) with a repeated name among them: every
// name once, in first-seen order, the repeated one as a list at its first place. Searching the
// members for each name took this seconds.
TEST(XmlToJson, ManyDistinctSiblingNamesGroupInFirstSeenOrder) {
  constexpr int kNames = 60'000;
  std::string xml = "<R>";
  for (int i = 0; i < kNames; ++i) {
    xml += "<n" + std::to_string(i) + ">" + std::to_string(i) + "</n" + std::to_string(i) + ">";
    // The repeat of n0 comes after n1, so it is not next to the first one, and grouping neighbours
    // alone would miss it.
    if (i == 1) xml += "<n0>again</n0>";
  }
  xml += "<n0>third</n0></R>";
  Json j = xml_to_json_text(xml);
  // The two later n0 elements join the first, so they add nothing to the count.
  ASSERT_EQ(j.size(), static_cast<std::size_t>(kNames));
  int i = 0;
  // The walk relies on the object keeping the order in which its keys were added: sorted keys
  // would put n10 before n2 and fail at the third entry.
  for (const auto& [key, value] : j.items()) {
    ASSERT_EQ(key, "n" + std::to_string(i)) << i;
    // The values of n0 are gathered at its first place, in the order in which the text has them.
    if (i == 0) EXPECT_EQ(value, Json::parse(R"(["0","again","third"])"));
    else ASSERT_EQ(value, std::to_string(i)) << i;
    ++i;
  }
}

}  // namespace
}  // namespace calderix::aws
