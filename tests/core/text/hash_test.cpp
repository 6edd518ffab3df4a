#include "core/text/hash.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/text/hex.hpp"

namespace calderix {
namespace {

TEST(Hash, Sha256Hex) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// Known digests across block boundaries: empty, one block less the padding room, two blocks,
// many blocks. The context is reused between rows, so a row left over from the last would show.
TEST(Hash, Sha256IntoKnownDigests) {
  const struct {
    std::string input;
    const char* hex;
  } rows[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const auto& row : rows) {
    char out[kSha256Size];
    sha256_into(row.input, out);
    EXPECT_EQ(hex_lower(std::string_view(out, sizeof out)), row.hex) << row.input.size() << " bytes";
    EXPECT_EQ(sha256_raw(row.input), std::string(out, sizeof out));
  }
}

// Each thread keeps its own context: digests taken on another thread match.
TEST(Hash, Sha256OnAnotherThread) {
  std::string there;
  std::thread t([&] { there = sha256_hex("abc"); });
  t.join();
  EXPECT_EQ(there, sha256_hex("abc"));
}

}  // namespace
}  // namespace calderix
