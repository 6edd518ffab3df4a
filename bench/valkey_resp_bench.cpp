// RESP2 reply parsing: our incremental reader beside hiredis's redisReader on the same bytes,
// both fed in 16 KiB reads as they would come off a socket. Two shapes: bulk-heavy (256
// replies of one 16 KiB bulk string each, and arrays of 100 bulk strings of 1 KiB, as HSCAN and
// LRANGE answer) and many small replies (integers, status lines, short bulks and short arrays).
// Each contender counts the replies it read; the run stops if the counts disagree. Both are
// memory-bound, so on a shared machine a burst of load can land on one of them alone: each runs
// five times, interleaved with the other in random order, and the row gives the medians.
#include <benchmark/benchmark.h>
#include <hiredis/hiredis.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ratio_reporter.hpp"
#include "valkey/resp.hpp"

namespace {

using calderix::valkey::ReplyReader;

constexpr std::size_t kRead = 16384;

std::string bulk(std::string_view payload) {
  return "$" + std::to_string(payload.size()) + "\r\n" + std::string(payload) + "\r\n";
}

struct Buffer {
  std::string bytes;
  std::size_t replies = 0;
};

const Buffer& bulk_heavy() {
  static const Buffer b = [] {
    Buffer out;
    const std::string big(16384, 'v');
    for (int i = 0; i < 256; ++i, ++out.replies) out.bytes += bulk(big);
    const std::string field(1024, 'f');
    for (int i = 0; i < 64; ++i, ++out.replies) {
      out.bytes += "*2\r\n" + bulk("1234") + "*100\r\n";
      for (int j = 0; j < 100; ++j) out.bytes += bulk(field);
    }
    return out;
  }();
  return b;
}

const Buffer& many_small() {
  static const Buffer b = [] {
    Buffer out;
    for (int i = 0; i < 50000; ++i) {
      out.bytes += ":" + std::to_string(i * 7919) + "\r\n";
      out.bytes += "+OK\r\n";
      out.bytes += bulk("user:" + std::to_string(i));
      out.bytes += "*3\r\n" + bulk("message") + bulk("news") + bulk("hello " + std::to_string(i));
      out.replies += 4;
    }
    return out;
  }();
  return b;
}

// As a connection reads: each read appended to what is left of the last one (a line the reader
// has not taken yet), replies taken from the front.
std::size_t ours(const Buffer& buffer) {
  ReplyReader reader;
  std::size_t replies = 0;
  std::string pending;
  const std::string_view all(buffer.bytes);
  for (std::size_t at = 0; at < all.size(); at += kRead) {
    pending.append(all.substr(at, kRead));
    std::string_view in(pending);
    for (;;) {
      auto outcome = reader.parse(in);
      if (std::holds_alternative<ReplyReader::NeedMore>(outcome)) break;
      if (std::holds_alternative<std::string>(outcome)) return 0;
      benchmark::DoNotOptimize(outcome);
      ++replies;
    }
    pending.erase(0, pending.size() - in.size());
  }
  return replies;
}

std::size_t theirs(const Buffer& buffer) {
  redisReader* reader = redisReaderCreate();
  std::size_t replies = 0;
  const std::string_view all(buffer.bytes);
  for (std::size_t at = 0; at < all.size(); at += kRead) {
    const auto chunk = all.substr(at, kRead);
    if (redisReaderFeed(reader, chunk.data(), chunk.size()) != REDIS_OK) break;
    void* reply = nullptr;
    while (redisReaderGetReply(reader, &reply) == REDIS_OK && reply) {
      benchmark::DoNotOptimize(reply);
      freeReplyObject(reply);
      ++replies;
    }
  }
  redisReaderFree(reader);
  return replies;
}

template <const Buffer& (*Make)(), std::size_t (*Parse)(const Buffer&)>
void run(benchmark::State& state) {
  const Buffer& buffer = Make();
  for (auto _ : state) {
    const auto n = Parse(buffer);
    if (n != buffer.replies) {
      state.SkipWithError("reply count differs");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.bytes.size()));
}

void OursBulk(benchmark::State& s) { run<bulk_heavy, ours>(s); }
void HiredisBulk(benchmark::State& s) { run<bulk_heavy, theirs>(s); }
void OursSmall(benchmark::State& s) { run<many_small, ours>(s); }
void HiredisSmall(benchmark::State& s) { run<many_small, theirs>(s); }

BENCHMARK(OursBulk)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(HiredisBulk)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(OursSmall)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(HiredisSmall)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
  // The defaults go first, so that the same flags given on the command line win.
  std::vector<char*> args{argv[0], const_cast<char*>("--benchmark_repetitions=5"),
                          const_cast<char*>("--benchmark_enable_random_interleaving=true")};
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  std::printf("bulk-heavy: %zu bytes, %zu replies; many small: %zu bytes, %zu replies\n", bulk_heavy().bytes.size(),
              bulk_heavy().replies, many_small().bytes.size(), many_small().replies);
  calderix::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& s = reporter.seconds_;
  if (s.count("OursBulk") && s.count("HiredisBulk"))
    std::printf("bulk-heavy: ours / hiredis = %.2f\n", s["OursBulk"] / s["HiredisBulk"]);
  if (s.count("OursSmall") && s.count("HiredisSmall"))
    std::printf("many small: ours / hiredis = %.2f\n", s["OursSmall"] / s["HiredisSmall"]);
  reporter.print_row("RESP bulk replies (peer: hiredis redisReader)", "OursBulk", "HiredisBulk");
  reporter.print_row("RESP many small replies (peer: hiredis redisReader)", "OursSmall", "HiredisSmall");
  benchmark::Shutdown();
  return 0;
}
