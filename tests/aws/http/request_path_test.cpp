// S3 keys with "." and ".." segments go on the wire exactly as they were signed, through both
// transports: the request line a recording loopback server reads holds the signed path.
#include <gtest/gtest.h>

#include "aws/aws_test_support.hpp"
#include "aws/http/sigv4.hpp"
#include "aws/http/stream_transfer.hpp"
#include "core/text/percent.hpp"
#include "support/recording_http_server.hpp"

namespace calderix::aws {
namespace {

using testing::RecordingHttpServer;
using testing::run_task;

// Keeps the path of every signed request the client makes.
struct SignedPaths : HttpHooks {
  // Guards paths while the hook runs, which need not be on the test's own thread; the test reads
  // the list only after its sends have finished.
  std::mutex mu;
  std::vector<std::string> paths;
  std::unique_ptr<AttemptObserver> request_built(const HttpRequest& request) override {
    std::lock_guard lock(mu);
    paths.push_back(request.path);
    return nullptr;
  }
};

// The fifth key holds literal percent signs, not encoded dots, so its own "%" must be encoded
// again.
const char* const kKeys[] = {"a/../b", "./x", "a/./b", "..", "%2e%2e/x", "dir/.", "d/../../y"};

SdkConfig loopback_config(const RecordingHttpServer& server, std::shared_ptr<HttpClient> http) {
  SdkConfig c = test::endpoint_config(server.url(), std::move(http), {});
  // Path style keeps the bucket in the path, so the host stays the loopback address and every
  // signed path starts with "/bkt/".
  c.s3_force_path_style = true;
  return c;
}

TEST(RequestPath, KeysWithDotSegmentsReachTheServerAsSigned) {
  RecordingHttpServer server;
  auto http = std::make_shared<HttpClient>(&test::transfer_pool());
  auto signed_paths = std::make_shared<SignedPaths>();
  http->set_hooks(signed_paths);
  const ServiceClient s3(loopback_config(server, http), services::s3);
  for (const char* key : kKeys) {
    RestRequest put;
    put.method = "PUT";
    put.bucket = "bkt";
    // Slashes stay as they are: "a/../b" becomes "/a/../b", with the dots untouched.
    put.path = "/" + percent_encode(key, true);
    put.body = "x";
    run_task(s3.send(std::move(put)));
  }
  const auto lines = server.request_lines();
  ASSERT_EQ(lines.size(), std::size(kKeys));
  ASSERT_EQ(signed_paths->paths.size(), std::size(kKeys));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(kKeys[i]);
    EXPECT_EQ(signed_paths->paths[i], "/bkt/" + percent_encode(kKeys[i], true));
    EXPECT_EQ(lines[i], "PUT " + signed_paths->paths[i] + " HTTP/1.1");
  }
  // Written out by hand, so a mistake in percent_encode cannot hide on both sides of the
  // comparison. In the second, "%2e" turns into "%252e".
  EXPECT_EQ(lines[0], "PUT /bkt/a/../b HTTP/1.1");
  EXPECT_EQ(lines[4], "PUT /bkt/%252e%252e/x HTTP/1.1");
}

TEST(RequestPath, StreamedAnswersKeepDotSegmentsToo) {
  RecordingHttpServer server;
  Runtime rt{Runtime::Options{1, 1}};
  for (const char* key : kKeys) {
    HttpRequest r;
    r.scheme = "http";
    r.host = "127.0.0.1";
    r.port = server.port();
    r.path = "/bkt/" + percent_encode(key, true);
    SigningParams p;
    p.service = "s3";
    p.region = "us-east-1";
    p.time = std::chrono::system_clock::now();
    // S3's form of the signature takes the path as it stands, while other services normalise dot
    // segments before signing.
    p.s3 = true;
    sign_request(r, Credentials{"AKIDEXAMPLE", "secret", "", std::nullopt, "test"}, p);
    // The coroutine reads r from the lambda object, which lives until the end of this full
    // statement; run_task finishes the coroutine within it.
    run_task(rt, [r]() -> Task<void> {
      auto t = co_await StreamTransfer::open(r);
      // Reads the body to its end, so each transfer is complete before the next key is sent.
      while (co_await t->next()) {
      }
    }());
  }
  const auto lines = server.request_lines();
  ASSERT_EQ(lines.size(), std::size(kKeys));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], "GET /bkt/" + percent_encode(kKeys[i], true) + " HTTP/1.1") << kKeys[i];
  }
}

}  // namespace
}  // namespace calderix::aws
