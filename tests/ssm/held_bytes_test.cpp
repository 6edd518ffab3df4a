// What waits for a local reader: in memory up to the stream's bound and the session's, the rest
// in an unlinked 0600 file in the folder given, every byte back in order whatever the pushes and
// partial pops, the file's space given back once read, and the file gone with the store.
#include "ssm/held_bytes.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "ssm/ssm_test_support.hpp"
#include "support/temp_home.hpp"

namespace calderix::ssm {
namespace {

using test::open_files_in;

// Takes up to n bytes as a writer whose socket takes `step` bytes at a time would.
std::string drain(HeldBytes& held, std::size_t n, std::size_t step) {
  std::string out;
  while (out.size() < n && !held.empty()) {
    std::size_t took = 0;
    for (const std::string_view piece : held.front(step)) {
      const std::size_t k = std::min(piece.size(), step - took);
      out.append(piece.substr(0, k));
      took += k;
      if (took == step) break;
    }
    if (took == 0) break;
    held.pop(took);
  }
  return out;
}

TEST(HeldBytes, KeepsEveryByteInOrderInMemoryThenOnDisk) {
  struct Case {
    const char* name;
    std::size_t memory_bound;
    std::uint64_t session_bound;
    std::size_t piece, pieces, step;
    bool spills;
  };
  const Case cases[] = {
      {"within memory", 1 << 20, 1 << 20, 1000, 100, 4096, false},
      {"past its own bound", 10000, 1 << 20, 1000, 500, 777, true},
      {"past the session's bound", 1 << 20, 5000, 1000, 500, 300 * 1024, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calderix::testing::TempDir folder("calderix-held-");
    auto session = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::string want, got;
    {
      HeldBytes held(c.memory_bound, session, c.session_bound, folder.path());
      for (std::size_t i = 0; i < c.pieces; ++i) {
        const std::string piece(c.piece, static_cast<char>('a' + i % 26));
        want += piece;
        ASSERT_TRUE(held.push(piece));
        // Part of it read meanwhile, part left: the order holds across memory and the file.
        if (i % 7 == 0) got += drain(held, c.piece / 2, c.step);
      }
      EXPECT_EQ(held.size(), want.size() - got.size());
      EXPECT_LE(held.in_memory(), std::min<std::uint64_t>(c.memory_bound, c.session_bound) + 64 * 1024);
      EXPECT_EQ(session->load(), held.in_memory());
      EXPECT_EQ(held.on_disk() > 0, c.spills);
      EXPECT_EQ(open_files_in(folder.path()), c.spills ? 1u : 0u);
      if (c.spills) {
        struct stat st{};
        ASSERT_EQ(::fstat(held.file(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_nlink, 0u);  // no name in the folder
        EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
      }
      got += drain(held, want.size(), c.step);
      EXPECT_TRUE(held.empty());
      if (c.spills) {
        struct stat st{};
        ASSERT_EQ(::fstat(held.file(), &st), 0);
        EXPECT_EQ(st.st_size, 0);  // read to its end: its space is given back
      }
    }
    EXPECT_TRUE(got == want) << got.size() << " of " << want.size();
    EXPECT_EQ(session->load(), 0u);
    EXPECT_EQ(open_files_in(folder.path()), 0u);
  }
}

TEST(HeldBytes, WithoutAFolderOnlyWhatFitsInMemoryIsKept) {
  auto session = std::make_shared<std::atomic<std::uint64_t>>(0);
  HeldBytes held(2000, session, 1 << 20, std::filesystem::path("/nonexistent/calderix-held"));
  EXPECT_TRUE(held.push(std::string(1500, 'x')));
  EXPECT_FALSE(held.push(std::string(1000, 'y')));
  EXPECT_EQ(held.size(), 1500u);
}

}  // namespace
}  // namespace calderix::ssm
