// Our signer against @smithy/signature-v4 and against requests signed by the aws CLI.
#include "aws/http/sigv4.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/text/percent.hpp"
#include "core/text/time_text.hpp"
#include "support/fake_aws.hpp"
#include "support/temp_home.hpp"

namespace calderix::aws {
namespace {

using testing::capture_output;
using testing::FakeAws;

// Each row of the table is signed twice, by a Node script that gets the rows as JSON and by our
// own code, and the two results are paired by position, so both sides must keep the row order. A
// second test goes the other way: it rebuilds a request from what the fake endpoint recorded and
// signs it again at the recorded time, expecting the same authorization header. The last test pins
// the path rules on their own. Rows are filled by position, so moving a field here shifts the
// values in table(), and trailing fields a row leaves out take their defaults.
struct SignCase {
  std::string method;
  std::string host;
  std::string path;
  QueryParams query;
  Headers headers;
  std::string body;
  // Lets a row describe a large body without storing it: the 32-byte log body times 40000 gives
  // 1,280,000 bytes. The script gets the piece and the count, and both sides must expand them
  // alike.
  int body_repeat = 1;
  std::string service;
  std::string region = "us-east-1";
  // Selects the S3 path rule, which signs the path as it stands instead of normalising and
  // encoding it again.
  bool s3 = false;
  std::string session_token;
  // Lifetime in seconds of a presigned request; zero means the signature goes into the
  // authorization header instead.
  int presign = 0;
};

// The rows cover reserved characters and UTF-8 in a query, empty and large bodies, a session
// token, paths that are already percent-encoded, dot segments and double slashes with and without
// the S3 rule, runs of blanks in a header value, and two presigned requests, one of them with a
// port in its host. The test calls this twice, so it must return the same rows in the same order
// each time.
std::vector<SignCase> table() {
  return {
      {"GET", "ec2.us-east-1.amazonaws.com", "/",
       {{"Action", "DescribeInstances"}, {"Version", "2016-11-15"}, {"Filter.1.Name", "tag:Name"},
        {"Filter.1.Value.1", "a b/c+d=e&f*~'()!;,:@$"}, {"Filter.1.Value.2", "\xc3\xbcnicode"}},
       {{"host", "ec2.us-east-1.amazonaws.com"}}, "", 1, "ec2"},
      {"POST", "logs.eu-west-1.amazonaws.com", "/", {},
       {{"host", "logs.eu-west-1.amazonaws.com"}, {"content-type", "application/x-amz-json-1.1"},
        {"x-amz-target", "Logs_20140328.DescribeLogGroups"}},
       "", 1, "logs", "eu-west-1"},
      {"POST", "logs.eu-west-1.amazonaws.com", "/", {},
       {{"host", "logs.eu-west-1.amazonaws.com"}, {"content-type", "application/x-amz-json-1.1"},
        {"x-amz-target", "Logs_20140328.PutLogEvents"}},
       "{\"logEvents\":[0123456789abcdef]}", 40000, "logs", "eu-west-1"},
      {"POST", "sts.us-east-1.amazonaws.com", "/", {},
       {{"host", "sts.us-east-1.amazonaws.com"}, {"content-type", "application/x-www-form-urlencoded; charset=utf-8"}},
       "Action=GetCallerIdentity&Version=2011-06-15", 1, "sts", "us-east-1", false, "FQoGZXIvYXdzE//session+token="},
      {"PUT", "bucket.s3.us-west-2.amazonaws.com", "/some%20key/%C3%BC%2B%3D.txt", {},
       {{"host", "bucket.s3.us-west-2.amazonaws.com"}, {"content-type", "text/plain"}}, "hello world", 1, "s3",
       "us-west-2", true},
      {"GET", "s3.us-west-2.amazonaws.com", "/bucket/a//b/./c/../d", {{"list-type", "2"}, {"prefix", "a b/"}},
       {{"host", "s3.us-west-2.amazonaws.com"}, {"x-amz-content-sha256", "UNSIGNED-PAYLOAD"}}, "", 1, "s3",
       "us-west-2", true},
      {"GET", "lambda.us-east-1.amazonaws.com", "/2015-03-31/functions/my%20func//./x/../invocations/", {},
       {{"host", "lambda.us-east-1.amazonaws.com"}, {"x-amz-meta-spaces", "  a   b \t c  "}}, "", 1, "lambda"},
      {"GET", "bucket.s3.eu-central-1.amazonaws.com", "/folder/report%202024.csv",
       {{"response-content-disposition", "attachment; filename=\"r.csv\""}},
       {{"host", "bucket.s3.eu-central-1.amazonaws.com"}}, "", 1, "s3", "eu-central-1", true, "session/token+value=",
       3600},
      {"GET", "db.cluster-x.us-east-1.rds.amazonaws.com:5432", "/", {{"Action", "connect"}, {"DBUser", "app_user"}},
       {{"host", "db.cluster-x.us-east-1.rds.amazonaws.com:5432"}}, "", 1, "rds-db", "us-east-1", false, "", 900},
  };
}

TEST(SigV4, MatchesSmithyByteForByte) {
  std::string src = FakeAws::source_dir();
  // The script and its node_modules are both looked up below this folder, so without it there is
  // nothing to compare with.
  if (src.empty()) GTEST_SKIP() << "CALDERIX_SOURCE_DIR is not set";
  // Must be the same instant as the "time" sent to the script below, which is in milliseconds:
  // 1718000000 s is 1718000000000 ms. A difference would change the signatures.
  const auto time = std::chrono::system_clock::time_point(std::chrono::seconds(1718000000)) + std::chrono::milliseconds(0);
  const Credentials base{"AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY", "", std::nullopt, "test"};

  Json cases = Json::array();
  for (const auto& c : table()) {
    // The query travels as a list of [name, value] pairs, which keeps its order and would keep
    // repeated names. Starting from an explicit array makes an empty query [] rather than null.
    Json q = Json::array();
    for (const auto& [k, v] : c.query) q.push_back({k, v});
    // Headers travel as an object, so a name given twice in one row would keep only its last value
    // here while our signer got both.
    Json h = Json::object();
    for (const auto& [k, v] : c.headers) h[k] = v;
    cases.push_back({{"method", c.method}, {"host", c.host}, {"path", c.path}, {"query", q}, {"headers", h},
                     {"body", c.body}, {"bodyRepeat", c.body_repeat}, {"service", c.service}, {"region", c.region},
                     {"s3", c.s3}, {"accessKeyId", base.access_key_id}, {"secretAccessKey", base.secret_access_key},
                     {"sessionToken", c.session_token}, {"time", 1718000000000LL}, {"presign", c.presign}});
  }
  testing::TempDir temp("calderix-sign-table-");
  const auto file = temp / "cases.json";
  // The unnamed stream is destroyed at the end of this statement, which writes the file out and
  // closes it before node opens it.
  std::ofstream(file) << cases.dump();
  int rc = -1;
  std::string out = capture_output({"node", src + "/tests/fakes/aws/sign_reference.mjs", file.string()}, &rc,
                                   {"NODE_PATH=" + src + "/node_modules"});
  ASSERT_EQ(rc, 0) << out;
  Json reference = Json::parse(out);
  // The loop below indexes reference by row number, so a short answer has to stop the test here.
  ASSERT_EQ(reference.size(), table().size());

  size_t i = 0;
  for (const auto& c : table()) {
    HttpRequest req;
    req.method = c.method;
    req.host = c.host;
    req.path = c.path;
    req.query = c.query;
    req.headers = c.headers;
    for (int r = 0; r < c.body_repeat; ++r) req.body += c.body;
    // A fresh copy for each row, so that one row's session token does not carry over to the next.
    Credentials creds = base;
    creds.session_token = c.session_token;
    SigningParams params{c.service, c.region, time, c.s3};
    if (c.presign) {
      presign_request(req, creds, params, std::chrono::seconds(c.presign));
      std::string ours;
      // presign_request leaves its result in the query. If no signature was added, ours stays
      // empty and the comparison fails.
      for (const auto& [k, v] : req.query) {
        if (k == "X-Amz-Signature") ours = v;
      }
      EXPECT_EQ(ours, reference[i]["query"]["X-Amz-Signature"].get<std::string>()) << "case " << i;
      // Every query parameter smithy adds is ours too, with the same value.
      for (const auto& [k, v] : reference[i]["query"].items()) {
        bool found = false;
        // The query is a list, so each name is searched for from the start. Values are compared as
        // JSON strings: a number on the script's side would not match.
        for (const auto& [ok, ov] : req.query) found |= ok == k && Json(ov) == v;
        EXPECT_TRUE(found) << "case " << i << " parameter " << k;
      }
    } else {
      sign_request(req, creds, params);
      EXPECT_EQ(*find_header(req.headers, "authorization"), reference[i]["authorization"].get<std::string>())
          << "case " << i;
    }
    ++i;
  }
}

// A request signed by the aws command-line tool, as the fake recorded it, signs identically
// with our signer.
TEST(SigV4, ResignsRequestsCapturedFromTheAwsCli) {
  FakeAws fake;
  if (!fake.available()) GTEST_SKIP() << "the fake AWS endpoint could not start";
  fake.fixture("ec2", "DescribeInstances", {{"pages", Json::array({""})}});
  testing::TempDir temp("calderix-cli-body-");
  const auto upload = temp / "body";
  std::ofstream(upload) << "object body";
  // The keys, token and region have to equal those used for signing again further down. Pointing
  // both configuration files at /dev/null keeps the profiles of the machine out of the run.
  const std::vector<std::string> env = {std::string("AWS_ACCESS_KEY_ID=") + FakeAws::kAccessKeyId,
                                        std::string("AWS_SECRET_ACCESS_KEY=") + FakeAws::kSecretKey,
                                        "AWS_SESSION_TOKEN=cli/session+token=", "AWS_CONFIG_FILE=/dev/null",
                                        "AWS_SHARED_CREDENTIALS_FILE=/dev/null"};
  // The arguments carry a space, an asterisk, a plus sign and an accented letter, so the encoding
  // of queries and paths is exercised too.
  struct Cli {
    std::vector<std::string> argv;
    bool s3;
  } calls[] = {
      {{"aws", "ec2", "describe-instances", "--filters", "Name=tag:Name,Values=a b/c*"}, false},
      {{"aws", "logs", "describe-log-groups", "--log-group-name-prefix", "/aws/lambda/x y"}, false},
      {{"aws", "s3api", "put-object", "--bucket", "bucket", "--key", "dir/r\xc3\xa9port 1+1.txt", "--body", upload.string()}, true},
  };
  for (const auto& call : calls) {
    // Empties the record, so that the last entry read below comes from this call and not from an
    // earlier one.
    fake.control("DELETE", "/requests");
    auto argv = call.argv;
    for (std::string extra : std::vector<std::string>{"--endpoint-url", fake.url(), "--region", "eu-west-1", "--no-paginate"}) {
      argv.push_back(extra);
    }
    int rc = -1;
    // The exit code is not judged; what counts is the request that reached the endpoint.
    capture_output(argv, &rc, env);
    Json recorded = fake.requests();
    ASSERT_FALSE(recorded.empty()) << argv[1];
    const Json& r = recorded.back();
    EXPECT_TRUE(r["signed"].get<bool>()) << argv[1];

    HttpRequest req;
    req.method = r["method"];
    req.path = r["path"];
    std::string authorization = r["headers"]["authorization"];
    // 14 is the length of "SignedHeaders=". Cutting at the comma on the next line leaves a list
    // such as "host;x-amz-date".
    std::string signed_list = authorization.substr(authorization.find("SignedHeaders=") + 14);
    signed_list = signed_list.substr(0, signed_list.find(','));
    // Only headers the CLI signed are copied, so our signer starts from the set the expected
    // signature covers. For "host;x-amz-date", 15 characters long, start goes 0, 5, 16 and the
    // loop ends.
    for (size_t start = 0; start <= signed_list.size();) {
      size_t end = signed_list.find(';', start);
      if (end == std::string::npos) end = signed_list.size();
      std::string name = signed_list.substr(start, end - start);
      req.headers.emplace_back(name, r["headers"][name].get<std::string>());
      start = end + 1;
    }
    std::string raw_query = r["query"];
    for (size_t start = 0; start < raw_query.size();) {
      size_t end = raw_query.find('&', start);
      if (end == std::string::npos) end = raw_query.size();
      std::string piece = raw_query.substr(start, end - start);
      auto eq = piece.find('=');
      // Decoded because the query holds plain values, as in the table. A piece without an equals
      // sign becomes a name with an empty value.
      req.query.emplace_back(percent_decode(piece.substr(0, eq)), eq == std::string::npos ? "" : percent_decode(piece.substr(eq + 1)));
      start = end + 1;
    }
    req.body = r["body"];
    std::chrono::system_clock::time_point when;
    // The signature depends on the time, so the recorded one is reused. YYYYMMDDTHHMMSSZ becomes
    // YYYY-MM-DDTHH:MM:SSZ; position 8 is the T, which is why the hours start at 9.
    std::string amz = *find_header(req.headers, "x-amz-date");
    std::string iso = amz.substr(0, 4) + "-" + amz.substr(4, 2) + "-" + amz.substr(6, 2) + "T" + amz.substr(9, 2) +
                      ":" + amz.substr(11, 2) + ":" + amz.substr(13, 2) + "Z";
    ASSERT_TRUE(parse_time(iso, when));
    Credentials creds{FakeAws::kAccessKeyId, FakeAws::kSecretKey, "cli/session+token=", std::nullopt, "test"};
    sign_request(req, creds, SigningParams{r["service"], "eu-west-1", when, call.s3});
    EXPECT_EQ(*find_header(req.headers, "authorization"), authorization) << argv[1] << " " << argv[2];
  }
}

// Without the S3 rule, empty and dot segments vanish, "c/.." cancels out, the closing slash stays
// and the percent sign is encoded again, so %20 becomes %2520. With it the path is unchanged. An
// empty path becomes a slash.
TEST(SigV4, CanonicalPathRules) {
  EXPECT_EQ(canonical_path("/a%20b//./c/../d/", false), "/a%2520b/d/");
  EXPECT_EQ(canonical_path("/a%20b//./c", true), "/a%20b//./c");
  EXPECT_EQ(canonical_path("", false), "/");
}

}  // namespace
}  // namespace calderix::aws
