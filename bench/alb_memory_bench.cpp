// Peak memory of the access-log tallies of 1, 8 and 16 objects read at once, each line a distinct
// path, host, user agent and client (what anyone who can send requests to a load balancer can
// make), with one table budget for the whole request beside each object's tables on their own:
//   bench_alb_memory [lines per object]      (default 150000)
// Each row runs in a process of its own; the objects are made (and gzip'd) before the peak is
// reset. "peak MiB" is the process's peak with the objects' bytes in memory, "read MiB" what
// reading and tallying them added.
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "alb/log_object.hpp"
#include "peak_memory.hpp"

using namespace calderix::alb;

namespace {

constexpr std::int64_t kAllTime = std::int64_t(1) << 62;

std::string gzip(const std::string& text) {
  z_stream zs{};
  deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(compressBound(static_cast<uLong>(text.size())) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  zs.avail_in = static_cast<uInt>(text.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  out.shrink_to_fit();  // the bound's zeros were all written: give them back
  deflateEnd(&zs);
  return out;
}

std::string object_text(int object, int lines) {
  std::string text;
  char line[640];
  for (int i = 0; i < lines; ++i) {
    std::snprintf(line, sizeof line,
                  "https 2024-05-01T12:%02d:%02d.000000Z app/web/1 10.%d.%d.%d:5200 10.0.1.9:8080 0.001 0.%03d 0.000 "
                  "200 200 120 4500 \"GET https://h%dx%d.example.com:443/u%dx%d/v?q=1 HTTP/1.1\" \"agent/%d.%d\" - - "
                  "arn:aws:elasticloadbalancing:eu-west-1:1:targetgroup/tg%d/73 \"Root=1\" \"h%dx%d.example.com\"\n",
                  (i / 60) % 60, i % 60, object, (i >> 8) & 255, i & 255, 1 + i % 999, object, i, object, i, object, i,
                  i % 50, object, i);
    text += line;
  }
  return text;
}

// Reads the objects interleaved, chunk by chunk, as reads in flight arrive; merges each tally
// into the running one as its object finishes. Returns the peak in MiB and the routes kept.
std::pair<double, std::size_t> run(const std::vector<std::string>& objects, bool shared_budget) {
  ObjectLimits limits;
  if (shared_budget) limits.budget = std::make_shared<TallyBudget>(kRequestTableBytes);
  AlbLogTally running;
  running.use_budget(limits.budget.get());
  std::vector<std::unique_ptr<AccessLogObject>> reads;
  for (std::size_t i = 0; i < objects.size(); ++i)
    reads.push_back(std::make_unique<AccessLogObject>(0, kAllTime, 60000, limits));
  constexpr std::size_t kChunk = 64 << 10;
  for (std::size_t at = 0;; at += kChunk) {
    bool any = false;
    for (std::size_t i = 0; i < objects.size(); ++i) {
      if (at >= objects[i].size()) continue;
      any = true;
      reads[i]->feed(std::string_view(objects[i]).substr(at, kChunk));
    }
    if (!any) break;
  }
  for (auto& read : reads) {
    running.merge(read->finish());
    read.reset();
  }
  const std::size_t routes = running.routes.keys.size();
  running.use_budget(nullptr);
  return {calderix::bench::peak_mib(), routes};
}

}  // namespace

int main(int argc, char** argv) {
  const int lines = argc > 1 ? std::atoi(argv[1]) : 150000;
  std::printf("%-8s %-22s %12s %12s %12s %14s\n", "objects", "tables", "gzip MiB", "peak MiB", "read MiB", "routes kept");
  for (int count : {1, 8, 16}) {
    for (bool shared : {false, true}) {
      std::fflush(stdout);
      const pid_t child = fork();
      if (child == 0) {
        std::vector<std::string> objects;
        double gz = 0;
        for (int i = 0; i < count; ++i) {
          objects.push_back(gzip(object_text(i, lines)));
          gz += static_cast<double>(objects.back().size()) / (1 << 20);
        }
        calderix::bench::reset_peak();
        const double before = calderix::bench::peak_mib();
        const auto [peak, routes] = run(objects, shared);
        std::printf("%-8d %-22s %12.1f %12.1f %12.1f %14zu\n", count, shared ? "one request budget" : "each object its own",
                    gz, peak, peak - before, routes);
        std::fflush(stdout);
        std::_Exit(0);
      }
      int status = 0;
      waitpid(child, &status, 0);
    }
  }
  return 0;
}
