/*
 * Checks the two pieces of bookkeeping behind a live tail: the bounded message buffer and the
 * count of messages still to be read.
 */
#include <gtest/gtest.h>

#include "core/json/json.hpp"
#include "kafka/live_tail.hpp"

namespace tail_test {

using namespace calderix;
using namespace calderix::kafka;

// Of the values 0 to 599 the newest 500 stay, so 0 to 99 are dropped and 100 is at the front.
TEST(LiveTail, AFullBufferDropsTheOldestAndCountsThem) {
  TailBuffer buffer;
  for (int i = 0; i < 600; ++i) push_tail_message(buffer, Json(i));
  EXPECT_EQ(buffer.messages.size(), 500u);
  EXPECT_EQ(buffer.dropped, 100u);
  EXPECT_EQ(buffer.messages.front(), 100);
}

// Partition 0 is 15 - 10 = 5 behind. Partition 1 is already past its end and must not subtract 10,
// and partition 2 has no next offset, so both add nothing.
TEST(LiveTail, LagCountsWhatIsBehindTheEnds) {
  std::unordered_map<std::int32_t, std::int64_t> next{{0, 10}, {1, 50}};
  EXPECT_EQ(tail_lag({{0, 15}, {1, 40}, {2, 99}}, next), 5);
  EXPECT_EQ(tail_lag({}, next), 0);
}

}  // namespace tail_test
