// GetMetricData answers of 500 queries over 20 pages (about two million points, as AWS pages
// them: epoch-second timestamps newest first, a few non-finite values): our reading of the
// pages (the AWS client's strict JSON reader), the merge per query id and the oldest-first
// series the page receives, beside nlohmann-json only parsing the same page texts, in one run,
// with time and peak RSS of each side.
//   bench_cloudwatch_metric_data [queries] [pages] [points per query and page]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cloudwatch/metric_queries.hpp"
#include "cloudwatch/metric_records.hpp"
#include "core/json/json_reader.hpp"
#include "peak_memory.hpp"
#include "bench_row.hpp"

using namespace calderix;
using namespace calderix::cloudwatch;

namespace {

// One recorded page: every query's results for one slice of the time range.
std::string page_text(int page, int pages, int queries, int points) {
  std::string out = R"({"MetricDataResults":[)";
  const long long newest = 1768478400LL - static_cast<long long>(page) * points * 60;
  for (int q = 0; q < queries; ++q) {
    if (q) out += ',';
    out += R"({"Id":"q)" + std::to_string(q) + R"(","Label":"metric )" + std::to_string(q) +
           R"(","StatusCode":"PartialData","Timestamps":[)";
    for (int i = 0; i < points; ++i) {
      if (i) out += ',';
      out += std::to_string(newest - i * 60);
    }
    out += R"(],"Values":[)";
    for (int i = 0; i < points; ++i) {
      if (i) out += ',';
      if ((i + q) % 997 == 0) out += R"("NaN")";
      else out += std::to_string(50.0 + ((i * 7 + q) % 100) / 3.0);
    }
    out += "]}";
  }
  out += R"(],"Messages":[])";
  if (page + 1 < pages) out += R"(,"NextToken":"page-)" + std::to_string(page + 1) + '"';
  out += '}';
  return out;
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int queries = argc > 1 ? std::atoi(argv[1]) : 500;
  const int pages = argc > 2 ? std::atoi(argv[2]) : 20;
  const int points = argc > 3 ? std::atoi(argv[3]) : 200;
  std::vector<std::string> texts;
  std::size_t bytes = 0;
  for (int p = 0; p < pages; ++p) {
    texts.push_back(page_text(p, pages, queries, points));
    bytes += texts.back().size();
  }
  std::vector<MetricQueryInput> inputs(static_cast<std::size_t>(queries));
  for (int q = 0; q < queries; ++q) inputs[static_cast<std::size_t>(q)].id = "q" + std::to_string(q);
  const double base_mib = bench::peak_mib();

  // nlohmann-json: parsing each page only, each page dropped after reading.
  bench::reset_peak();
  auto start = std::chrono::steady_clock::now();
  std::size_t their_values = 0;
  for (const std::string& t : texts) {
    const nlohmann::json page = nlohmann::json::parse(t);
    for (const auto& r : page["MetricDataResults"]) their_values += r["Values"].size();
  }
  const double theirs = ms_since(start);
  const double their_mib = bench::peak_mib() - base_mib;

  // Ours: reading, merging every page into the results and building the sorted series.
  bench::reset_peak();
  start = std::chrono::steady_clock::now();
  MetricDataResults results;
  for (const std::string& t : texts) gather_metric_data_page(json::parse(t), results);
  const std::vector<MetricSeries> series = metric_series_from_results(inputs, std::move(results));
  const double ours = ms_since(start);
  const double our_mib = bench::peak_mib() - base_mib;
  std::size_t our_points = 0;
  for (const MetricSeries& s : series) our_points += s.points.size();

  std::printf("%d queries x %d pages x %d points: %.1f MB of answers, %zu values, %zu points kept\n", queries, pages,
              points, static_cast<double>(bytes) / 1e6, their_values, our_points);
  std::printf("%-44s %10.1f ms %10.1f MiB peak above the page texts\n", "ours: read, merge, sort (series)", ours,
              our_mib);
  std::printf("%-44s %10.1f ms %10.1f MiB peak above the page texts\n", "nlohmann-json: parse only", theirs,
              their_mib);
  std::printf("ratio (ours / peer): %.2fx time\n", ours / theirs);
  calderix::bench::print_row("GetMetricData pages read and merged (peer: nlohmann-json parse)", calderix::bench::value_text(ours, "ms"),
               calderix::bench::value_text(theirs, "ms"), theirs / ours, calderix::bench::mib_text(our_mib), calderix::bench::mib_text(their_mib));
  return our_points > 0 ? 0 : 1;
}
