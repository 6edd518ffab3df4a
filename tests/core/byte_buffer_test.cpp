#include "core/byte_buffer.hpp"

#include <gtest/gtest.h>

#include <string>

namespace calderix {
namespace {

// A reader that takes bytes off the front while a writer adds at the back keeps every byte in
// order, whether room comes from moving the rest to the front or from a larger block.
TEST(ByteBuffer, KeepsBytesInOrderAcrossGrowthAndConsumption) {
  struct Step {
    std::size_t add;      // bytes appended
    std::size_t take;     // then taken off the front
  };
  const Step steps[] = {{10, 0}, {5000, 3}, {0, 4000}, {3000, 0}, {100000, 100000}, {1, 0}, {4096, 2}, {0, 5000}};
  ByteBuffer buffer;
  std::string expected;
  char next = 0;
  for (const Step& step : steps) {
    std::string piece;
    for (std::size_t i = 0; i < step.add; ++i) piece.push_back(next++);
    buffer.append(piece);
    expected += piece;
    const std::size_t take = std::min(step.take, expected.size());
    buffer.consume(step.take);
    expected.erase(0, take);
    ASSERT_EQ(buffer.view(), expected) << step.add << "+" << step.take;
  }
  // A write that filled less than it asked for gives the rest back.
  char* room = buffer.grow(8);
  room[0] = 'x';
  buffer.shrink(7);
  expected += 'x';
  EXPECT_EQ(buffer.view(), expected);
  ByteBuffer other;
  other.swap(buffer);
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(other.view(), expected);
  other.clear();
  EXPECT_EQ(other.size(), 0u);
}

}  // namespace
}  // namespace calderix
