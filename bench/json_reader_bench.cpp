// The strict JSON reader against nlohmann::json::parse on the same 10 MB document.
// Prints both timings and their ratio (strict / nlohmann; below 1 means ours is faster).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "core/json/json_reader.hpp"
#include "ratio_reporter.hpp"

namespace {

// A document like the program's stored and received JSON: objects of short keys with
// text (some escaped, some non-ASCII), integers, floats, booleans, nulls and small arrays.
const std::string& document() {
  // Built once, on the first call, and shared by all contenders as the same bytes. main makes that
  // first call when it prints the size, so generating the text never falls inside a timed loop.
  static const std::string doc = [] {
    // The fixed seed makes every run of the same binary parse the same document.
    std::mt19937_64 rng(42);
    std::string out = "[";
    std::size_t i = 0;
    // The size is tested before an object is added, so the last one may carry the text past
    // 10,485,760 bytes; it is never cut short and the array stays valid JSON.
    while (out.size() < 10u * 1024 * 1024) {
      if (i) out += ",";
      out += "{\"id\":" + std::to_string(i) + ",\"name\":\"item-" + std::to_string(rng() % 100000) +
             "\",\"arn\":\"arn:aws:ec2:eu-west-1:123456789012:instance/i-" + std::to_string(rng()) +
             "\",\"size\":" + std::to_string(rng() % 10000000000ULL) + ",\"ratio\":" +
             std::to_string(static_cast<double>(rng() % 100000) / 997.0) + ",\"delta\":-" +
             std::to_string(rng() % 5000) + ",\"enabled\":" + ((rng() & 1) ? "true" : "false") +
             ",\"note\":null,\"text\":\"line one\\nline \\\"two\\\" caf\xC3\xA9 \\u00e9\",\"tags\":[\"a\",\"b\",\"c\"]," +
             "\"nested\":{\"x\":1,\"y\":[1.5,2.5,{\"z\":\"deep\"}]}}";
      ++i;
    }
    out += "]";
    return out;
  }();
  return doc;
}

void StrictReader(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    // The value dies at the end of each pass, so the time covers freeing the tree as well as
    // building it.
    calderix::Json v = calderix::json::parse(doc);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

// Same bytes as StrictReader, so the gap between the two is the price of recording positions.
void StrictReaderWithPositions(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    auto parsed = calderix::json::parse_with_positions(doc);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void Nlohmann(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    nlohmann::json v = nlohmann::json::parse(doc);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

// ordered_json keeps members in insertion order, where nlohmann::json sorts them by key in a
// std::map.
void NlohmannOrdered(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    nlohmann::ordered_json v = nlohmann::ordered_json::parse(doc);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

// main looks the times up by these function names, so a rename must be made there too.
BENCHMARK(StrictReader)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(StrictReaderWithPositions)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Nlohmann)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(NlohmannOrdered)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("document: %zu bytes\n", document().size());
  // Warm the allocator so that no contender pays for fresh pages alone.
  {
    // Both trees stay alive until the block ends, so the second cannot reuse the memory of the
    // first.
    auto a = calderix::json::parse(document());
    auto b = nlohmann::json::parse(document());
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
  }
  calderix::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& s = reporter.seconds_;
  // A --benchmark_filter can leave a contender out, so a ratio is printed only when both times
  // exist. For example, 40 ms against 80 ms prints 0.50.
  if (s.count("StrictReader") && s.count("Nlohmann")) {
    std::printf("strict reader / nlohmann::json::parse = %.2f\n", s["StrictReader"] / s["Nlohmann"]);
  }
  if (s.count("StrictReader") && s.count("NlohmannOrdered")) {
    std::printf("strict reader / nlohmann::ordered_json::parse = %.2f\n", s["StrictReader"] / s["NlohmannOrdered"]);
  }
  if (s.count("StrictReaderWithPositions") && s.count("Nlohmann")) {
    std::printf("strict reader with positions / nlohmann::json::parse = %.2f\n",
                s["StrictReaderWithPositions"] / s["Nlohmann"]);
  }
  reporter.print_row("JSON reader, 10 MB document (peer: nlohmann-json)", "StrictReader", "Nlohmann");
  benchmark::Shutdown();
  return 0;
}
