/*
 * Turns a finished tally into the answer: build_alb_log_insights settles the request candidates,
 * copies the counters, then derives percentiles, timeline, ranked groups and request rows through
 * the helpers in this file. The tally is used up on the way: its latency samples are sorted in
 * place and dropped, and candidate rows are moved out, so one tally serves one build. Percentiles
 * follow the same nearest-rank rule whether they are read from sorted samples or found by walking
 * histogram bins.
 */
#include "alb/log_insights.hpp"

#include <algorithm>
#include <cmath>

namespace calderix::alb {

namespace {

constexpr std::size_t kTopRows = 50;

// An infinite or NaN figure becomes no value, so the answer never carries one from an average or a
// maximum.
std::optional<double> finite(double v) { return std::isfinite(v) ? std::optional<double>(v) : std::nullopt; }

// The sample at position max(min(ceil(q × n), n), 1) − 1 of the sorted samples.
double sample_quantile(const std::vector<float>& sorted, double q) {
  const std::size_t n = sorted.size();
  // With 10 samples, q = 0.5 gives rank 5 and index 4, and q = 0.95 gives 9.5, so rank 10 and
  // index 9.
  const double rank = std::ceil(q * static_cast<double>(n));
  // The clamp needs n to be at least 1, so an empty vector must not get here; summary_latency
  // returns early when no latency was counted.
  const std::size_t r = std::clamp<std::size_t>(rank < 1 ? 1 : static_cast<std::size_t>(rank), 1, n);
  return static_cast<double>(sorted[r - 1]);
}

// Takes the tally by mutable reference because it reorders and then empties the samples; a second
// call would find none.
LatencyStats summary_latency(AlbLogTally& tally) {
  LatencyStats s;
  if (tally.latency_count == 0) return s;
  const double n = static_cast<double>(tally.latency_count);
  s.avg = finite(tally.latency_sum / n);
  s.max = finite(tally.latency_max);
  if (!tally.samples_capped) {
    // Totally ordered 32-bit floats; samples are never NaN, as a latency must be 0 or more.
    std::sort(tally.latency_samples.begin(), tally.latency_samples.end());
    // One sort serves all three reads, and sample_quantile relies on that ascending order.
    s.p50 = finite(sample_quantile(tally.latency_samples, 0.5));
    s.p95 = finite(sample_quantile(tally.latency_samples, 0.95));
    s.p99 = finite(sample_quantile(tally.latency_samples, 0.99));
  } else {
    // Past the sample cap the percentiles come from the 1% histogram of every latency.
    const auto q = histogram_quantiles(tally.latency_histogram, {0.5, 0.95, 0.99});
    s.p50 = q[0];
    s.p95 = q[1];
    s.p99 = q[2];
  }
  // clear() alone would keep the capacity; shrink_to_fit asks for the memory back before the
  // timeline and group rows are built.
  tally.latency_samples.clear();
  tally.latency_samples.shrink_to_fit();
  return s;
}

// Groups take their percentiles from histogram bins, while the average and maximum come from the
// group's own running sum and maximum.
LatencyStats group_latency(const GroupStats& g) {
  LatencyStats s;
  if (g.latency_count == 0) return s;
  s.avg = finite(g.latency_sum / static_cast<double>(g.latency_count));
  const auto q = histogram_quantiles(g.histogram, {0.5, 0.95, 0.99});
  s.p50 = q[0];
  s.p95 = q[1];
  s.p99 = q[2];
  s.max = finite(g.latency_max);
  return s;
}

std::vector<AlbGroupRow> top_group_rows(const GroupTable& table, std::uint64_t total) {
  // Pointers spare copying each key and its stats for the sort; they hold only while the table is
  // left unchanged.
  std::vector<const GroupKeys::value_type*> all;
  all.reserve(table.keys.size());
  for (const auto& kv : table.keys) all.push_back(&kv);
  // Ties go to the smaller key, so the order, and which keys make the cut, does not depend on how
  // the table iterates.
  const auto busier = [](const auto* a, const auto* b) {
    if (a->second.requests != b->second.requests) return a->second.requests > b->second.requests;
    return a->first < b->first;
  };
  const std::size_t keep = std::min(kTopRows, all.size());
  // Only the first `keep` places are put in order; the rest stay unsorted and are never read.
  std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(keep), all.end(), busier);
  std::vector<AlbGroupRow> rows;
  rows.reserve(keep);
  for (std::size_t i = 0; i < keep; ++i) {
    const auto& [key, g] = *all[i];
    AlbGroupRow row;
    row.key = key;
    row.requests = g.requests;
    // A fraction, not a percentage: 25 of 200 requests give 0.125. The zero check avoids dividing
    // 0 by 0.
    row.share = total == 0 ? 0.0 : static_cast<double>(g.requests) / static_cast<double>(total);
    row.status4xx = g.status4xx;
    row.status5xx = g.status5xx;
    row.bytes_in = g.bytes_in;
    row.bytes_out = g.bytes_out;
    row.latency = group_latency(g);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Highest key first, equal keys in their candidate order, cut to kTopRows. The rows are moved out,
// which leaves the candidates' own rows hollow.
std::vector<AlbRequestRow> rows_by_key(RequestCandidates& candidates) {
  std::stable_sort(candidates.rows.begin(), candidates.rows.end(), [](const auto& a, const auto& b) {
    // strong_order is a total order even for floating-point keys, NaN included, which the sort
    // needs to be well defined.
    return std::strong_order(a.first, b.first) == std::strong_ordering::greater;
  });
  std::vector<AlbRequestRow> rows;
  const std::size_t keep = std::min(kTopRows, candidates.rows.size());
  rows.reserve(keep);
  for (std::size_t i = 0; i < keep; ++i) rows.push_back(std::move(candidates.rows[i].second));
  return rows;
}

}  // namespace

// Results line up with `quantiles` by index, so callers read q[0], q[1] and so on in the order
// they asked.
std::vector<std::optional<double>> histogram_quantiles(const LatencyHistogram& histogram, const std::vector<double>& quantiles) {
  std::vector<std::optional<double>> out(quantiles.size());
  const std::uint64_t n = histogram.total();
  if (n == 0) return out;
  const std::vector<LatencyHistogram::Bin> bins = histogram.bins();
  for (std::size_t i = 0; i < quantiles.size(); ++i) {
    const double rank = std::ceil(quantiles[i] * static_cast<double>(n));
    const std::uint64_t r = std::clamp<std::uint64_t>(rank < 1 ? 1 : static_cast<std::uint64_t>(rank), 1, n);
    std::uint64_t running = 0;
    // Walks the bins until the running count reaches the rank, so they must come in ascending
    // order. Counts of 3, 5 and 2 with q = 0.5 give rank 5; the running count goes 3, then 8, so
    // the second bin answers.
    for (const auto& [bin, count] : bins) {
      running += count;
      if (running >= r) {
        out[i] = latency_bin_value(bin);
        break;
      }
    }
  }
  return out;
}

AlbLogInsights build_alb_log_insights(AlbLogTally&& tally, AlbLogMeta meta) {
  // Comes before everything else so that the candidate lists are settled by the time rows_by_key
  // takes them.
  tally.settle_candidates();
  AlbLogInsights a;
  AlbLogSummary& s = a.summary;
  s.requests = tally.requests;
  s.status2xx = tally.status2xx;
  s.status3xx = tally.status3xx;
  s.status4xx = tally.status4xx;
  s.status5xx = tally.status5xx;
  s.status_other = tally.status_other;
  s.target5xx = tally.target5xx;
  s.elb_errors = tally.elb_errors;
  s.bytes_in = tally.bytes_in;
  s.bytes_out = tally.bytes_out;
  s.latency = summary_latency(tally);
  s.unique_clients = tally.clients.keys.size();

  // A bucket width of zero would never advance the loop, so without a positive width the timeline
  // stays empty.
  if (meta.bucket_ms > 0) {
    // Both ends are included: a window from 0 to 120000 with buckets of 60000 gives points at 0,
    // 60000 and 120000.
    for (std::int64_t t = meta.window_start; t <= meta.window_end; t += meta.bucket_ms) {
      AlbTimelinePoint p;
      p.t = t;
      // The lookup is by exact start, so window_start must lie on the same grid as the timeline's
      // keys. A start with no bucket still gets a point, with zero counts and no percentiles.
      if (auto it = tally.timeline.find(t); it != tally.timeline.end()) {
        const TimelineBucket& b = it->second;
        p.status2xx = b.status2xx;
        p.status3xx = b.status3xx;
        p.status4xx = b.status4xx;
        p.status5xx = b.status5xx;
        p.status_other = b.status_other;
        const auto q = histogram_quantiles(b.histogram, {0.5, 0.95});
        p.p50 = q[0];
        p.p95 = q[1];
      }
      a.timeline.push_back(p);
      if (t > meta.window_end - meta.bucket_ms) break;  // the next start would pass the end (or overflow)
    }
  }

  // Every grouping is measured against all requests, so the shares under errors are also shares of
  // the whole.
  const std::uint64_t total = tally.requests;
  a.groups.routes = top_group_rows(tally.routes, total);
  a.groups.hosts = top_group_rows(tally.hosts, total);
  a.groups.targets = top_group_rows(tally.targets, total);
  a.groups.target_groups = top_group_rows(tally.target_groups, total);
  a.groups.clients = top_group_rows(tally.clients, total);
  a.groups.user_agents = top_group_rows(tally.user_agents, total);
  a.groups.status_codes = top_group_rows(tally.status_codes, total);
  a.groups.errors = top_group_rows(tally.errors, total);

  a.slowest = rows_by_key(tally.slowest);
  a.recent_errors = rows_by_key(tally.recent_errors);
  // The cut to fifty was made by candidate key; this only reorders the survivors by time, newest
  // first, and rows of equal time keep their key order.
  std::stable_sort(a.recent_errors.begin(), a.recent_errors.end(),
                   [](const AlbRequestRow& x, const AlbRequestRow& y) { return x.time > y.time; });

  meta.lines_skipped = tally.lines_skipped;
  meta.lines_outside_window = tally.lines_outside_window;
  // One flag covers all eight groupings and does not tell which of them was capped.
  meta.groups_capped = tally.routes.capped || tally.hosts.capped || tally.targets.capped || tally.target_groups.capped ||
                       tally.clients.capped || tally.user_agents.capped || tally.status_codes.capped ||
                       tally.errors.capped;
  a.meta = std::move(meta);
  return a;
}

}  // namespace calderix::alb
