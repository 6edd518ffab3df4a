// Recording a 64 KiB JSON answer in the network log (parse, mask, pretty print) against a plain
// parse of the same bytes with the same JSON library, and the first 64 KiB of a 100 KB answer
// (no longer JSON, masked by the tolerant scanner). Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "aws/network_log/body_preview.hpp"
#include "ratio_reporter.hpp"

namespace {

// An answer like a JSON-protocol listing: items with names, ARNs, numbers, nested tags and a
// few secret-named members.
std::string answer_of(std::size_t size) {
  std::string out = "{\"Items\":[";
  for (std::size_t i = 0; out.size() < size - 200; ++i) {
    if (i) out += ",";
    out += "{\"Name\":\"function-" + std::to_string(i) + "\",\"Arn\":\"arn:aws:lambda:eu-west-1:123456789012:function:f" +
           std::to_string(i) + "\",\"MemorySize\":" + std::to_string(128 + i % 4 * 128) +
           ",\"Timeout\":30,\"Enabled\":true,\"Environment\":{\"Variables\":{\"DB_PASSWORD\":\"hunter" +
           std::to_string(i) + "\"}},\"Tags\":{\"team\":\"core\",\"stage\":\"prod\"},\"LastModified\":1714564800.5}";
  }
  out += "]}";
  out.insert(out.size() - 2, size - out.size(), ' ');
  return out;
}

const std::string& whole() {
  static const std::string doc = answer_of(calderix::aws::kBodyCaptureLimit);
  return doc;
}

const std::string& cut() {
  static const std::string doc = answer_of(100000).substr(0, calderix::aws::kBodyCaptureLimit);
  return doc;
}

void RecordPreview(benchmark::State& state) {
  const std::string& doc = whole();
  for (auto _ : state) {
    auto preview = calderix::aws::preview_body(doc, doc.size(), doc.size(), "application/x-amz-json-1.1");
    benchmark::DoNotOptimize(preview);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void PlainParse(benchmark::State& state) {
  const std::string& doc = whole();
  for (auto _ : state) {
    nlohmann::json v = nlohmann::json::parse(doc);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

void RecordCutPreview(benchmark::State& state) {
  const std::string& doc = cut();
  for (auto _ : state) {
    auto preview = calderix::aws::preview_body(doc, doc.size(), 100000, "application/x-amz-json-1.1");
    benchmark::DoNotOptimize(preview);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
}

BENCHMARK(RecordPreview)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(PlainParse)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(RecordCutPreview)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("answer: %zu bytes; cut answer: %zu of 100000 bytes\n", whole().size(), cut().size());
  calderix::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& s = reporter.seconds_;
  if (s.count("RecordPreview") && s.count("PlainParse")) {
    std::printf("recorded preview / plain parse = %.2f\n", s["RecordPreview"] / s["PlainParse"]);
  }
  if (s.count("RecordCutPreview") && s.count("PlainParse")) {
    std::printf("cut answer preview / plain parse = %.2f\n", s["RecordCutPreview"] / s["PlainParse"]);
  }
  reporter.print_row("network log preview of a 64 KiB answer (peer: plain parse)", "RecordPreview", "PlainParse");
  benchmark::Shutdown();
  return 0;
}
