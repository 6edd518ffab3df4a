// A 20,000-item dynalite table scanned in pages of 1,000: `read_dynamodb_items` through the real
// dispatcher (the answer the page receives) beside the Node AWS SDK's DynamoDB client reading the
// same pages with the same Scan request from the same dynalite, in one run, with time and peak RSS.
//   CALDERIX_DYNALITE_URL=http://127.0.0.1:PORT bench_dynamodb_scan [items]
// (start dynalite as tools/services.d/dynalite.sh does; CALDERIX_SOURCE_DIR names the source folder)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/aws_profiles.hpp"
#include "support/command_harness.hpp"
#include "support/fake_aws.hpp"
#include "support/temp_home.hpp"
#include "bench_row.hpp"

using namespace calderix;
using namespace calderix::testing;

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
  const char* url = std::getenv("CALDERIX_DYNALITE_URL");
  if (!url) {
    std::fprintf(stderr, "set CALDERIX_DYNALITE_URL to a running dynalite (see tools/services.d/dynalite.sh)\n");
    return 2;
  }
  const std::string src = FakeAws::source_dir();
  const std::string peer = src + "/bench/dynamodb_sdk_peer.mjs";
  const std::string table = "bench-" + std::to_string(::getpid());
  const std::vector<std::string> node_env = {"NODE_PATH=" + src + "/node_modules"};
  int rc = -1;
  const std::string seeded = capture_output({"node", peer, "seed", url, table, std::to_string(count)}, &rc, node_env);
  if (rc != 0) {
    std::fprintf(stderr, "seeding failed: %s\n", seeded.c_str());
    return 1;
  }

  TempHome home;
  write_aws_profiles(home, "[profile bench]\nregion = eu-west-1\n", static_keys("bench", "AKIDDYNALITE", "dynalite-secret"));
  ::setenv("AWS_ENDPOINT_URL_DYNAMODB", url, 1);
  CommandHarness commands(CommandHarness::quiet(), std::chrono::seconds(120));
  // The two readers alternate, twice each, and each keeps its better run, so neither pays alone
  // for a cold server or a cold cache.
  std::size_t items = 0, pages = 0;
  const auto ours_run = [&] {
    Json request = {{"table", table}, {"operation", "scan"}, {"limit", 1000}};
    items = pages = 0;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      Json page = commands.ok("read_dynamodb_items", {{"profile", "bench"}, {"region", ""}, {"request", request}});
      items += page["items"].size();
      pages += 1;
      if (page["nextKey"].is_null()) break;
      request["exclusiveStartKey"] = page["nextKey"];
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  double theirs = -1;
  long their_rss = -1;
  std::size_t their_items = 0;
  // The peer makes the same Scan request as ours, which asks for the consumed capacity that the
  // page shows (dynalite then sums the size of every item it reads).
  std::vector<std::string> scan_env = node_env;
  scan_env.push_back("CAPACITY=TOTAL");
  const auto peer_run = [&] {
    const std::string answer = capture_output({"node", peer, "scan", url, table, "1000"}, &rc, scan_env);
    try {
      Json j = Json::parse(answer);
      const double ms = j["ms"].get<double>();
      if (theirs < 0 || ms < theirs) theirs = ms;
      their_rss = std::max(their_rss, j["rssKiB"].get<long>());
      their_items = j["items"].get<std::size_t>();
    } catch (const std::exception&) {
      std::fprintf(stderr, "peer failed: %s\n", answer.c_str());
    }
  };
  peer_run();
  double ours = ours_run();
  peer_run();
  ours = std::min(ours, ours_run());
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);

  std::printf("scan of %d items in pages of 1,000, same dynalite\n", count);
  std::printf("  calderix read_dynamodb_items : %8.1f ms  %zu items in %zu pages  peak RSS %ld KiB (incl. test support)\n",
              ours, items, pages, usage.ru_maxrss);
  std::printf("  Node AWS SDK ScanCommand     : %8.1f ms  %zu items                peak RSS %ld KiB\n", theirs,
              their_items, their_rss);
  if (theirs > 0) std::printf("  ratio (ours / SDK)           : %8.2f\n", ours / theirs);
  if (theirs > 0)
    calderix::bench::print_row("DynamoDB scan, " + std::to_string(count) + " items in pages of 1,000", calderix::bench::value_text(ours, "ms"),
                 calderix::bench::value_text(theirs, "ms"), theirs / ours, calderix::bench::mib_text(usage.ru_maxrss / 1024.0),
                 calderix::bench::mib_text(their_rss / 1024.0));
  return items == static_cast<std::size_t>(count) ? 0 : 1;
}
