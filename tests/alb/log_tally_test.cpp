#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <map>
#include <memory>
#include <random>

#include "alb/log_object.hpp"
#include "core/text/utf8.hpp"

namespace log_tally_test {

using namespace calderix::alb;

namespace {

constexpr std::int64_t kStart = 1714564800000;  // 2024-05-01T12:00:00Z

std::string line(int second, const std::string& elb = "200", const std::string& target = "200",
                 const std::string& times = "0.001 0.020 0.000", const std::string& request = "GET /cart?id=7 HTTP/1.1",
                 const std::string& tail = "") {
  char when[40];
  std::snprintf(when, sizeof when, "2024-05-01T12:%02d:%02d.000Z", second / 60, second % 60);
  return std::string("https ") + when + " app/web/1 10.0.0.7:52000 10.0.1.9:8080 " + times + " " + elb + " " + target +
         " 120 4500 \"" + request + "\" \"curl/8.0\" - - " +
         "arn:aws:elasticloadbalancing:eu-west-1:1:targetgroup/web-tg/73 \"Root=1\" \"shop.example.com\"" + tail + "\n";
}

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
  deflateEnd(&zs);
  return out;
}

AlbLogTally tally(const std::string& text, ObjectLimits limits = {}) {
  return tally_access_log_file(gzip(text), kStart, kStart + 600000 - 1, 10000, limits);
}

}  // namespace

TEST(AlbTally, StatusClassesErrorsAndLatency) {
  const struct {
    std::string elb, target;
    std::uint64_t AlbLogTally::*counter;
    bool elb_error, recent_error;
  } cases[] = {
      {"502", "502", &AlbLogTally::status5xx, false, true},
      {"503", "-", &AlbLogTally::status5xx, true, true},
      {"404", "-", &AlbLogTally::status4xx, true, true},
      {"404", "404", &AlbLogTally::status4xx, false, false},
      {"-", "-", &AlbLogTally::status_other, false, false},
      {"301", "301", &AlbLogTally::status3xx, false, false},
  };
  for (const auto& c : cases) {
    AlbLogTally t = tally(line(1, c.elb, c.target));
    EXPECT_EQ(t.*c.counter, 1u) << c.elb << "/" << c.target;
    EXPECT_EQ(t.elb_errors, c.elb_error ? 1u : 0u) << c.elb << "/" << c.target;
    EXPECT_EQ(t.recent_errors.rows.size(), c.recent_error ? 1u : 0u) << c.elb << "/" << c.target;
    EXPECT_EQ(t.target5xx, c.target == "502" ? 1u : 0u);
  }
  AlbLogTally no_latency = tally(line(1, "500", "-", "-1 -1 -1"));
  EXPECT_TRUE(no_latency.latency_samples.empty());
  EXPECT_TRUE(no_latency.slowest.rows.empty());
  ASSERT_EQ(no_latency.recent_errors.rows.size(), 1u);
  EXPECT_FALSE(no_latency.recent_errors.rows[0].second.total_ms);
  EXPECT_EQ(no_latency.status_codes.keys.count("500"), 1u);
  EXPECT_EQ(tally(line(1, "-")).status_codes.keys.count("-"), 1u);
}

TEST(AlbTally, LinesWindowAndBuckets) {
  std::string text = line(0) + "\r\n\n\r\r\n" + "   \n" + line(30) + line(600) + line(599);
  AlbLogTally t = tally(text);
  EXPECT_EQ(t.lines_parsed, 4u);
  EXPECT_EQ(t.lines_skipped, 1u);          // the line of spaces
  EXPECT_EQ(t.lines_outside_window, 1u);   // one millisecond past the end
  EXPECT_EQ(t.requests, 3u);
  EXPECT_EQ(t.timeline.count(kStart + 30000), 1u);  // exactly three buckets in
  EXPECT_EQ(t.timeline.count(kStart + 590000), 1u);
}

TEST(AlbTally, DamageLimitsAndMembers) {
  // Two gzip members read as one object.
  EXPECT_EQ(tally_access_log_file(gzip(line(1)) + gzip(line(2)), kStart, kStart + 600000, 10000).requests, 2u);
  // Plain text, and damage after a good start.
  AlbLogTally plain = tally_access_log_file(line(1), kStart, kStart + 600000, 10000);
  EXPECT_EQ(plain.requests, 0u);
  EXPECT_EQ(plain.lines_skipped, 1u);
  std::string damaged = gzip(line(1) + line(2));
  damaged.resize(damaged.size() - 12);
  EXPECT_EQ(tally_access_log_file(damaged, kStart, kStart + 600000, 10000).lines_skipped, 1u);
  // Lines of 65,536 bytes with their line feed are read; one more byte is not.
  std::string base = line(1);
  std::string fits = base.substr(0, base.size() - 1) + std::string(65536 - base.size(), 'x') + "\n";
  std::string over = base.substr(0, base.size() - 1) + std::string(65537 - base.size(), 'x') + "\n";
  ASSERT_EQ(fits.size(), 65536u);
  EXPECT_EQ(tally(fits + over).lines_parsed, 1u);
  EXPECT_EQ(tally(fits + over).lines_skipped, 1u);
  // The decompressed limit cuts the object; the cut line is parsed as far as it goes.
  std::string two = line(1) + line(2);
  AlbLogTally cut = tally(two, {.max_decompressed = line(1).size() + 30});
  EXPECT_EQ(cut.requests, 1u);
  EXPECT_EQ(cut.lines_skipped, 1u);
}

TEST(AlbTally, GroupKeys) {
  AlbLogTally t = tally(line(1, "200", "200", "0.001 0.020 0.000", "GET /Users/42/photos/9f8e7d6c5b4a3210?x=1 HTTP/1.1") +
                        line(2, "200", "200", "0.001 0.020 0.000", "GET /a/9f8e7d6c5b4 HTTP/1.1",
                             " \"arn\" 0 2024 \"f\" \"-\" \"-\" \"-\" \"-\" \"Ambiguous\" \"UndefinedMethod\"") +
                        line(3, "200", "200", "0.001 0.020 0.000", "GET /b HTTP/1.1",
                             " \"arn\" 0 2024 \"f\" \"-\" \"-\" \"-\" \"-\" \"Acceptable\" \"-\""));
  EXPECT_EQ(t.routes.keys.count("GET /Users/:id/photos/:id"), 1u);
  EXPECT_EQ(t.routes.keys.count("GET /a/9f8e7d6c5b4"), 1u);  // eleven hex digits stay
  EXPECT_EQ(t.hosts.keys.count("shop.example.com"), 1u);
  EXPECT_EQ(t.target_groups.keys.count("web-tg"), 1u);
  EXPECT_EQ(t.clients.keys.count("10.0.0.7"), 1u);
  EXPECT_EQ(t.errors.keys.size(), 1u);
  EXPECT_EQ(t.errors.keys.count("Ambiguous: UndefinedMethod"), 1u);

  const struct {
    const char* segment;
    bool id;
  } segments[] = {{"1234", true}, {"", false}, {"123e4567-e89b-12d3-a456-426614174000", true}, {"deadbeef0000", true},
                  {"deadbeefdead", false}, {"abcDEF123456ghijkl_x", true}, {"orders", false}};
  for (const auto& s : segments) EXPECT_EQ(is_id_segment(s.segment), s.id) << s.segment;
  EXPECT_EQ(route_path("https://h:443"), "/");
  EXPECT_EQ(route_path("/x#frag?y"), "/x");
  EXPECT_EQ(target_host("https://user@Shop.Example.com:8443/x"), "Shop.Example.com");

  // The target group's name from its ARN, wherever the first slash is.
  const struct {
    const char* arn;
    const char* key;
  } arns[] = {
      {"arn:aws:elasticloadbalancing:eu-west-1:1:targetgroup/web-tg/73", "web-tg"},
      {"arn:aws:x/y:targetgroup/tg-b/1", "tg-b"},
      {"arn:aws:x:targetgroup/", ""},
      {"targetgroup/a/b", "targetgroup/a/b"},
      {"arn:aws:elasticloadbalancing:eu-west-1:1:loadbalancer/app/web/1", "arn:aws:elasticloadbalancing:eu-west-1:1:loadbalancer/app/web/1"},
      {"-", "(none)"},
  };
  for (const auto& a : arns) {
    std::string text = line(1);
    const std::string usual = "arn:aws:elasticloadbalancing:eu-west-1:1:targetgroup/web-tg/73";
    text.replace(text.find(usual), usual.size(), a.arn);
    AlbLogTally one = tally(text);
    EXPECT_EQ(one.target_groups.keys.count(a.key), 1u) << a.arn;
  }

  GroupTable table;
  for (int i = 0; i < 100001; ++i) table.group_for_key(std::to_string(i)).requests += 1;
  EXPECT_TRUE(table.capped);
  EXPECT_EQ(table.keys.size(), 100001u);
  EXPECT_EQ(table.keys.at("(other)").requests, 1u);
}

TEST(AlbTally, CandidatesAndRows) {
  std::string text;
  for (int i = 0; i < 230; ++i) {
    char times[40];
    std::snprintf(times, sizeof times, "0 %d.000 0", i + 1);
    text += line(1 + i % 500, "200", "200", times);
  }
  AlbLogTally object = tally(text);
  EXPECT_EQ(object.slowest.rows.size(), 80u);  // cut back to 50 at 200, then 30 more
  AlbLogTally running;
  running.merge(std::move(object));
  ASSERT_EQ(running.slowest.rows.size(), 50u);
  EXPECT_DOUBLE_EQ(running.slowest.rows.front().first, 230000);
  EXPECT_DOUBLE_EQ(running.slowest.rows.back().first, 181000);

  LineSplitter splitter;
  const std::string text_line = line(1, "200", "200", "0.001 -1 0.000", "GET https://u:p@h:8443/p?token=abc&&b=2#x HTTP/1.1");
  const auto& fields = splitter.split(text_line);
  auto row = build_request_row(*parse_log_entry(fields), false, 0);
  EXPECT_EQ(row.url, "https://h:8443/p?token=\u2026&b=\u2026");
  EXPECT_EQ(row.client, "10.0.0.7");
  EXPECT_EQ(row.request_ms, 1);
  EXPECT_FALSE(row.target_ms);
  EXPECT_EQ(row.trace_id, "Root=1");
  EXPECT_FALSE(row.error_reason);

  EXPECT_EQ(latency_bin(0.001), 0);
  EXPECT_EQ(latency_bin(100), 1157);
  EXPECT_NEAR(latency_bin_value(1157), 100, 0.6);
}

TEST(AlbTally, LargeObjectsStreamThroughBoundedBuffers) {
  // One feed of a highly compressed object: every line comes out, also the last ones zlib
  // still holds when the input runs out.
  std::string many;
  for (int i = 0; i < 40000; ++i) many += line(1 + i % 500);
  EXPECT_EQ(tally(many).requests, 40000u);

  // 2 GiB of decompressed lines in 1 MiB gzip members, a real line before them and one after:
  // only the first 2 GiB are read, and memory stays flat while they are.
  std::string x_line(65535, 'x');
  x_line.push_back('\n');
  std::string block;
  while (block.size() < (1u << 20)) block += x_line;
  const std::string member = gzip(block);
  AccessLogObject object(kStart, kStart + 600000, 10000);
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  ASSERT_TRUE(object.feed(gzip(line(1))));
  bool more = true;
  for (int i = 0; i < 2048 && more; ++i) more = object.feed(member);
  EXPECT_FALSE(more);  // the limit stops the transfer
  EXPECT_FALSE(object.feed(gzip(line(2))));
  AlbLogTally t = object.finish();
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_EQ(t.requests, 1u);  // the line before the limit, not the one after it
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024);  // KiB
}

namespace {

std::uint64_t route_requests(const AlbLogTally& t) {
  std::uint64_t n = 0;
  for (const auto& [key, stats] : t.routes.keys) {
    n += stats.requests;
    EXPECT_EQ(stats.histogram.total(), stats.latency_count) << key;
  }
  return n;
}

}  // namespace

// Two objects read at once share the request's budget for their tables: together they hold
// about what it allows, the distinct paths past it counted as "(other)", and every request is
// counted. Merged into the running tally their memory moves there, and all of it is given back
// when the tallies go.
TEST(AlbTally, ObjectsInFlightShareOneBudgetForTheirTables) {
  constexpr int kPaths = 1000;
  auto object_text = [](char prefix) {
    std::string text;
    for (int i = 0; i < kPaths; ++i) {
      const std::string times = "0.001 0." + std::to_string(100 + i % 900) + " 0.000";
      text += line(i % 600, "200", "200", times, std::string("GET /") + prefix + std::to_string(i) + " HTTP/1.1");
    }
    return text;
  };
  constexpr std::int64_t kRoom = 600 * 240;  // room for about 600 short keys in all
  auto budget = std::make_shared<TallyBudget>(kRoom);
  ObjectLimits limits;
  limits.budget = budget;
  {
    AccessLogObject a(kStart, kStart + 600000 - 1, 10000, limits), b(kStart, kStart + 600000 - 1, 10000, limits);
    const std::string text_a = gzip(object_text('a')), text_b = gzip(object_text('b'));
    // Interleaved, as reads in flight arrive.
    const std::size_t half_a = text_a.size() / 2, half_b = text_b.size() / 2;
    a.feed(std::string_view(text_a).substr(0, half_a));
    b.feed(std::string_view(text_b).substr(0, half_b));
    a.feed(std::string_view(text_a).substr(half_a));
    b.feed(std::string_view(text_b).substr(half_b));
    AlbLogTally ta = a.finish(), tb = b.finish();
    EXPECT_EQ(route_requests(ta), static_cast<std::uint64_t>(kPaths));
    EXPECT_EQ(route_requests(tb), static_cast<std::uint64_t>(kPaths));
    EXPECT_TRUE(ta.routes.capped || tb.routes.capped);
    EXPECT_LT(ta.routes.keys.size() + tb.routes.keys.size(), 700u);
    EXPECT_GT(ta.routes.keys.size() + tb.routes.keys.size(), 100u);
    EXPECT_GT(budget->left(), -2000);  // only "(other)" and first bins may pass the room

    AlbLogTally running;
    running.use_budget(budget.get());
    const bool both_other = ta.routes.keys.count("(other)") && tb.routes.keys.count("(other)");
    const std::size_t kept = ta.routes.keys.size() + tb.routes.keys.size() - (both_other ? 1 : 0);
    running.merge(std::move(ta));
    running.merge(std::move(tb));
    EXPECT_EQ(route_requests(running), 2u * kPaths);
    EXPECT_EQ(running.routes.keys.size(), kept);
    running.use_budget(nullptr);
  }
  EXPECT_EQ(budget->left(), kRoom);
}

// Without a budget each table is bounded by its key count alone.
TEST(AlbTally, WithoutABudgetEveryDistinctPathIsKept) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += line(i % 600, "200", "200", "0.001 0.020 0.000", "GET /p" + std::to_string(i) + " HTTP/1.1");
  auto t = tally(text);
  EXPECT_EQ(t.routes.keys.size(), 1000u);
  EXPECT_FALSE(t.routes.capped);
}

namespace {

// A plain count of bins beside a histogram, for comparing the two.
struct CountedBins {
  std::map<std::uint16_t, std::uint64_t> bins;
  void add(std::uint16_t bin, std::uint64_t n = 1) { bins[bin] += n; }
  void add_to_held(std::uint16_t bin) {
    if (bins.empty()) return add(bin);
    auto above = bins.lower_bound(bin);
    if (above == bins.end() || (above != bins.begin() && bin - std::prev(above)->first < above->first - bin)) --above;
    ++above->second;
  }
  std::vector<LatencyHistogram::Bin> pairs() const {
    std::vector<LatencyHistogram::Bin> out;
    for (const auto& [bin, n] : bins) out.emplace_back(bin, static_cast<std::uint32_t>(n));
    return out;
  }
};

}  // namespace

// Histograms of a few bins and of many (busy keys hold hundreds, in whole milliseconds: every
// bin above 100 ms, every few below, and 0) count what a plain count of each bin does, through
// adds, adds into the nearest held bin and merges of every pairing of the two.
TEST(AlbTally, HistogramsOfFewAndManyBinsCountAlike) {
  std::mt19937 random(7);
  auto millisecond_bin = [&] { return latency_bin(random() % 8 == 0 ? 0.0 : static_cast<double>(1 + random() % 900)); };
  const std::size_t sizes[] = {1, 5, 47, 48, 49, 200, 2000};
  std::vector<LatencyHistogram> histograms;
  std::vector<CountedBins> counted;
  for (const std::size_t entries : sizes) {
    LatencyHistogram h;
    CountedBins c;
    for (std::size_t i = 0; i < entries; ++i) {
      const std::uint16_t bin = i % 3 == 0 ? static_cast<std::uint16_t>(random() % 3000) : millisecond_bin();
      h.add(bin);
      c.add(bin);
    }
    for (int i = 0; i < 50; ++i) {
      const auto bin = static_cast<std::uint16_t>(random() % 65536);
      EXPECT_EQ(h.holds(bin), c.bins.count(bin) == 1) << entries << " " << bin;
      h.add_to_held(bin);
      c.add_to_held(bin);
    }
    for (const std::uint16_t edge : {std::uint16_t{0}, std::uint16_t{65535}}) {
      h.add_to_held(edge);
      c.add_to_held(edge);
    }
    ASSERT_EQ(h.bins(), c.pairs()) << entries;
    EXPECT_EQ(h.size(), c.bins.size());
    histograms.push_back(std::move(h));
    counted.push_back(std::move(c));
  }
  for (std::size_t a = 0; a < histograms.size(); ++a) {
    for (std::size_t b = 0; b < histograms.size(); ++b) {
      LatencyHistogram merged = histograms[a];
      merged.merge(histograms[b]);
      CountedBins expected = counted[a];
      for (const auto& [bin, n] : counted[b].bins) expected.add(bin, n);
      EXPECT_EQ(merged.bins(), expected.pairs()) << sizes[a] << " + " << sizes[b];
      EXPECT_EQ(merged.total(), histograms[a].total() + histograms[b].total());
    }
  }

  // A count stops at the largest 32-bit count instead of wrapping, in either form.
  for (const std::size_t held : {1u, 100u}) {
    LatencyHistogram h;
    for (std::uint16_t bin = 0; bin < held; ++bin) h.add(bin);
    h.add(0, UINT32_MAX);
    const LatencyHistogram copy = h;
    h.merge(copy);
    EXPECT_EQ(h.bins().front(), (LatencyHistogram::Bin{0, UINT32_MAX})) << held;
    EXPECT_EQ(h.size(), held);
  }
}

// An object's reader keeps a few entries in flight between splitting a line and counting it; what
// it counts is what adding the lines one at a time counts, whatever the chunks it is fed: keys
// that come while earlier lines are in flight, a table out of budget, lines across chunks, a line
// repaired as UTF-8, rejected lines and a last line without a line feed.
TEST(AlbTally, EntriesInFlightCountAsLinesOneAtATime) {
  std::mt19937 random(5);
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    const std::string times = "0.001 0." + std::to_string(random() % 900 + 100) + " 0.000";
    const std::string status = random() % 10 == 0 ? "503" : "200";
    std::string one = line(i / 5, status, status == "503" ? "-" : "200", times,
                           "GET /p" + std::to_string(random() % (i < 1500 ? 40 : 400)) + " HTTP/1.1");
    one.replace(one.find("10.0.0.7"), 8, "10.0." + std::to_string(random() % 3) + "." + std::to_string(random() % 50));
    if (i % 97 == 0) one.replace(one.find("curl/8.0"), 8, "curl/\xff\xfe");  // invalid UTF-8
    if (i % 89 == 0) one = "not a log line\n";
    text += one;
  }
  text.pop_back();  // the last line has no line feed

  constexpr std::int64_t kRoom = 200 * 240;  // routes run out of room
  TallyBudget one_budget(kRoom), read_budget(kRoom);
  AlbLogTally expected;
  expected.use_budget(&one_budget);
  {
    LineSplitter splitter;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string one = text.substr(start, end - start);
      start = end + 1;
      if (!calderix::is_valid_utf8(one)) one = calderix::repair_utf8(one);
      auto entry = parse_log_entry(splitter.split(one));
      if (entry) expected.add(*entry, kStart, 10000);
    }
  }
  ObjectLimits limits;
  limits.budget = std::shared_ptr<TallyBudget>(&read_budget, [](TallyBudget*) {});
  AccessLogObject object(kStart, kStart + 600000 - 1, 10000, limits);
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t piece = std::min<std::size_t>(1 + random() % 700, text.size() - at);
    object.feed_text(std::string_view(text).substr(at, piece));
    at += piece;
  }
  AlbLogTally got = object.finish();
  EXPECT_EQ(got.lines_skipped, 34u);
  EXPECT_EQ(got.requests, expected.requests);
  EXPECT_EQ(got.status5xx, expected.status5xx);
  EXPECT_EQ(got.latency_samples, expected.latency_samples);
  EXPECT_TRUE(got.routes.capped);
  const GroupTable* pairs[][2] = {{&got.routes, &expected.routes},   {&got.clients, &expected.clients},
                                  {&got.user_agents, &expected.user_agents}, {&got.errors, &expected.errors}};
  for (const auto& [a, b] : pairs) {
    EXPECT_EQ(a->capped, b->capped);
    ASSERT_EQ(a->keys.size(), b->keys.size());
    auto x = a->keys.begin();
    for (const auto& [key, stats] : b->keys) {  // the same keys in the same order, counted alike
      EXPECT_EQ(x->first, key);
      EXPECT_EQ(x->second.requests, stats.requests) << key;
      EXPECT_EQ(x->second.latency_sum, stats.latency_sum) << key;
      EXPECT_EQ(x->second.histogram.bins(), stats.histogram.bins()) << key;
      ++x;
    }
  }
  ASSERT_EQ(got.slowest.rows.size(), expected.slowest.rows.size());
  for (std::size_t i = 0; i < got.slowest.rows.size(); ++i) {
    EXPECT_EQ(got.slowest.rows[i].first, expected.slowest.rows[i].first);
    EXPECT_EQ(got.slowest.rows[i].second.url, expected.slowest.rows[i].second.url);
  }
  ASSERT_EQ(got.recent_errors.rows.size(), expected.recent_errors.rows.size());
  for (std::size_t i = 0; i < got.recent_errors.rows.size(); ++i)
    EXPECT_EQ(got.recent_errors.rows[i].second.user_agent, expected.recent_errors.rows[i].second.user_agent);
  EXPECT_EQ(got.timeline.size(), expected.timeline.size());
  got.use_budget(nullptr);
  expected.use_budget(nullptr);
}

}  // namespace log_tally_test
