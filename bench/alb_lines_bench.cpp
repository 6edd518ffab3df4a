// Our access-log paths on the same bytes as the peers of bench/alb_vs_goaccess.sh:
//   bench_alb_lines FILE.log               the line path: plain text split, parsed and tallied
//   bench_alb_lines --objects DIR [N]      the object path: every .log.gz of DIR decompressed and
//                                          tallied, on N threads (one object per thread at a time)
// Prints one row: what was read, lines/s, MB/s and peak RSS.
//
// The line path's profile (perf, 256 MB of generated lines, one core). Before: waits for the
// group tables' slots and entries (GroupKeys::find 10 %, the histograms' LatencyHistogram::slot_of
// 13 %: GCC 12 had dropped the slot prefetches, each the only statement of its branch), the field
// splitting with its masks (14 %), the process's start (5 %: the core's sixty shared libraries
// bound), memchr (6 %, mostly find_first_of calling it per character of a route), std::_Hash_bytes
// (4 %) and the candidate rows (some 10 %: recent errors are nearly all admitted, each row built
// with its strings and nearly all cut again). Now the object's reader keeps three entries in
// flight, one step apart (keys hashed and slots fetched; the slot's entry fetched; stats found and
// their bin fetched; counted), so a line's misses are asked for lines before they are waited on;
// candidates are kept as the text of their fields until the survivors are made rows; keys are
// hashed 16 bytes a step, plain processing times parsed by one exact division, route segments
// judged by a table of character classes, lines masked 32 bytes a step with AVX2, and this program
// is built from the line path's sources alone. After: the splitting 13 %, the tables' lookups and
// fetches together 20 % (the entry probe 5, find 5, slot_of 4, the bins' prefetch 4), the kernel's
// read of the file 7 %, memchr 5 % (the line ends), the keys' building 10 %, the numbers 6 %,
// hashing 3 %. alb_vs_goaccess.sh 256, before -> after, interleaved on one core: at load 3-5,
// ours 0.56-0.62 s -> 0.39-0.46 s, goaccess 8.2-10.4 s, lead 13.6-16.8x -> 20.1-22.7x; at load
// 15-19, ours 1.21-1.25 s -> 0.90-0.94 s, goaccess 18.7-19.7 s, lead 15.5x -> 21x. Peak RSS 58 ->
// 33 MiB (the libraries no longer loaded). Earlier, the passes over the eight tables within one
// line took ours from 1.00 to 0.75 s; laying a histogram's bins and counts out apart, to compare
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
