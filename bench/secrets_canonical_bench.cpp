// A 1 MiB secrets document read with the document reader and written in its canonical form
// (sorted members, plain-decimal numbers, fixed escapes), beside nlohmann-json parsing the same
// bytes and dumping them compactly (its object type sorts keys too). Prints the ratio at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "core/json/json_document.hpp"
#include "ratio_reporter.hpp"
#include "secrets/canonical_json.hpp"

namespace {

// Secrets under one wrapper key: each an object of keys holding texts (some with characters the
// writer escapes), integers, decimals with trailing zeros, booleans and meta keys.
const std::string& document() {
  static const std::string doc = [] {
    std::mt19937_64 rng(7);
    std::string out = "{\"stage_secrets\": {";
    for (std::size_t i = 0; out.size() < (1u << 20) - 512; ++i) {
      if (i) out += ",";
      out += "\n  \"app/service-" + std::to_string(i) + "\": {\"__description__\": \"service <" + std::to_string(i) +
             "> & friends\", \"DB_PASSWORD\": \"p" + std::to_string(rng()) + "\\n\\\"x\\\"\", \"PORT\": " +
             std::to_string(rng() % 65536) + ", \"RATIO\": " + std::to_string(rng() % 1000) + ".500, \"ON\": true, " +
             "\"URL\": \"https://h" + std::to_string(rng() % 1000) + ".example/caf\xC3\xA9?a=1&b=2\"}";
    }
    out += "\n}}";
    return out;
  }();
  return doc;
}

void CanonicalReadAndWrite(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    auto tree = calderix::json::parse_json_document(doc);
    std::string out = calderix::secrets::compact_json(tree);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void NlohmannParseAndDump(benchmark::State& state) {
  const std::string& doc = document();
  for (auto _ : state) {
    nlohmann::json v = nlohmann::json::parse(doc);
    std::string out = v.dump();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

BENCHMARK(CanonicalReadAndWrite)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(NlohmannParseAndDump)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("document: %zu bytes\n", document().size());
  calderix::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& s = reporter.seconds_;
  if (s.count("CanonicalReadAndWrite") && s.count("NlohmannParseAndDump")) {
    std::printf("canonical read+write / nlohmann parse+dump = %.2f\n",
                s["CanonicalReadAndWrite"] / s["NlohmannParseAndDump"]);
  }
  reporter.print_row("secrets document read and written canonically (peer: nlohmann-json)", "CanonicalReadAndWrite",
                     "NlohmannParseAndDump");
  benchmark::Shutdown();
  return 0;
}
