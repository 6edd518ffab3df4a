/*
 * Checks assignment decoding and lag totals against hand-built input: big-endian integers and
 * length-prefixed names are joined into the exact bytes each case needs.
 */
#include <gtest/gtest.h>

#include "kafka/consumer_groups.hpp"

namespace consumer_groups_test {

using namespace calderix::kafka;

namespace {

// Writes the low n bytes of v, highest first; negatives come out as two's complement, so be(-3, 4)
// is FF FF FF FD.
std::string be(std::int64_t v, int n) {
  std::string s;
  for (int i = n - 1; i >= 0; --i) s += static_cast<char>((static_cast<std::uint64_t>(v) >> (8 * i)) & 0xff);
  return s;
}

std::string topic(const std::string& name, std::vector<std::int32_t> partitions) {
  std::string s = be(static_cast<std::int64_t>(name.size()), 2) + name + be(static_cast<std::int64_t>(partitions.size()), 4);
  for (auto p : partitions) s += be(p, 4);
  return s;
}

}  // namespace

TEST(ConsumerGroups, AssignmentsDecodeSortedAndShortBytesGiveNothing) {
  // 6 header bytes, 20 for orders, 15 for audit, 9 trailing: cutting 16 of the 50 ends one byte
  // into audit's partition count, and the complete orders topic is dropped too.
  const std::string two = be(1, 2) + be(2, 4) + topic("orders", {3, 1}) + topic("audit", {0}) + "user data";
  struct Case {
    std::string name, bytes;
    std::vector<KafkaMemberAssignment> want;
  };
  const Case cases[] = {
      {"two topics", two, {{"audit", {0}}, {"orders", {1, 3}}}},
      {"fewer than 6 bytes", be(0, 2) + be(1, 2), {}},
      {"no topics", be(0, 2) + be(-3, 4), {}},
      {"cut inside the second topic", two.substr(0, two.size() - 16), {}},
      {"invalid name bytes", be(0, 2) + be(1, 4) + topic("a\xff", {}), {{"a\xEF\xBF\xBD", {}}}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_consumer_assignment(c.bytes), c.want) << c.name;
}

TEST(ConsumerGroups, LagAddsWhatIsBehindTheLatestOffsets) {
  OffsetsByPartition latest{{{"a", 0}, 100}, {{"a", 1}, 5}};
  // Only a/0 counts, 100 - 40 = 60: a/1 is past its latest offset and adds 0, not -4; a/2 and b/0
  // have no latest offset.
  std::vector<KafkaCommittedOffset> committed{{"a", 0, 40, {}}, {"a", 1, 9, {}}, {"a", 2, 1, {}}, {"b", 0, -1, {}}};
  EXPECT_EQ(group_total_lag(committed, latest), 60);
  EXPECT_EQ(group_total_lag({}, latest), 0);
}

}  // namespace consumer_groups_test
