// The client against librdkafka's mock cluster: records produced by kcat in every codec decode
// to what kcat itself reads back, and the pool keeps one connection per broker address. The
// mock speaks neither TLS nor SASL, so connections here are plain, opened through a stand-in
// tunnel.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <sstream>

#include "kafka/key_partition.hpp"
#include "kafka/live_tail.hpp"
#include "kafka/read_messages.hpp"
#include "kafka/read_one.hpp"
#include "kafka/record_fetch.hpp"
#include "kafka/mock_cluster.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"
#include "support/tunnel_stand_in.hpp"
#include "tunnels/tunnel_manager.hpp"
#include "tunnels/tunnel_streams.hpp"

namespace kafka_mock_itest {

using namespace calderix;
using namespace calderix::kafka;
using namespace calderix::testing;
using namespace std::chrono_literals;

namespace {

// Stands in for the pool's usual way of opening a connection: dials the tunnel's local end, wraps
// the socket without TLS and runs the start exchange. The host is taken by value because the
// coroutine may be suspended after its caller's string is gone; the connector is a reference and
// has to outlive it.
Task<std::unique_ptr<BrokerConnection>> open_plain(KafkaTunnelConnector& connector, std::string host,
                                                   std::uint16_t port) {
  auto stream = tunnels::connect_through_tunnel(connector.manager(), connector.tunnel_id(), host, port);
  // The result is either a stream or the text of what went wrong; the text is thrown as a fatal
  // error, so the pool sees a failed opening.
  if (auto* text = std::get_if<std::string>(&stream)) throw kafka_fatal_error(*text);
  auto fd = std::get<ssm::LocalStream>(stream).release();
  auto plain = BrokerStream::plain(co_await asio::this_coro::executor, fd);
  auto start = start_connection(std::move(plain), connector.timers().exchange, connector.clock());
  auto connection = co_await std::move(start);
  // The mock's ListOffsets answers from version 4 on carry four stray bytes per partition.
  if (auto it = connection->versions.find(2); it != connection->versions.end())
    it->second.second = std::min<std::int16_t>(it->second.second, 3);
  // Capping with min leaves a maximum already below 3 as it is, and a connection that did not
  // announce this API is left alone.
  co_return connection;
}

// Fixture that runs a mock cluster, a tunnel whose forwards point at its brokers, and pools that
// open plain connections. A test calls start() first and then checks IsSkipped(), because
// GTEST_SKIP inside start() returns from start() alone and the test body would go on without a
// cluster.
struct MockCluster : ::testing::Test {
  Runtime rt{Runtime::Options{2, 1}};  // one loop for every connection of the pool
  TempDir dir;
  std::shared_ptr<tunnels::TunnelManager> manager = tunnels::load_tunnel_manager(dir.path(), [](const Json&) {});
  std::unique_ptr<MockKafka> mock;
  std::string tunnel_id;
  // Atomic because the opener counts on the runtime's side while the test thread reads the total.
  std::atomic<int> openings{0};
  // Kept after start() so that fresh_pools() can change the cache size and still hand over the
  // same opener and timers.
  PoolSettings settings;

  void start(std::vector<std::string> args, std::vector<tunnels::Forward> extra_forwards = {}) {
    if (!have_kcat()) GTEST_SKIP() << "kcat is not installed";
    mock = std::make_unique<MockKafka>(std::move(args));
    if (!mock->running()) GTEST_SKIP() << "the mock cluster program is not built";
    // Extra forwards go before the brokers, which lets a test put a dead address first in the
    // bootstrap order.
    auto forwards = extra_forwards;
    for (const auto& b : mock->brokers()) forwards.push_back(b);
    tunnel_id = save_msk_tunnel(*manager, forwards);
    run_stand_in_tunnel(*manager, tunnel_id,
                        [](const tunnels::Forward& f) { return std::optional<std::uint16_t>(f.port); });
    // Pools outlive a single test, so those left from an earlier one are dropped before the new
    // settings apply.
    reset_kafka_pools();
    settings.timers.tail_event_gap = std::chrono::milliseconds(10);
    settings.timers.tail_max_wait_ms = 20;
    settings.timers.tail_paused_look = std::chrono::milliseconds(5);
    // The opener holds a pointer to the fixture; TearDown() has to replace these settings before
    // the fixture is destroyed.
    settings.opener = [this](KafkaTunnelConnector& c, std::string host, std::uint16_t port) {
      ++openings;
      return open_plain(c, std::move(host), port);
    };
    set_pool_settings(settings);
  }
  // n records "k<i>:v<i>", produced with kcat's flags.
  bool produce_keyed(int n, const std::string& flags) {
    std::string lines;
    // The colon is the separator that kcat's -K: flag splits on, so callers of this helper pass
    // that flag.
    for (int i = 0; i < n; ++i) lines += "k" + std::to_string(i) + ":v" + std::to_string(i) + "\n";
    return mock->produce(flags, lines);
  }
  // New pools that keep up to `bytes` of decoded fetch answers (0: none).
  void fresh_pools(std::size_t cache_bytes) {
    reset_kafka_pools();
    settings.fetch_cache_bytes = cache_bytes;
    set_pool_settings(settings);
  }
  void TearDown() override {
    reset_kafka_pools();
    set_pool_settings({});
  }
  // Asks for the pool anew at each call; within one test that gives the same pool until a reset,
  // which is why cache figures can be read after the reads are done.
  std::shared_ptr<KafkaClusterPool> pool() { return kafka_client_for_tunnel(*manager, tunnel_id); }

  // Every record of the topic through a forward read, one JSON object per record in kcat's form.
  std::vector<nlohmann::json> read_all(const std::string& topic) {
    // One page has to hold the whole topic, as no second one is asked for; the limit of 5000 is
    // far above the 40 records compared.
    auto request = parse_kafka_read_request(Json{{"topic", topic}, {"start", Json{{"kind", "earliest"}}}, {"limit", 5000},
                                                 {"previewBytes", 0}, {"isolation", "readUncommitted"}});
    // The coroutine lambda is called on the spot, and its captures live in the closure, not in the
    // coroutine frame. That works because the closure lasts until the full expression ends, after
    // run_task has returned the result.
    auto page = run_task(rt, [&]() -> Task<Json> {
      auto p = pool();
      auto read = read_messages(*p, request);
      co_return co_await std::move(read);
    }());
    // A null key or value becomes JSON null and an empty one stays an empty string, so a mix-up of
    // the two shows in the comparison.
    auto text = [](const Json& preview) {
      return preview["encoding"] == "null" ? nlohmann::json() : nlohmann::json(preview["text"].get<std::string>());
    };
    std::vector<nlohmann::json> out;
    for (const auto& m : page["messages"]) {
      // kcat prints headers as one flat list of name, value, name, value, so ours are laid out the
      // same way.
      nlohmann::json headers = nlohmann::json::array();
      for (const auto& h : m["headers"]) {
        headers.push_back(h["key"].get<std::string>());
        headers.push_back(text(h["value"]));
      }
      out.push_back({{"partition", m["partition"].get<int>()},
                     {"offset", m["offset"].get<std::int64_t>()},
                     {"ts", m["timestamp"].get<std::int64_t>()},
                     {"key", text(m["key"])},
                     {"payload", text(m["value"])},
                     {"headers", headers}});
    }
    return out;
  }
};

// Keeps the six fields that read_all() also produces, so the two lists compare with ==. kcat
// leaves out the headers when a record has none; an empty array takes their place.
std::vector<nlohmann::json> kcat_records(const std::string& json_lines) {
  std::vector<nlohmann::json> out;
  std::istringstream in(json_lines);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    auto j = nlohmann::json::parse(line);
    out.push_back({{"partition", j["partition"]},
                   {"offset", j["offset"]},
                   {"ts", j["ts"]},
                   {"key", j["key"]},
                   {"payload", j["payload"]},
                   {"headers", j.contains("headers") ? j["headers"] : nlohmann::json::array()}});
  }
  return out;
}

// Partitions may be interleaved differently by the two readers. Partition and offset together
// identify a record, so sorting by them gives one definite order.
void sort_records(std::vector<nlohmann::json>& records) {
  std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
    return std::pair(a["partition"].template get<int>(), a["offset"].template get<std::int64_t>()) <
           std::pair(b["partition"].template get<int>(), b["offset"].template get<std::int64_t>());
  });
}

}  // namespace

TEST_F(MockCluster, BatchesOfEveryCodecDecodeToWhatKcatReads) {
  start({"--brokers", "3", "--topic", "none:3", "--topic", "gzip:3", "--topic", "snappy:3", "--topic", "lz4:3",
         "--topic", "zstd:3"});
  if (IsSkipped()) return;
  // Each topic is named after its codec, so one string serves as topic, kcat's -z argument and
  // part of the value.
  for (std::string codec : {"none", "gzip", "snappy", "lz4", "zstd"}) {
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += "key-" + std::to_string(i) + ":value " + std::to_string(i) + " " + codec + "\n";
    ASSERT_TRUE(mock->produce("-t " + codec + " -z " + codec + " -K: -H trace=abc -H empty=", lines)) << codec;
    auto ours = read_all(codec);
    auto theirs = kcat_records(mock->consume_json(codec));
    sort_records(ours);
    sort_records(theirs);
    // Checked before the comparison, since two empty lists would be equal as well.
    ASSERT_EQ(ours.size(), 40u) << codec;
    EXPECT_EQ(ours, theirs) << codec;
  }
}

TEST_F(MockCluster, MetadataFillsTheBrokerListAndOffsetsComeFromTheLeaders) {
  start({"--brokers", "3", "--topic", "orders:4"});
  if (IsSkipped()) return;
  ASSERT_TRUE(mock->produce("-t orders -p 2", "a\nb\nc\n"));
  run_task(rt, [&]() -> Task<void> {
    auto p = pool();
    auto find = find_topic_metadata(*p, "orders");
    auto meta = co_await std::move(find);
    EXPECT_EQ(meta.partitions.size(), 4u);
    EXPECT_EQ(p->list_broker_ids(), (std::vector<std::int32_t>{1, 2, 3}));
    // Partition 2 is asked for twice and must come back once: two entries, with 0 first in the
    // ordered result.
    auto list = fetch_partition_offsets(*p, meta, {2, 0, 2}, 0);
    auto ranges = co_await std::move(list);
    EXPECT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges.begin()->first, 0);
    // Three records in partition 2 give the range 0 to 3: the end is the offset the next record
    // will get, not that of the last one.
    EXPECT_EQ(ranges[2], (std::pair<std::int64_t, std::int64_t>{0, 3}));
  }());
}

TEST_F(MockCluster, ConcurrentCheckoutsShareOneConnectionPerAddress) {
  start({"--brokers", "1", "--topic", "orders:1"});
  if (IsSkipped()) return;
  run_task(rt, [&]() -> Task<void> {
    auto p = pool();
    auto first = co_await p->connect_bootstrap();
    bool second_done = false;
    // The lambda has a name because its coroutine is spawned and suspends: the closure with the
    // captures must still exist when it resumes.
    auto second = [&]() -> Task<void> {
      auto held = co_await p->connect_bootstrap();
      second_done = true;
    };
    asio::co_spawn(co_await asio::this_coro::executor, second(), [](std::exception_ptr) {});
    // Gives the second checkout time to run up to its wait; both coroutines share one loop, so it
    // cannot start until this one suspends.
    co_await sleep_for(20ms);
    EXPECT_FALSE(second_done);  // waits for the slot
    { auto released = std::move(first); }
    // The checkout was moved into a block that has just ended, and its destruction frees the slot.
    // The waiting coroutine needs this pause to take it.
    co_await sleep_for(20ms);
    EXPECT_TRUE(second_done);
  }());
  // The second checkout got the connection the first had opened instead of dialling again.
  EXPECT_EQ(openings.load(), 1);
}

TEST_F(MockCluster, BootstrapTriesTheForwardsInOrderAndStopsAtTheFirstThatAnswers) {
  // A forward to a port nobody listens on comes first.
  start({"--brokers", "2", "--topic", "orders:1"}, {{"127.0.0.1", 1}});
  if (IsSkipped()) return;
  run_task(rt, [&]() -> Task<void> {
    auto p = pool();
    auto held = co_await p->connect_bootstrap();
    EXPECT_NE(held.connection(), nullptr);
  }());
  // The opener counts before it dials, so a failed attempt is included.
  EXPECT_EQ(openings.load(), 2);  // the dead one, then the first broker; the second untried
}

TEST_F(MockCluster, ProducersPartitionersAreDetected) {
  start({"--brokers", "1", "--topic", "murmur:12", "--topic", "crc:12", "--topic", "fnv:12"});
  if (IsSkipped()) return;
  struct Case {
    std::string topic, partitioner, name;
  };
  // kcat's partitioner option on the left, the name our detection reports on the right. The random
  // part of murmur2_random concerns records without a key, and there are none here.
  const Case cases[] = {{"murmur", "murmur2_random", "murmur2"}, {"crc", "consistent", "crc32"},
                        {"fnv", "fnv1a", "fnv1a"}};
  for (const auto& c : cases) {
    std::string lines;
    // Thirty different keys over twelve partitions: a wrong hash would have to agree with each
    // sampled placement by chance.
    for (int i = 0; i < 30; ++i) lines += "user-" + std::to_string(i) + ":v\n";
    ASSERT_TRUE(mock->produce("-t " + c.topic + " -K: -X topic.partitioner=" + c.partitioner, lines));
    auto got = run_task(rt, [&]() -> Task<KafkaKeyPartition> {
      auto p = pool();
      auto resolve = resolve_key_partition(*p, tunnel_id, c.topic, "abc");
      co_return co_await std::move(resolve);
    }());
    ASSERT_TRUE(got.partitioner) << c.topic;
    EXPECT_EQ(partitioner_name(*got.partitioner), c.name);
    // Equality means that no sampled record contradicts the partitioner found.
    EXPECT_EQ(got.matched, got.sampled);
    EXPECT_GT(got.sampled, 2u);
  }
}

TEST_F(MockCluster, OneMessageIsReadAtItsOffsetEvenMidBatch) {
  start({"--brokers", "1", "--topic", "orders:2"});
  if (IsSkipped()) return;
  // One kcat call for four records, so that offset 2 can lie inside a batch and the records before
  // it have to be passed over.
  ASSERT_TRUE(mock->produce("-t orders -p 1 -K:", "k0:v0\nk1:v1\nk2:v2\nk3:v3\n"));
  // Folds both outcomes into one string, either value@offset or the error's message, so successes
  // and refusals are checked alike.
  auto outcome = [&](std::int32_t partition, std::int64_t offset) {
    return run_task(rt, [&]() -> Task<std::string> {
      auto p = pool();
      try {
        auto read = read_one_message(*p, "orders", partition, offset);
        auto message = co_await std::move(read);
        co_return message["value"]["text"].get<std::string>() + "@" + std::to_string(message["offset"].get<int>());
      } catch (const KafkaError& e) {
        co_return e.message();
      }
    }());
  };
  EXPECT_EQ(outcome(1, 2), "v2@2");
  EXPECT_EQ(outcome(1, 0), "v0@0");
  // A one-off fetch leaves nothing in the pool's cache of fetch answers.
  EXPECT_EQ(pool()->fetch_cache().bytes(), 0u);
  EXPECT_EQ(outcome(7, 0), "The topic orders has no partition 7.");
  EXPECT_EQ(outcome(1, 99),
            "That offset is no longer in the topic (it was deleted by retention, or does not exist yet).");
}

namespace {

// Pages of a read until it reaches its end; every message as "partition:offset".
std::vector<std::string> page_through(MockCluster& t, Json request, int max_pages, int* pages = nullptr,
                                      Json* last = nullptr) {
  // The request is a copy, so the positions written into it below do not reach the caller.
  std::vector<std::string> seen;
  int n = 0;
  for (; n < max_pages; ++n) {
    auto parsed = parse_kafka_read_request(request);
    auto page = run_task(t.rt, [&]() -> Task<Json> {
      auto p = t.pool();
      auto read = read_messages(*p, parsed);
      co_return co_await std::move(read);
    }());
    for (const auto& m : page["messages"])
      seen.push_back(std::to_string(m["partition"].get<int>()) + ":" + std::to_string(m["offset"].get<int>()));
    // A page reports where each partition goes on as nextOffset, but a request takes it as offset;
    // without this step the next page would start over.
    Json positions = Json::array();
    for (const auto& r : page["positions"]) positions.push_back(Json{{"partition", r["partition"]}, {"offset", r["nextOffset"]}});
    request["positions"] = positions;
    // Kept for each page, so the caller also gets the last one when max_pages ends the loop early.
    if (last) *last = page;
    if (page["reachedEnd"].get<bool>()) {
      // The break skips the loop's own increment, so the final page is counted here.
      ++n;
      break;
    }
  }
  if (pages) *pages = n;
  return seen;
}

Json read_request(const std::string& kind, std::uint64_t limit) {
  return Json{{"topic", "orders"}, {"start", Json{{"kind", kind}}}, {"limit", limit}, {"previewBytes", 0},
              {"isolation", "readUncommitted"}};
}

}  // namespace

TEST_F(MockCluster, AForwardReadGivesEveryRecordOnceOldestFirstAcrossPages) {
  start({"--brokers", "2", "--topic", "orders:4"});
  if (IsSkipped()) return;
  ASSERT_TRUE(produce_keyed(120, "-t orders -K: -z lz4"));
  int pages = 0;
  auto seen = page_through(*this, read_request("earliest", 7), 40, &pages);
  EXPECT_EQ(seen.size(), 120u);
  // The size of the list shows that nothing is missing, the size of the set that nothing came
  // twice; either alone would miss a skip made up for by a repeat.
  std::set<std::string> unique(seen.begin(), seen.end());
  EXPECT_EQ(unique.size(), 120u);  // no record twice, none skipped
  // 120 records at 7 a page fill 17 pages and leave one record, so at least 18 are needed.
  EXPECT_GE(pages, 18);
}

TEST_F(MockCluster, ALookBackReadPagesNewestFirstAndAFilterMatchingNothingReachesTheEnd) {
  start({"--brokers", "1", "--topic", "orders:3"});
  if (IsSkipped()) return;
  ASSERT_TRUE(produce_keyed(90, "-t orders -K:"));
  auto seen = page_through(*this, read_request("latest", 10), 40);
  std::set<std::string> unique(seen.begin(), seen.end());
  EXPECT_EQ(seen.size(), 90u);
  EXPECT_EQ(unique.size(), 90u);

  auto filtered = read_request("latest", 10);
  // No record matches, so progress has to come from the positions alone; pages that stayed in
  // place would run into the cap of 20.
  filtered["filter"] = Json{{"text", "nothing-like-this"}, {"scope", "value"}, {"caseSensitive", false}};
  int pages = 0;
  Json last;
  EXPECT_TRUE(page_through(*this, filtered, 20, &pages, &last).empty());
  EXPECT_TRUE(last["reachedEnd"].get<bool>());  // each empty page moved on
  EXPECT_LT(pages, 20);
}

namespace {

// Every page of a read, each as its messages' "partition:offset".
std::vector<std::vector<std::string>> pages_of(MockCluster& t, Json request, int max_pages) {
  // Asks page_through() for one page at a time, which keeps the page borders that it would
  // otherwise flatten. Its request is a copy, so the positions are carried over again here.
  std::vector<std::vector<std::string>> pages;
  for (int n = 0; n < max_pages; ++n) {
    Json last;
    pages.push_back(page_through(t, request, 1, nullptr, &last));
    if (last["reachedEnd"].get<bool>()) break;
    Json positions = Json::array();
    for (const auto& r : last["positions"]) positions.push_back(Json{{"partition", r["partition"]}, {"offset", r["nextOffset"]}});
    request["positions"] = positions;
  }
  return pages;
}

}  // namespace

// Pages over many partitions of small batches give the same pages with the pool's cache of
// fetch answers (roomy, or small enough to drop batches while reading) as without it, each
// record once, with fewer Fetch requests.
TEST_F(MockCluster, PagedReadsGiveTheSamePagesWithAndWithoutKeptFetchAnswers) {
  start({"--brokers", "3", "--topic", "orders:12"});
  if (IsSkipped()) return;
  // Small batches put many of them on a page and let page borders fall inside batches, where kept
  // answers save a second fetch.
  ASSERT_TRUE(produce_keyed(600, "-t orders -K: -z lz4 -X batch.num.messages=4"));
  struct Case {
    std::string kind;
    std::uint64_t limit;
    std::string isolation;
  };
  const Case cases[] = {{"earliest", 37, "readUncommitted"}, {"latest", 41, "readUncommitted"},
                        {"earliest", 50, "readCommitted"}};
  for (const auto& c : cases) {
    auto request = read_request(c.kind, c.limit);
    request["isolation"] = c.isolation;
    // The run without a cache is the reference. Its request count must be read before the next
    // fresh_pools(), which replaces the pool and its figures.
    fresh_pools(0);
    auto plain = pages_of(*this, request, 200);
    auto plain_requests = pool()->fetch_cache().stats().requests;
    std::set<std::string> unique;
    std::size_t total = 0;
    for (const auto& page : plain) {
      total += page.size();
      unique.insert(page.begin(), page.end());
    }
    EXPECT_EQ(total, 600u) << c.kind;
    EXPECT_EQ(unique.size(), 600u) << c.kind;
    // The second size is 24 * 1024 = 24576 bytes, small enough to force batches out during the
    // read.
    for (std::size_t bytes : {kDefaultFetchCacheBytes, std::size_t{24} << 10}) {
      fresh_pools(bytes);
      EXPECT_EQ(pages_of(*this, request, 200), plain) << c.kind << " " << bytes;
      auto stats = pool()->fetch_cache().stats();
      EXPECT_GT(stats.hits, 0u) << c.kind << " " << bytes;
      if (bytes == kDefaultFetchCacheBytes) {
        // Less than a third of the requests is expected of the roomy cache; the small one may have
        // to fetch dropped batches again, so it is held to some hits and equal pages.
        EXPECT_LT(stats.requests * 3, plain_requests) << c.kind;
      }
    }
  }
}

namespace {

// Collects tail events that arrive from the runtime while the test thread waits. The predicate
// runs with the mutex held, so it must not call add().
struct TailEvents {
  std::mutex mu;
  std::condition_variable changed;
  std::vector<Json> events;
  void add(const Json& e) {
    std::lock_guard lock(mu);
    events.push_back(e);
    changed.notify_all();
  }
  // Waits (bounded) until the predicate holds over the events.
  bool wait_for(const std::function<bool(const std::vector<Json>&)>& done) {
    std::unique_lock lock(mu);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return done(events); });
  }
};

std::size_t messages_in(const std::vector<Json>& events) {
  std::size_t n = 0;
  for (const auto& e : events) n += e["messages"].size();
  return n;
}

}  // namespace

TEST_F(MockCluster, ATailSendsNewRecordsAndAFinalEventWhenStopped) {
  start({"--brokers", "1", "--topic", "orders:2"});
  if (IsSkipped()) return;
  // Written before the tail starts, so it must not be among the three messages counted below.
  ASSERT_TRUE(mock->produce("-t orders", "before\n"));
  TailEvents events;
  auto start_tail = [&]() {
    return run_task(rt, [&]() -> Task<std::string> {
      KafkaTailRequest request;
      request.topic = "orders";
      // The callback refers to the local event list, so the tails have to be finished before the
      // test returns; the wait for the final events sees to that.
      auto start = start_kafka_tail(pool(), request, [&](const Json& e) { events.add(e); },
                                    [&](std::string name, Task<void> task) { rt.spawn(std::move(name), std::move(task)); });
      co_return co_await std::move(start);
    }());
  };
  auto id = start_tail();
  ASSERT_TRUE(mock->produce("-t orders -K:", "a:1\nb:2\nc:3\n"));
  EXPECT_TRUE(events.wait_for([](const auto& e) { return messages_in(e) == 3; }));
  for (const auto& e : events.events) EXPECT_EQ(e["tailId"], id);

  // Eight more starts at once for the seven places left: the places are taken at the check,
  // so exactly one of the overlapping starts is refused.
  std::vector<std::string> more;
  std::vector<std::string> refusals;
  std::mutex mu;
  std::vector<std::thread> starts;
  for (int i = 0; i < 8; ++i) {
    starts.emplace_back([&] {
      try {
        // Started before the lock is taken; holding it here would run the starts one after another
        // and hide a race for the last place.
        auto other = start_tail();
        std::lock_guard lock(mu);
        more.push_back(other);
      } catch (const KafkaError& e) {
        std::lock_guard lock(mu);
        refusals.push_back(e.message());
      }
    });
  }
  for (auto& t : starts) t.join();
  // With the first tail that makes eight open, and the ninth start is the one refused.
  EXPECT_EQ(more.size(), 7u);
  EXPECT_EQ(refusals, std::vector<std::string>{"Too many live tails are open. Stop one first."});
  for (const auto& other : more) stop_kafka_tail(other);
  stop_kafka_tail(id);
  // Stopping is not awaited by the calls above, so the eight final events, seven plus the first
  // tail's, are what shows that the tails have ended.
  EXPECT_TRUE(events.wait_for([&](const auto& e) {
    return std::count_if(e.begin(), e.end(), [](const Json& x) { return x["ended"].get<bool>(); }) == 8;
  }));
  EXPECT_EQ(open_kafka_tails(), 0u);
}

}  // namespace kafka_mock_itest
