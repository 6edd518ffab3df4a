#include "core/json/json_allocator.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <string>
#include <thread>
#include <vector>

#include "core/json/json.hpp"

namespace calderix {
namespace {

using json_blocks::kCaching;

// A page like the cache browser's: records of two small objects each.
Json page_of(int records) {
  Json page = Json::array();
  for (int i = 0; i < records; ++i) {
    page.push_back({{"field", {{"encoding", "utf8"}, {"text", "field:" + std::to_string(i)}, {"size", 9}}},
                    {"value", {{"encoding", "utf8"}, {"text", std::string(64, 'v')}, {"size", 64}}}});
  }
  return page;
}

TEST(JsonAllocator, AFreedBlockIsHandedOutAgainBySize) {
  if (!kCaching) GTEST_SKIP() << "the address checker build gives every block to the heap";
  for (std::size_t bytes : {1, 16, 24, 100, 256}) {
    void* first = json_blocks::allocate(bytes);
    const std::size_t cached = json_blocks::cached_bytes();
    json_blocks::deallocate(first, bytes);
    EXPECT_GT(json_blocks::cached_bytes(), cached) << bytes;
    // Another request of the same size class gets the same block back.
    void* again = json_blocks::allocate(bytes % 16 == 0 ? bytes - 1 : bytes);
    EXPECT_EQ(again, first) << bytes;
    EXPECT_EQ(json_blocks::cached_bytes(), cached) << bytes;
    json_blocks::deallocate(again, bytes);
  }
  // Larger blocks are the heap's.
  const std::size_t cached = json_blocks::cached_bytes();
  json_blocks::deallocate(json_blocks::allocate(257), 257);
  EXPECT_EQ(json_blocks::cached_bytes(), cached);
}

TEST(JsonAllocator, AThreadKeepsAtMostOneMebibyteOfFreeBlocks) {
  { Json big = page_of(20000); }  // about 6 MiB of small blocks
  EXPECT_LE(json_blocks::cached_bytes(), std::size_t{1} << 20);
  if (kCaching) {
    EXPECT_GT(json_blocks::cached_bytes(), std::size_t{1} << 19);
  }
}

TEST(JsonAllocator, AThreadsFreeBlocksGoBackToTheHeapWhenItEnds) {
  const auto before = static_cast<long long>(mallinfo2().uordblks);
  std::size_t held = 0;
  std::thread([&] {
    { Json big = page_of(20000); }
    held = json_blocks::cached_bytes();
  }).join();
  const auto after = static_cast<long long>(mallinfo2().uordblks);
  if (kCaching) {
    EXPECT_GT(held, std::size_t{1} << 19);
  }
  EXPECT_LT(after - before, 64 * 1024) << "in use before " << before << ", after " << after;
}

TEST(JsonAllocator, DocumentsMoveBetweenThreadsAndAreFreedWhereTheyEnd) {
  // Built on one thread, read and freed on another, whose cache then serves a third document;
  // each thread's blocks go back to the heap when it ends.
  Json built;
  std::thread([&] { built = page_of(500); }).join();
  std::size_t after_free = 0;
  std::string dumped;
  std::thread([&] {
    Json held = std::move(built);
    dumped = held.dump();
    held = nullptr;
    after_free = json_blocks::cached_bytes();
    Json again = page_of(500);
    EXPECT_EQ(again.dump(), dumped);
  }).join();
  if (kCaching) {
    EXPECT_GT(after_free, 0u);
  }
  EXPECT_EQ(Json::parse(dumped), page_of(500));
}

}  // namespace
}  // namespace calderix
