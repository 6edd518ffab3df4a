// 1,000 signed EC2 DescribeRegions calls over keep-alive to the fake AWS endpoint: our client
// against the Node AWS SDK's EC2 client issuing the same calls to the same fake, in one run.
//   bench_aws_signed_requests [count]     (CALDERIX_SOURCE_DIR must name the source folder)
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

#include "aws/client.hpp"
#include "support/fake_aws.hpp"
#include "bench_row.hpp"

using namespace calderix;
using namespace calderix::aws;

// Times `count` sequential calls from one coroutine, then has a Node child process make its own
// `count` calls while the fake, a local of this function, is still up. The peer reports its time
// as JSON on its captured output. If that can't be parsed, `theirs` stays at -1, and the ratio and
// the bench-row line are left out while the exit code is still 0.
int main(int argc, char** argv) {
  int count = argc > 1 ? std::atoi(argv[1]) : 1000;
  testing::FakeAws fake;
  if (!fake.available()) {
    std::fprintf(stderr, "the fake AWS endpoint could not start (is CALDERIX_SOURCE_DIR set?)\n");
    return 1;
  }
  auto env = std::make_shared<MapEnvironment>();
  env->set("AWS_ENDPOINT_URL", fake.url());
  SdkConfig config;
  config.region = "us-east-1";
  config.env = env;
  asio::thread_pool transfers(2);
  config.http = std::make_shared<HttpClient>(&transfers);
  config.credentials = static_credentials({testing::FakeAws::kAccessKeyId, testing::FakeAws::kSecretKey, "", std::nullopt, "bench"});
  ServiceClient ec2(config, services::ec2);

  asio::io_context io;
  // The coroutine reaches its captures through this closure, so the lambda needs a named local: a
  // temporary would be gone before io.run() resumes the body.
  auto run = [&]() -> Task<double> {
    co_await ec2.call("DescribeRegions");  // warm-up: opens the connection
    auto start = std::chrono::steady_clock::now();
    // Each call is awaited before the next starts, so ours / count is the mean latency of a call,
    // not a rate under concurrency.
    for (int i = 0; i < count; ++i) co_await ec2.call("DescribeRegions");
    co_return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  auto future = asio::co_spawn(io, run(), asio::use_future);
  // co_spawn only queued the coroutine; this thread runs it here. Calling future.get() first would
  // wait forever. Afterwards it returns the time or rethrows what a call threw.
  io.run();
  double ours = future.get();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);

  int rc = -1;
  std::string src = testing::FakeAws::source_dir();
  std::string peer = testing::capture_output(
      {"node", src + "/bench/aws_sdk_peer.mjs", fake.url(), std::to_string(count)}, &rc, {"NODE_PATH=" + src + "/node_modules"});
  double theirs = -1;
  try {
    theirs = Json::parse(peer)["ms"].get<double>();
  } catch (const std::exception&) {
    std::fprintf(stderr, "peer failed: %s\n", peer.c_str());
  }
  std::printf("%d signed DescribeRegions calls, keep-alive, same fake endpoint\n", count);
  std::printf("  calderix aws client : %8.1f ms  (%6.3f ms/call, peak RSS %ld KiB incl. test support)\n", ours, ours / count,
              usage.ru_maxrss);
  if (theirs >= 0) {
    std::printf("  @aws-sdk/client-ec2 : %8.1f ms  (%6.3f ms/call)\n", theirs, theirs / count);
    std::printf("  ratio (sdk / ours)  : %8.2fx\n", theirs / ours);
    // The lead is peer time over ours: 900 ms against 300 ms gives 3.000.
    calderix::bench::print_row("AWS signed requests, " + std::to_string(count) + " DescribeRegions", calderix::bench::value_text(ours, "ms"),
                 calderix::bench::value_text(theirs, "ms"), theirs / ours, calderix::bench::mib_text(usage.ru_maxrss / 1024.0));
  }
  return 0;
}
