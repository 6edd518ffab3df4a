// Our access-log paths on the same bytes as the peers of bench/alb_vs_goaccess.sh:
//   bench_alb_lines FILE.log               the line path: plain text split, parsed and tallied
//   bench_alb_lines --objects DIR [N]      the object path: every .log.gz of DIR decompressed and
//                                          tallied, on N threads (one object per thread at a time)
// Prints one row: what was read, lines/s, MB/s and peak RSS.
//
// The line path's profile (perf, 256 MB of generated lines, one core) is flat past its first
// two entries, both waits for memory: the group tables' slots and entries (GroupKeys::find,
// 15 %) and the latency histograms' slots (13 %). The client table holds 100,000 keys and the
// target table a thousand busy histograms, well past a core's cache on a loaded machine. Then
// the field splitting (14 % with its bit masks), the kernel's read of the file (7 %), memchr for
// the line ends (5 %), hashing (3-4 %) and the route's id segments (5 %). With the tables
// looked up in passes, so that the misses of the eight tables overlap, alb_vs_goaccess.sh 256
// before -> after, interleaved at load 11-19 on two cores: ours 1.00 and 0.95 s -> 0.75 and
// 0.68 s, goaccess 10.6-14.1 s, lead 14.1x and 13.1x -> 17.2x and 15.7x; the object path 0.60
// and 0.75 -> 0.78 and 0.79 of zcat. Laying a histogram's bins and counts out apart, to compare
// eight bins at once, was slower: two misses a lookup instead of one.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "alb/log_object.hpp"

using namespace calderix::alb;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kAllTime = std::int64_t(1) << 62;

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Feeds a file in 1 MiB chunks; `compressed` picks the object path.
std::uint64_t read_file(const fs::path& path, bool compressed, AlbLogTally& into) {
  AccessLogObject object(0, kAllTime, 60000);
  std::ifstream in(path, std::ios::binary);
  std::string chunk(1 << 20, '\0');
  std::uint64_t bytes = 0;
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (!got) break;
    bytes += got;
    if (compressed) object.feed(std::string_view(chunk.data(), got));
    else object.feed_text(std::string_view(chunk.data(), got));
  }
  AlbLogTally t = object.finish();
  const std::uint64_t lines = t.lines_parsed;
  into.lines_parsed += lines;
  into.merge(std::move(t));
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_alb_lines FILE.log | --objects DIR [threads]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  AlbLogTally total;
  std::uint64_t bytes = 0;
  std::string what;
  if (std::string(argv[1]) == "--objects") {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(argv[2]))
      if (e.path().string().ends_with(".log.gz")) files.push_back(e.path());
    const int threads = argc > 3 ? std::atoi(argv[3]) : 1;
    std::atomic<std::size_t> next{0};
    std::vector<AlbLogTally> tallies(static_cast<std::size_t>(threads));
    std::vector<std::uint64_t> read(static_cast<std::size_t>(threads));
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i)
      pool.emplace_back([&, i] {
        for (std::size_t f; (f = next++) < files.size();) read[i] += read_file(files[f], true, tallies[i]);
      });
    for (auto& t : pool) t.join();
    for (int i = 0; i < threads; ++i) {
      bytes += read[i];
      total.lines_parsed += tallies[i].lines_parsed;
      total.merge(std::move(tallies[i]));
    }
    what = std::to_string(files.size()) + " objects, " + std::to_string(threads) + " thread(s)";
  } else {
    bytes = read_file(argv[1], false, total);
    what = "plain text";
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("calderix %-28s %12llu lines %10.0f lines/s %8.1f MB/s (input) peak RSS %ld KiB  [%llu requests, %llu skipped]\n",
              what.c_str(), static_cast<unsigned long long>(total.lines_parsed), total.lines_parsed / s, bytes / s / 1e6,
              peak_rss_kib(), static_cast<unsigned long long>(total.requests),
              static_cast<unsigned long long>(total.lines_skipped));
  return 0;
}
