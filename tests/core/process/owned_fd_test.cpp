#include "core/process/owned_fd.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace calderix {
namespace {

bool close_on_exec(int fd) { return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

// What the read end gives now, without waiting: the bytes written, "<eof>" once every write end
// is closed, "<open>" while one is open with nothing written.
std::string read_some(int fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  char buf[16];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
  return n == 0 ? "<eof>" : "<open>";
}

TEST(OwnedFd, APipeCarriesBytesAndBothEndsCloseOnExec) {
  OwnedFd r, w;
  ASSERT_TRUE(make_pipe(r, w));
  ASSERT_GE(r.fd, 0);
  ASSERT_GE(w.fd, 0);
  EXPECT_TRUE(close_on_exec(r.fd));
  EXPECT_TRUE(close_on_exec(w.fd));
  ASSERT_EQ(::write(w.fd, "abc", 3), 3);
  EXPECT_EQ(read_some(r.fd), "abc");
}

// The write end's holder going, being reset, or a new pipe made into it closes the old write end:
// the reader sees the end of the file. A released end stays open with its new owner.
TEST(OwnedFd, AHolderClosesWhatItHoldsUnlessReleased) {
  const struct {
    const char* how;
    void (*drop)(OwnedFd& w);
  } cases[] = {
      {"holder gone", [](OwnedFd& w) { OwnedFd moved(w.release()); }},
      {"reset", [](OwnedFd& w) { w.reset(); }},
      {"new pipe", [](OwnedFd& w) {
         OwnedFd other_read;
         ASSERT_TRUE(make_pipe(other_read, w));
       }},
  };
  for (const auto& c : cases) {
    OwnedFd r, w;
    ASSERT_TRUE(make_pipe(r, w)) << c.how;
    EXPECT_EQ(read_some(r.fd), "<open>") << c.how;
    c.drop(w);
    EXPECT_EQ(read_some(r.fd), "<eof>") << c.how;
  }

  OwnedFd r, w;
  ASSERT_TRUE(make_pipe(r, w));
  int raw = -1;
  {
    OwnedFd holder(w.release());
    EXPECT_EQ(w.fd, -1);
    raw = holder.release();
    EXPECT_EQ(holder.fd, -1);
  }
  ASSERT_EQ(::write(raw, "x", 1), 1) << "the released descriptor is still open";
  EXPECT_EQ(read_some(r.fd), "x");
  EXPECT_EQ(read_some(r.fd), "<open>");
  ::close(raw);
  EXPECT_EQ(read_some(r.fd), "<eof>");
}

}  // namespace
}  // namespace calderix
