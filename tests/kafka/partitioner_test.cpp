/*
 * Checks how a key is placed on a partition, how the hash is worked back from sampled placements,
 * and how long such a result stays cached. Most samples for detection are made with the placement
 * function itself, so the two are held to the same hashes. The cache functions read time from the
 * clock passed in, so the last test moves time by hand instead of waiting.
 */
#include <gtest/gtest.h>

#include "kafka/partitioner.hpp"

namespace partitioner_test {

using namespace calderix;
using namespace calderix::kafka;

TEST(Partitioner, HashesPlaceKeysAsTheProducersDo) {
  struct Case {
    std::string key;
    std::int32_t murmur2, crc32, fnv1a;
  };
  const Case cases[] = {{"abc", 3, 6, 11}, {"hello", 9, 10, 3}, {"", 9, 0, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(partition_for_key(KafkaPartitioner::murmur2, c.key, 12), c.murmur2) << c.key;
    EXPECT_EQ(partition_for_key(KafkaPartitioner::crc32, c.key, 12), c.crc32) << c.key;
    EXPECT_EQ(partition_for_key(KafkaPartitioner::fnv1a, c.key, 12), c.fnv1a) << c.key;
  }
}

TEST(Partitioner, DetectionNamesTheOneHashThatFitsEverySample) {
  auto placed = [](KafkaPartitioner p, std::vector<std::string> keys, std::int32_t n) {
    std::vector<KeySample> samples;
    for (auto& k : keys) samples.push_back({partition_for_key(p, k, n), k});
    return samples;
  };
  auto d = detect_partitioner(placed(KafkaPartitioner::murmur2, {"k1", "k2", "k3", "k4", "k5", "k6"}, 12), 12);
  EXPECT_EQ(d.partitioner, KafkaPartitioner::murmur2);
  EXPECT_EQ(d.matched, 6u);
  EXPECT_EQ(d.sampled, 6u);

  EXPECT_EQ(detect_partitioner({}, 12).reason, KafkaPartitionerReason::empty);
  // Three samples hold only two different keys. The repeat counts in `sampled` but is not enough
  // evidence, and `matched` stays 0.
  auto few = detect_partitioner({{0, "a"}, {1, "b"}, {0, "a"}}, 12);
  EXPECT_EQ(few.reason, KafkaPartitionerReason::tooFewKeys);
  EXPECT_EQ(few.sampled, 3u);
  EXPECT_EQ(few.matched, 0u);

  // Partition 0 of 1 fits every hash.
  auto all = detect_partitioner({{0, "a"}, {0, "b"}, {0, "c"}}, 1);
  EXPECT_EQ(all.reason, KafkaPartitionerReason::ambiguous);
  EXPECT_EQ(all.matched, 3u);

  auto samples = placed(KafkaPartitioner::fnv1a, {"a", "b", "c", "d", "e", "f", "g", "h", "i"}, 7);
  // One sample moves to the next partition, the modulo keeping it within 0 to 6. No hash then fits
  // all nine samples, and `matched` still reports the 8 that fit.
  samples[0].partition = (samples[0].partition + 1) % 7;
  auto none = detect_partitioner(samples, 7);
  EXPECT_EQ(none.reason, KafkaPartitionerReason::noMatch);
  EXPECT_FALSE(none.partitioner);
  EXPECT_EQ(none.matched, 8u);
}

TEST(Partitioner, CacheEntriesLastTenMinutesAndGiveWayToANewPartitionCount) {
  ManualClock clock;
  PartitionerDetection d{9, 9, std::nullopt, KafkaPartitioner::crc32};
  store_partitioner("t-cache", "orders", 12, d, clock);
  // At 599,999 ms the entry is still returned; one more millisecond makes 600,000 and it is gone.
  clock.advance(std::chrono::milliseconds(599'999));
  EXPECT_EQ(cached_partitioner("t-cache", "orders", 12, clock), d);
  EXPECT_FALSE(cached_partitioner("t-cache", "orders", 13, clock));
  EXPECT_FALSE(cached_partitioner("other", "orders", 12, clock));
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(cached_partitioner("t-cache", "orders", 12, clock));
  store_partitioner("t-cache", "orders", 12, d, clock);
  // Storing a result for 16 partitions displaces the one for 12, so the topic does not keep both.
  store_partitioner("t-cache", "orders", 16, d, clock);
  EXPECT_FALSE(cached_partitioner("t-cache", "orders", 12, clock));
  EXPECT_TRUE(cached_partitioner("t-cache", "orders", 16, clock));
}

}  // namespace partitioner_test
