// The pool's cache of decoded fetch answers on its own: what a kept batch answers, what drops
// it, how memory is bounded, and the aborted transactions a read-committed answer carries.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "kafka/fetch_cache.hpp"

namespace fetch_cache_test {

using namespace calderix::kafka;

namespace {

// A batch of `count` records from `base` (values of 100 bytes), `wire` bytes in the answer.
DecodedBatch batch(std::int64_t base, int count, std::size_t wire = 100) {
  DecodedBatch b;
  b.base_offset = base;
  b.last_offset = base + count - 1;
  b.wire_bytes = wire;
  for (int i = 0; i < count; ++i) {
    KafkaRecord r;
    r.offset = base + i;
    r.value = std::string(100, 'v');
    b.records.push_back(std::move(r));
  }
  return b;
}

PartitionFetch watermarks(std::int64_t high, std::int64_t log_start = 0) {
  PartitionFetch f;
  f.high_watermark = f.last_stable_offset = high;
  f.log_start_offset = log_start;
  return f;
}

std::vector<std::int64_t> offsets(const std::optional<PartitionFetch>& f) {
  std::vector<std::int64_t> out;
  if (f)
    for (const auto& r : f->records) out.push_back(r.offset);
  return out;
}

}  // namespace

TEST(FetchCache, KeptBatchesAnswerFetchesInsideThemUpToThePartitionBytes) {
  FetchCache cache;
  // 0-2, 3-5 and 6-8 without gaps, then 12-14 after offsets that were never kept.
  cache.keep("t", 0, 0, 0, {batch(0, 3), batch(3, 3)}, watermarks(15));
  cache.keep("t", 0, 0, 6, {batch(6, 3)}, watermarks(15));
  cache.keep("t", 0, 0, 12, {batch(12, 3)}, watermarks(15));
  struct Case {
    std::string topic;
    std::int8_t isolation;
    std::int64_t offset;
    std::int32_t max_bytes;
    std::vector<std::int64_t> records;  // empty: not answered
    std::uint64_t records_bytes;
  };
  const Case cases[] = {
      {"t", 0, 4, 1000, {4, 5, 6, 7, 8}, 200},  // on to the gap
      {"t", 0, 0, 1000, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 300},
      {"t", 0, 4, 150, {4, 5}, 100},  // the next batch would pass the partition's bytes
      {"t", 0, 4, 0, {4, 5}, 100},    // at least one batch
      {"t", 0, 9, 1000, {}, 0},       // the gap
      {"t", 0, 13, 1000, {13, 14}, 100},
      {"t", 0, 15, 1000, {}, 0},
      {"t", 1, 4, 1000, {}, 0},  // another isolation level
      {"u", 0, 4, 1000, {}, 0},  // another topic
  };
  for (const auto& c : cases) {
    auto answer = cache.answer(c.topic, 0, c.isolation, c.offset, c.max_bytes);
    EXPECT_EQ(offsets(answer), c.records) << c.topic << " " << int(c.isolation) << " at " << c.offset;
    EXPECT_EQ(answer.has_value(), !c.records.empty());
    if (answer) {
      EXPECT_EQ(answer->records_bytes, c.records_bytes) << "at " << c.offset;
      EXPECT_EQ(answer->high_watermark, 15);
    }
  }
  auto stats = cache.stats();
  EXPECT_EQ(stats.hits, 5u);
  EXPECT_EQ(stats.misses, 4u);

  // A compacted batch covering 0-5 that holds only 0 and 1: a fetch at 3 goes on to the next
  // batch whatever the bytes asked for, as it would have nothing otherwise.
  auto compacted = batch(0, 2);
  compacted.last_offset = 5;
  cache.keep("t", 1, 0, 0, {compacted, batch(6, 2)}, watermarks(8));
  auto answer = cache.answer("t", 1, 0, 3, 10);
  EXPECT_EQ(offsets(answer), (std::vector<std::int64_t>{6, 7}));
  EXPECT_EQ(answer->records_bytes, 200u);
}

TEST(FetchCache, ChangedLayoutsMovedLogsAndPassedRecordsAreDropped) {
  FetchCache cache;
  auto fill = [&] {
    cache.check_layout("t", {{0, 1}, {1, 2}});
    cache.keep("t", 0, 0, 0, {batch(0, 3), batch(3, 3)}, watermarks(6));
    cache.keep("t", 1, 0, 0, {batch(0, 3)}, watermarks(3));
  };
  fill();
  cache.check_layout("t", {{0, 1}, {1, 2}});  // the same: kept
  EXPECT_TRUE(cache.answer("t", 0, 0, 1, 1000));
  cache.check_layout("t", {{0, 1}, {1, 3}});  // a leader moved
  EXPECT_FALSE(cache.answer("t", 0, 0, 1, 1000));
  EXPECT_FALSE(cache.answer("t", 1, 0, 1, 1000));
  EXPECT_EQ(cache.bytes(), 0u);

  fill();
  cache.check_layout("t", {{0, 1}, {1, 2}, {2, 1}});  // a partition added
  EXPECT_FALSE(cache.answer("t", 1, 0, 1, 1000));

  fill();
  // A high watermark at or below kept offsets: the log was cut or made anew.
  cache.keep("t", 0, 0, 9, {}, watermarks(4));
  EXPECT_FALSE(cache.answer("t", 0, 0, 1, 1000));
  EXPECT_FALSE(cache.answer("t", 0, 0, 4, 1000));

  cache.keep("t", 0, 0, 0, {batch(0, 3), batch(3, 3)}, watermarks(6));
  cache.keep("t", 0, 0, 6, {}, watermarks(6, 3));  // retention moved the log start past 0-2
  EXPECT_FALSE(cache.answer("t", 0, 0, 1, 1000));
  EXPECT_EQ(offsets(cache.answer("t", 0, 0, 3, 1000)), (std::vector<std::int64_t>{3, 4, 5}));

  cache.passed("t", 0, 0, 4);
  EXPECT_FALSE(cache.answer("t", 0, 0, 3, 1000));
  EXPECT_EQ(offsets(cache.answer("t", 0, 0, 4, 1000)), (std::vector<std::int64_t>{4, 5}));
  cache.passed("t", 0, 0, 6);
  EXPECT_FALSE(cache.answer("t", 0, 0, 5, 1000));

  PartitionFetch out_of_range = watermarks(6);
  out_of_range.offset_out_of_range = true;
  cache.keep("t", 1, 0, 0, {batch(0, 3)}, watermarks(3));
  cache.keep("t", 1, 0, 7, {}, out_of_range);
  EXPECT_FALSE(cache.answer("t", 1, 0, 0, 1000));
}

TEST(FetchCache, MemoryIsBoundedLeastRecentlyUsedFirst) {
  FetchCache none(0);
  none.keep("t", 0, 0, 0, {batch(0, 3)}, watermarks(3));
  EXPECT_FALSE(none.answer("t", 0, 0, 0, 1000));
  EXPECT_EQ(none.bytes(), 0u);
  EXPECT_FALSE(none.ahead_offset("t", 0, 0, 0, 10, 100));

  FetchCache probe;
  probe.keep("t", 0, 0, 0, {batch(0, 3)}, watermarks(3));
  const std::size_t one = probe.bytes();
  ASSERT_GT(one, 300u);

  // Room for four batches of 3 records.
  FetchCache small(4 * one + one / 2);
  for (int p = 0; p < 3; ++p) small.keep("t", p, 0, 0, {batch(0, 3)}, watermarks(3));
  ASSERT_TRUE(small.answer("t", 0, 0, 0, 1000));  // partition 0 used last
  small.keep("t", 3, 0, 0, {batch(0, 3)}, watermarks(3));
  small.keep("t", 4, 0, 0, {batch(0, 3)}, watermarks(3));
  EXPECT_LE(small.bytes(), 4 * one + one / 2);
  EXPECT_FALSE(small.answer("t", 1, 0, 0, 1000));  // the least recently used went first
  for (int p : {0, 2, 3, 4}) EXPECT_TRUE(small.answer("t", p, 0, 0, 1000)) << p;

  // A batch larger than a quarter of the room is not kept at all.
  small.keep("t", 9, 0, 0, {batch(0, 20)}, watermarks(20));
  EXPECT_FALSE(small.answer("t", 9, 0, 0, 1000));
}

TEST(FetchCache, ReadCommittedAnswersCarryTheAbortedTransactionsThatReachTheirOffset) {
  FetchCache cache;
  // Producer 7's records 0 and 1 in an aborted transaction, its marker at 2, a plain record at 3.
  auto aborted = batch(0, 2);
  for (auto& r : aborted.records) {
    r.producer_id = 7;
    r.transactional = true;
  }
  auto marker = batch(2, 1);
  marker.records[0].control = true;
  marker.records[0].producer_id = 7;
  marker.records[0].key = std::string(4, '\0');
  PartitionFetch answer = watermarks(4);
  answer.aborted_transactions = {{0, 7}};
  cache.keep("t", 0, 1, 0, {aborted, marker, batch(3, 1)}, answer);
  struct Case {
    std::int64_t offset;
    std::vector<std::pair<std::int64_t, std::int64_t>> aborted;
  };
  const Case cases[] = {{0, {{0, 7}}}, {1, {{0, 7}}}, {2, {{0, 7}}}, {3, {}}};
  for (const auto& c : cases) {
    auto kept = cache.answer("t", 0, 1, c.offset, 1000);
    ASSERT_TRUE(kept) << c.offset;
    EXPECT_EQ(kept->aborted_transactions, c.aborted) << "at " << c.offset;
  }
  // Fetched from offset 1: the transactions announced are those reaching 1, so offset 0 of the
  // batch is not answered for read-committed reads.
  cache.keep("t", 1, 1, 1, {aborted}, answer);
  EXPECT_FALSE(cache.answer("t", 1, 1, 0, 1000));
  EXPECT_EQ(offsets(cache.answer("t", 1, 1, 1, 1000)), (std::vector<std::int64_t>{1}));
  cache.keep("t", 1, 0, 1, {aborted}, watermarks(4));
  EXPECT_EQ(offsets(cache.answer("t", 1, 0, 0, 1000)), (std::vector<std::int64_t>{0, 1}));
}

TEST(FetchCache, FetchingAheadStartsAfterTheKeptBatchesThatFollowOn) {
  FetchCache cache;
  cache.keep("t", 0, 0, 0, {batch(0, 3), batch(3, 3)}, watermarks(100));
  struct Case {
    std::int64_t offset, end;
    std::size_t want;
    std::optional<std::int64_t> ahead;
  };
  const Case cases[] = {
      {0, 100, 150, 6},             // one kept batch beyond the first: too little
      {0, 100, 100, std::nullopt},  // enough kept
      {4, 100, 50, 6},              // nothing kept beyond the batch holding 4
      {0, 6, 150, std::nullopt},    // the read ends where the kept batches do
      {20, 100, 150, 20},           // nothing kept there
      {20, 20, 150, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cache.ahead_offset("t", 0, 0, c.offset, c.end, c.want), c.ahead) << c.offset << " " << c.want;
}

// A kept batch that ends at the last offset there is: nothing follows it, neither in an answer
// nor as a place to fetch ahead from.
TEST(FetchCache, ABatchEndingAtTheLargestOffsetHasNothingAfterIt) {
  FetchCache cache;
  auto last = batch(0, 3);
  last.last_offset = INT64_MAX;
  cache.keep("t", 0, 0, 0, {last, batch(1, 2)}, watermarks(INT64_MAX));
  EXPECT_EQ(offsets(cache.answer("t", 0, 0, 0, 1'000'000)), (std::vector<std::int64_t>{0, 1, 2}));
  EXPECT_EQ(cache.ahead_offset("t", 0, 0, 0, INT64_MAX, 1'000'000), std::nullopt);
}

}  // namespace fetch_cache_test
