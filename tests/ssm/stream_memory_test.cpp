// When the memory a burst of connections freed is handed back: a quarter of the burst's peak
// and the last close trim, quiet use never does.
#include "ssm/stream_memory.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace calderix::ssm {
namespace {

TEST(BurstTrim, TrimsAfterABurstOnly) {
  struct Case {
    const char* name;
    std::vector<int> steps;  // +n: n connections open, -n: n close
    std::vector<int> open_at_trims;
  };
  const Case cases[] = {
      {"a thousand come and go", {+1000, -1000}, {250, 62, 15, 3, 0}},
      {"a burst of exactly the bound", {+8, -8}, {2, 0}},
      {"quiet use", {+7, -7, +3, -2, +6, -7}, {}},
      {"a long-lived connection keeps the count up", {+1, +100, -100}, {25, 6}},
      {"two bursts", {+40, -40, +16, -16}, {10, 2, 0, 4, 0}},
      {"a burst that stays above a quarter of its peak", {+100, -70, +50, -50}, {}},
  };
  for (const Case& c : cases) {
    int open = 0;
    std::vector<int> seen;
    BurstTrim trim(8, [&] { seen.push_back(open); });
    for (const int step : c.steps) {
      for (int i = 0; i < std::abs(step); ++i) {
        if (step > 0) {
          ++open;
          trim.opened();
        } else {
          --open;
          trim.closed();
        }
      }
    }
    EXPECT_EQ(seen, c.open_at_trims) << c.name;
    EXPECT_EQ(trim.trims(), c.open_at_trims.size()) << c.name;
  }
}

}  // namespace
}  // namespace calderix::ssm
