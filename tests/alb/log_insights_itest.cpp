// get_alb_log_insights from the dispatcher to the fake endpoint (ELBv2, and S3 where s3rver cannot
// make the fault) and to s3rver (S3 happy paths): listing day by day, the progress events, the
// choice of files, failing reads and the error sentences.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>

#include "aws/loaders.hpp"
#include "core/text/base64.hpp"
#include "core/text/percent.hpp"
#include "support/aws_profiles.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"

namespace log_insights_itest {

using namespace calderix;
using namespace calderix::testing;

namespace {

// One fake endpoint for the whole suite, reset in SetUp. It answers the ELBv2 calls in both
// fixtures and the S3 calls in the plain one.
FakeAws* insights_fake = nullptr;

// The tail app/beta/b1 appears in log file names with dots, as app.beta.b1.
const std::string kBetaArn = "arn:aws:elasticloadbalancing:eu-west-1:123456789012:loadbalancer/app/beta/b1";
// The part of a key before its date. Account and region are the same as in kBetaArn.
const std::string kDayPrefixHead = "AWSLogs/123456789012/elasticloadbalancing/eu-west-1/";
constexpr std::int64_t kMinute = 60000;

// Packs the text in one deflate call. Adding 16 to the window bits selects the gzip wrapper
// instead of zlib's, and the 64 spare bytes leave room for its larger header, so Z_FINISH can
// complete at once.
std::string gzip_text(const std::string& text) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(compressBound(static_cast<uLong>(text.size())) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Formats in UTC whatever the machine's time zone, which the keys and entry times need.
// Milliseconds are cut to whole seconds.
std::string utc(std::int64_t ms, const char* format) {
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

// A published-format line at `ms` (whole seconds).
std::string entry_line(std::int64_t ms, int status = 200, const std::string& path = "/cart") {
  return "https " + utc(ms, "%Y-%m-%dT%H:%M:%S") + ".000000Z app/beta/b1 10.0.0.7:52000 10.0.1.9:8080 0.001 0.010 0.000 " +
         std::to_string(status) + " " + std::to_string(status) + " 120 4500 \"GET https://shop.example.com:443" + path +
         "?q=1 HTTP/1.1\" \"curl/8.0\" - - arn:aws:elasticloadbalancing:eu-west-1:123456789012:targetgroup/web/1 "
         "\"Root=1\" \"shop.example.com\"\n";
}

// The key of beta's log file that ends at `end_ms`, under the settings prefix.
std::string log_key(const std::string& prefix, std::int64_t end_ms, const std::string& id = "app.beta.b1",
                    const std::string& tail = "10.0.0.1_abc") {
  return (prefix.empty() ? "" : prefix + "/") + kDayPrefixHead + utc(end_ms, "%Y/%m/%d/") +
         "123456789012_elasticloadbalancing_eu-west-1_" + id + "_" + utc(end_ms, "%Y%m%dT%H%MZ") + "_" + tail + ".log.gz";
}

// Rounds the clock down to a whole minute, since file names carry no seconds: a window built from
// it meets the names' times exactly.
std::int64_t now_minute() {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return now / kMinute * kMinute;
}

class LogInsights : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { insights_fake = new FakeAws(); }
  static void TearDownTestSuite() {
    delete insights_fake;
    insights_fake = nullptr;
  }
  // A skip leaves commands empty. A derived SetUp has to check for that itself, because the skip
  // returns from this function alone.
  void SetUp() override {
    if (!insights_fake || !insights_fake->available()) GTEST_SKIP() << "node or the fake endpoint is not available";
    write_aws_profiles(home, "[profile peer]\nregion = eu-west-1\n",
                       "[peer]\naws_access_key_id = S3RVER\naws_secret_access_key = S3RVER\n");
    ::setenv("AWS_ENDPOINT_URL", insights_fake->url().c_str(), 1);
    insights_fake->reset();
    commands.emplace(BackendOptions{.runtime = {2, 2}, .open_activity_log = false, .install_panic_hook = false},
                     std::chrono::seconds(120));
  }
  // Both variables are removed whichever fixture ran. A leftover AWS_ENDPOINT_URL_S3 would send
  // the S3 calls of a later plain test to s3rver instead of the fake.
  void TearDown() override {
    commands.reset();
    ::unsetenv("AWS_ENDPOINT_URL");
    ::unsetenv("AWS_ENDPOINT_URL_S3");
  }

  // Sets beta's logging attributes on the fake. Tests that reset the fake midway call this again
  // before the next command.
  void point_beta_at(const std::string& bucket, const std::string& prefix) {
    insights_fake->control("POST", "/elasticloadbalancing/attributes",
                           {{"arn", kBetaArn},
                            {"attributes", {{"access_logs.s3.enabled", "true"}, {"access_logs.s3.bucket", bucket}, {"access_logs.s3.prefix", prefix}}}});
  }
  // The region is blank and the ARN padded, so each command built from this also relies on the
  // profile's region and on trimming.
  Json request(std::int64_t start, std::int64_t end, const std::string& id = "req-1") {
    return {{"profile", "peer"}, {"region", ""}, {"arn", " " + kBetaArn + " "}, {"startMs", start}, {"endMs", end}, {"requestId", id}};
  }
  // Payloads of the progress events in the order the shell received them.
  std::vector<Json> progress() {
    std::vector<Json> out;
    for (const auto& e : commands->shell().events_named("alb-log-progress")) out.push_back(e.payload);
    return out;
  }

  TempHome home;
  std::optional<CommandHarness> commands;
};

// S3 on s3rver: one bucket of the test's own.
class LogInsightsOnS3rver : public LogInsights {
 protected:
  void SetUp() override {
    const char* url = std::getenv("CALDERIX_S3RVER_URL");
    if (!url || !*url) GTEST_SKIP() << "s3rver is not running (tools/services.d/s3rver.sh)";
    LogInsights::SetUp();
    // Without this check a skipped base SetUp would go on to send(), which dereferences the empty
    // commands.
    if (IsSkipped()) return;
    ::setenv("AWS_ENDPOINT_URL_S3", url, 1);
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // S3 bucket names allow no capitals. With the test name cut to 30 characters the whole stays
    // under the limit of 63, and the process id keeps parallel runs apart.
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bucket = "alb-" + name.substr(0, 30) + "-" + std::to_string(::getpid());
    // An empty key makes the path "/", so this PUT creates the bucket itself. It has to come
    // before any object is sent.
    send("PUT", "", "");
    // The setting has outer slashes while the tests store their keys under plain "logs", so the
    // command finds the files only if it trims the prefix.
    point_beta_at(bucket, "/logs/");
  }
  void send(const std::string& method, const std::string& key, std::string body) {
    // The lambda captures nothing and takes its values as parameters: those live in the
    // coroutine's frame and last until the task ends.
    run_task(commands->backend().runtime(), [](std::string m, std::string b, std::string k, std::string data) -> Task<void> {
      aws::ServiceClient client = co_await aws::s3_client("peer");
      aws::RestRequest r;
      r.method = m;
      r.bucket = b;
      r.path = "/" + percent_encode(k, true);
      r.body = std::move(data);
      co_await client.send(std::move(r));
    }(method, bucket, key, std::move(body)));
  }
  std::string bucket;
};

}  // namespace

TEST_F(LogInsightsOnS3rver, ReadsADayOfObjectsWithProgressInOrder) {
  // The window ends ten minutes ago, so all of it is past.
  const std::int64_t end = now_minute() - 10 * kMinute;
  const std::int64_t start = end - 60 * kMinute;
  std::uint64_t sizes = 0;
  // The files end 10, 20 and 30 minutes into the window. Each holds four entries, one to four
  // minutes before its end, and the latest of them is a 503: 12 requests and 3 server errors in
  // all.
  for (int i = 0; i < 3; ++i) {
    const std::int64_t file_end = start + (10 + 10 * i) * kMinute;
    std::string text;
    for (int j = 0; j < 4; ++j) text += entry_line(file_end - (j + 1) * kMinute, j == 0 ? 503 : 200, "/api/orders/" + std::to_string(100 + i));
    const std::string body = gzip_text(text);
    // Sums the compressed sizes, because bytesRead counts object bytes and not the text inside
    // them.
    sizes += body.size();
    send("PUT", log_key("logs", file_end), body);
  }
  send("PUT", log_key("logs", start + 20 * kMinute, "app.other.b2"), gzip_text(entry_line(start + kMinute)));  // another load balancer
  send("PUT", log_key("logs", end + 60 * kMinute), gzip_text(entry_line(end + 30 * kMinute)));  // after the window

  const Json a = commands->ok("get_alb_log_insights", request(start, end));
  EXPECT_EQ(a["summary"]["requests"], 12);
  EXPECT_EQ(a["summary"]["status5xx"], 3);
  EXPECT_EQ(a["meta"]["filesRead"], 3);
  EXPECT_EQ(a["meta"]["filesMatched"], 3);
  EXPECT_EQ(a["meta"]["bytesRead"], sizes);
  EXPECT_EQ(a["meta"]["prefix"], "logs");
  EXPECT_EQ(a["meta"]["bucketMs"], 30000);
  // The paths end in 100, 101 and 102 and fold into one route with :id.
  EXPECT_EQ(a["groups"]["routes"][0]["key"], "GET /api/orders/:id");
  EXPECT_EQ(a["recentErrors"].size(), 3u);
  // The newest error comes from the third file, hence 102. The query keeps its name and loses its
  // value.
  EXPECT_EQ(a["recentErrors"][0]["url"], "https://shop.example.com:443/api/orders/102?q=\u2026");

  const auto events = progress();
  // One event for listing, one once the number of files is known, and one for each of the three
  // files.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].dump(), R"({"requestId":"req-1","phase":"listing","filesDone":0,"filesTotal":0,"bytesRead":0})");
  EXPECT_EQ(events[1].dump(), R"({"requestId":"req-1","phase":"downloading","filesDone":0,"filesTotal":3,"bytesRead":0})");
  // Downloads may finish in any order, so only the running count is checked: 1, 2, 3.
  for (int i = 2; i < 5; ++i) EXPECT_EQ(events[i]["filesDone"], i - 1);
  EXPECT_EQ(events[4]["bytesRead"], sizes);
}

// An object whose reading stops at its first bytes (plain text, not gzip) still counts its whole
// size in bytesRead, beside a gzip object read to its end.
TEST_F(LogInsightsOnS3rver, AnObjectReadOnlyInPartCountsAllItsBytes) {
  const std::int64_t end = now_minute() - 10 * kMinute;
  const std::int64_t start = end - 60 * kMinute;
  std::string plain;
  while (plain.size() < 600'000) plain += entry_line(start + 5 * kMinute);
  const std::string gz = gzip_text(entry_line(start + 25 * kMinute));
  send("PUT", log_key("logs", start + 10 * kMinute), plain);
  send("PUT", log_key("logs", start + 30 * kMinute), gz);
  const Json a = commands->ok("get_alb_log_insights", request(start, end));
  // The plain object counts as read, not failed, though it adds no request; the one request comes
  // from the gzip object.
  EXPECT_EQ(a["meta"]["filesRead"], 2);
  EXPECT_EQ(a["summary"]["requests"], 1);
  EXPECT_EQ(a["meta"]["bytesRead"], plain.size() + gz.size());
  EXPECT_EQ(progress().back()["bytesRead"], plain.size() + gz.size());
}

// Uploads one file more than the command takes, to see which one is left out and how the answer
// reports it.
TEST_F(LogInsightsOnS3rver, TakesTheNewest600Files) {
  const std::int64_t end = now_minute() - 10 * kMinute;
  // Eleven hours are 660 minutes, room for 601 files that end one minute apart.
  const std::int64_t start = end - 11 * 60 * kMinute;
  // File i ends at minute i + 1 and holds one entry, a second after minute i.
  for (int i = 0; i < 601; ++i) send("PUT", log_key("logs", start + (i + 1) * kMinute), gzip_text(entry_line(start + i * kMinute + 1000)));
  const Json a = commands->ok("get_alb_log_insights", request(start, end));
  EXPECT_EQ(a["meta"]["filesMatched"], 601);
  EXPECT_EQ(a["meta"]["filesRead"], 600);
  EXPECT_EQ(a["meta"]["truncated"], true);
  // The file ending at minute 1 is dropped, so the oldest one kept ends at minute 2. A file covers
  // the five minutes before its end, which puts coveredFrom at start minus 3 minutes, ahead of the
  // window itself.
  EXPECT_EQ(a["meta"]["coveredFrom"], start + 2 * kMinute - 5 * kMinute);
  EXPECT_EQ(a["summary"]["requests"], 600);
}

TEST_F(LogInsightsOnS3rver, NothingInS3YetAnswersZeroCounts) {
  const std::int64_t end = now_minute();
  const Json a = commands->ok("get_alb_log_insights", request(end - 15 * kMinute, end));
  EXPECT_EQ(a["summary"]["requests"], 0);
  EXPECT_EQ(a["meta"]["filesMatched"], 0);
  // Fifteen minutes are 90 buckets of 10 s, plus the one that starts at the window's end.
  EXPECT_EQ(a["timeline"].size(), 91u);
  const auto events = progress();
  // The downloading event is sent even with no file to fetch, so a listener still learns the total
  // is 0.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["filesTotal"], 0);
}

TEST_F(LogInsights, ListsDaysWithStartAfterOnTheFirstOnly) {
  point_beta_at("fake-logs", "");
  const std::int64_t midnight = now_minute() / 86400000 * 86400000 - 86400000;  // yesterday's, always past
  // Starts at 23:58:30 and ends at 00:05, so a window of under seven minutes touches two day
  // folders.
  const std::int64_t start = midnight - 2 * kMinute + 30000;
  const std::int64_t end = midnight + 5 * kMinute;
  const std::string listing = "<ListBucketResult><Name>fake-logs</Name><IsTruncated>false</IsTruncated></ListBucketResult>";
  // The pattern matches the bucket root only, which is where listings go. Both days get the same
  // empty answer.
  insights_fake->route("s3", {{"method", "GET"}, {"path", "^/fake-logs/?$"}, {"body", listing}});
  const Json a = commands->ok("get_alb_log_insights", request(start, end));
  EXPECT_EQ(a["meta"]["filesRead"], 0);
  std::vector<Json> lists;
  // ELBv2 calls reach the same fake, so the S3 ones are picked out by service.
  for (const Json& r : insights_fake->requests())
    if (r.value("service", "") == "s3") lists.push_back(r["params"]);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0]["prefix"], kDayPrefixHead + utc(start, "%Y/%m/%d/") + "123456789012_elasticloadbalancing_eu-west-1_app.beta.b1_");
  // The seconds are dropped, giving T2358Z. A file that ends in that very minute has more text
  // after the Z, sorts behind this mark and is still listed.
  EXPECT_EQ(lists[0]["start-after"], lists[0]["prefix"].get<std::string>() + utc(start, "%Y%m%dT%H%MZ"));
  // The second day lies in the window from its midnight on, so there is nothing to pass over.
  EXPECT_FALSE(lists[1].contains("start-after"));
  // Eleven characters are the date folder, as in "2024/05/01/".
  EXPECT_EQ(lists[1]["prefix"].get<std::string>().substr(kDayPrefixHead.size(), 11), utc(midnight, "%Y/%m/%d/"));
}

TEST_F(LogInsights, FailingReadsAndSentences) {
  point_beta_at("fake-logs", "");
  // Yesterday at noon: the window lies in one day, so the fake's one listing is asked for once.
  const std::int64_t end = now_minute() / 86400000 * 86400000 - 12 * 60 * kMinute;
  const std::int64_t start = end - 30 * kMinute;
  std::string contents;
  // Files ending 5, 10 and 15 minutes into the window, with tails f1 to f3 that the routes below
  // match one by one.
  for (int i = 1; i <= 3; ++i)
    contents += "<Contents><Key>" + log_key("", start + i * 5 * kMinute, "app.beta.b1", "f" + std::to_string(i)) + "</Key><Size>10</Size></Contents>";
  insights_fake->route("s3", {{"method", "GET"}, {"path", "^/fake-logs/?$"}, {"body", "<ListBucketResult>" + contents + "</ListBucketResult>"}});
  const Json kms = {{"status", 403}, {"code", "AccessDenied"}, {"message", "not authorized to perform kms:Decrypt"}};
  insights_fake->route("s3", {{"method", "GET"}, {"path", "_f1\\.log\\.gz$"}, {"error", kms}});
  insights_fake->route("s3", {{"method", "GET"}, {"path", "_f2\\.log\\.gz$"}, {"error", kms}});
  insights_fake->route("s3", {{"method", "GET"}, {"path", "_f3\\.log\\.gz$"}, {"body", "plain text, not gzip"}});

  // Two of three fail; the third is read (not gzip: one unreadable line).
  Json a = commands->ok("get_alb_log_insights", request(start, end));
  // A partial failure does not fail the command: the file that was read gives the answer and the
  // others are counted.
  EXPECT_EQ(a["meta"]["filesRead"], 1);
  EXPECT_EQ(a["meta"]["filesFailed"], 2);
  EXPECT_EQ(a["meta"]["linesSkipped"], 1);
  // Failed files count as done too, so progress reaches the total: 2 + 1 = 3.
  EXPECT_EQ(progress().back()["filesDone"], 3);

  // All fail: the command fails with the sentence of the first.
  insights_fake->reset();
  // The reset cleared the fake, so the attributes and the listing are set up again for each
  // scenario.
  point_beta_at("fake-logs", "");
  insights_fake->route("s3", {{"method", "GET"}, {"path", "^/fake-logs/?$"}, {"body", "<ListBucketResult>" + contents + "</ListBucketResult>"}});
  insights_fake->route("s3", {{"method", "GET"}, {"path", "\\.log\\.gz$"}, {"error", kms}});
  // The code is a plain AccessDenied; only kms:Decrypt in the message points to the key rather
  // than the bucket.
  EXPECT_EQ(commands->refused("get_alb_log_insights", request(start, end)),
            "AWS profile cannot decrypt the access-log files (KMS key permission missing).");

  // A body cut short fails its file with the download sentence.
  insights_fake->reset();
  point_beta_at("fake-logs", "");
  // Keeps the first Contents element alone; 11 is the length of its closing tag. With a single
  // file listed, its failure is the failure of all, and the command reports it.
  insights_fake->route("s3", {{"method", "GET"}, {"path", "^/fake-logs/?$"}, {"body", "<ListBucketResult>" + contents.substr(0, contents.find("</Contents>") + 11) + "</ListBucketResult>"}});
  std::string many;
  // A different path and time on each line keep the compressed body longer than the 300 bytes kept
  // of it.
  for (int i = 0; i < 200; ++i) many += entry_line(start + i * 1000, 200, "/p/" + std::to_string(i));
  const std::string head = gzip_text(many).substr(0, 300);  // a gzip object's start, then the connection drops
  // The cut body is binary, so it travels to the fake as base64. The operation names the key of
  // the one file listed.
  insights_fake->fault({{"kind", "cut"}, {"service", "s3"}, {"bodyBase64", encode_base64(head)},
                        {"operation", "GET /fake-logs/" + log_key("", start + 5 * kMinute, "app.beta.b1", "f1")}});
  EXPECT_EQ(commands->refused("get_alb_log_insights", request(start, end)), "Could not download an access-log file. Try again.");

  // A missing bucket while listing.
  insights_fake->reset();
  point_beta_at("fake-logs", "");
  insights_fake->route("s3", {{"method", "GET"}, {"path", "^/fake-logs/?$"}, {"error", {{"status", 404}, {"code", "NoSuchBucket"}, {"message", "The specified bucket does not exist"}}}});
  // A failed listing leaves nothing to read, so its sentence ends the command directly.
  EXPECT_EQ(commands->refused("get_alb_log_insights", request(start, end)),
            "The access-log bucket configured on this load balancer does not exist.");
}

TEST_F(LogInsights, RefusalsBeforeAndAfterTheAttributes) {
  const std::int64_t end = now_minute();
  const std::int64_t start = end - 60 * kMinute;
  // Each case lists just the arguments it changes. The first has a bad request id, which is
  // refused as an invalid request before the load balancer matters.
  const struct {
    Json args;
    std::string sentence;
  } cases[] = {
      {{{"arn", "arn:aws:elasticloadbalancing:eu-west-1:123456789012:loadbalancer/net/Alpha/a1"}, {"requestId", "bad id"}}, "Invalid request."},
      {{{"region", "us-east-1"}}, "This load balancer is in another region. Switch the region and try again."},
      {{{"arn", "arn:aws:elasticloadbalancing:eu-west-1:123456789012:loadbalancer/app/gone/ff"}}, "Load balancer not found in the selected region."},
      {{{"arn", "arn:aws:elasticloadbalancing:eu-west-1:123456789012:loadbalancer/app/nameless/ab"}}, "Load balancer not found in the selected region."},
      {{{"profile", " "}}, "Select an AWS profile first."},
  };
  for (const auto& c : cases) {
    Json args = request(start, end);
    // Lays the case over a valid request, so the changed arguments alone cause the refusal.
    for (const auto& [k, v] : c.args.items()) args[k] = v;
    EXPECT_EQ(commands->refused("get_alb_log_insights", args), c.sentence) << c.args.dump();
  }
  // beta with logging switched on but no bucket.
  insights_fake->control("POST", "/elasticloadbalancing/attributes", {{"arn", kBetaArn}, {"attributes", {{"access_logs.s3.enabled", "true"}}}});
  // Enabled without a bucket gets the same answer as logging turned off, since there is nowhere to
  // read from.
  EXPECT_EQ(commands->refused("get_alb_log_insights", request(start, end)), "Access logs are turned off for this load balancer.");
  // None of these refusals sent an event: progress starts only after the arguments and attributes
  // have passed.
  EXPECT_TRUE(progress().empty());
}

}  // namespace log_insights_itest
