// Local readers far slower than the data channel, through the C++ bench agent to a destination
// that sends a fixed stream of bytes and closes: nothing is dropped for being slow, every byte
// arrives in order (SHA-256 of both ends), and what the session holds for a reader that is behind
// stays within its bounds, in the queued-byte count and in the process's resident memory.
//
// The slow reader's pace is a tenth of the rate the same session carried a first stream at, read
// unthrottled. The size of each stream is 200 MB; CALDERIX_SLOW_READER_MB chooses another, and
// CI (CI=true) uses 40 MB unless told otherwise.
#include <openssl/evp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "core/text/hex.hpp"
#include "ssm/bench_agent.hpp"
#include "ssm/session_loop.hpp"
#include "ssm/ssm_test_support.hpp"
#include "support/fake_aws.hpp"
#include "support/loopback_listener.hpp"
#include "support/resident_memory.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"

namespace calderix::ssm::slow_reader_itest {
namespace {

using namespace test;
using namespace std::chrono_literals;
using calderix::testing::FakeAws;
using calderix::testing::resident_bytes;
using calderix::testing::run_task;

std::uint64_t stream_bytes() {
  if (const char* mb = std::getenv("CALDERIX_SLOW_READER_MB"); mb && *mb) return std::stoull(mb) * 1000 * 1000;
  const char* ci = std::getenv("CI");
  return (ci && std::string_view(ci) == "true" ? 40 : 200) * 1000ull * 1000;
}

class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr); }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256() { EVP_MD_CTX_free(ctx_); }
  void add(std::string_view bytes) { EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()); }
  std::string hex() {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx_, out, &n);
    return hex_lower(std::string_view(reinterpret_cast<const char*>(out), n));
  }

 private:
  EVP_MD_CTX* ctx_;
};

// The same pseudo-random bytes for every connection, made 64 KiB at a time (xorshift).
class Bytes {
 public:
  std::string_view next(std::size_t n) {
    chunk_.resize(n & ~std::size_t{7});
    for (std::size_t i = 0; i < chunk_.size(); i += 8) {
      state_ ^= state_ << 13;
      state_ ^= state_ >> 7;
      state_ ^= state_ << 17;
      std::memcpy(chunk_.data() + i, &state_, 8);
    }
    return chunk_;
  }

 private:
  std::uint64_t state_ = 0x9e3779b97f4a7c15ull;
  std::string chunk_;
};

// The digest of the first n bytes every connection gets.
std::string digest_of_first(std::uint64_t n) {
  Bytes bytes;
  Sha256 sum;
  for (std::uint64_t done = 0; done < n;) {
    const auto piece = bytes.next(static_cast<std::size_t>(std::min<std::uint64_t>(65536, n - done)));
    if (piece.empty()) break;
    sum.add(piece);
    done += piece.size();
  }
  return sum.hex();
}

// A destination that sends each connection its bytes and closes: connection n (in the order
// they are accepted) gets sizes[n], at paces[n] bytes a second when given (else as fast as it
// can), every later one `each`. It keeps the digest of what it sent on each; one whose reader
// went away first stops there.
class Source {
 public:
  Source(std::uint64_t first, std::uint64_t each) : Source(std::vector<std::uint64_t>{first}, each) {}
  Source(std::vector<std::uint64_t> sizes, std::uint64_t each, std::vector<double> paces = {}) {
    accept_ = std::thread([this, sizes, each, paces] {
      for (std::size_t n = 0;; ++n) {
        const int c = ::accept(listener_.fd, nullptr, nullptr);
        if (c < 0) return;
        workers_.emplace_back([this, c, size = n < sizes.size() ? sizes[n] : each, pace = n < paces.size() ? paces[n] : 0] {
          Bytes bytes;
          Sha256 sum;
          std::uint64_t sent = 0;
          const auto start = std::chrono::steady_clock::now();
          while (sent < size) {
            const auto piece = bytes.next(static_cast<std::size_t>(std::min<std::uint64_t>(65536, size - sent)));
            if (piece.empty()) break;
            sum.add(piece);
            if (!write_all(c, piece)) break;
            sent += piece.size();
            if (pace > 0) {
              std::this_thread::sleep_until(start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                        std::chrono::duration<double>(static_cast<double>(sent) / pace)));
            }
          }
          ::close(c);
          std::lock_guard lock(mu_);
          digests_.push_back(sum.hex());
        });
      }
    });
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  ~Source() {
    ::shutdown(listener_.fd, SHUT_RDWR);
    accept_.join();
    for (auto& w : workers_) w.join();
  }
  std::uint16_t port() const { return listener_.port; }
  std::vector<std::string> digests() {
    std::lock_guard lock(mu_);
    return digests_;
  }

 private:
  calderix::testing::LoopbackListener listener_;
  std::thread accept_;
  std::vector<std::thread> workers_;
  std::mutex mu_;
  std::vector<std::string> digests_;
};

// How fast a reader may take bytes: none for as fast as they come, else bytes per second from
// the first read on, against the clock it is given.
struct Pace {
  double bytes_per_second = 0;
  const Clock* clock = &system_clock();
};

struct Read {
  std::uint64_t bytes = 0;
  std::string digest;
  bool ended = false;  // a clean end of file, not a reset or a stall
  std::chrono::steady_clock::duration longest_wait{};  // for bytes, between reads, the pace aside
};

// Reads a stream to its end at the pace given; 30 s without a byte counts as a stall.
Read read_paced(int fd, Pace pace, std::uint64_t stop_after = UINT64_MAX, const std::atomic<bool>* stop = nullptr) {
  Read out;
  Sha256 sum;
  std::string buf(65536, '\0');
  const auto start = pace.clock->steady_now();
  while (out.bytes < stop_after && !(stop && stop->load())) {
    pollfd p{fd, POLLIN, 0};
    const auto asked = std::chrono::steady_clock::now();
    if (::poll(&p, 1, 30000) <= 0) break;
    out.longest_wait = std::max<std::chrono::steady_clock::duration>(out.longest_wait, std::chrono::steady_clock::now() - asked);
    const ssize_t n = ::recv(fd, buf.data(), std::min<std::uint64_t>(buf.size(), stop_after - out.bytes), 0);
    if (n == 0) out.ended = true;
    if (n <= 0) break;
    sum.add(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    out.bytes += static_cast<std::uint64_t>(n);
    if (pace.bytes_per_second > 0) {
      const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                   std::chrono::duration<double>(static_cast<double>(out.bytes) / pace.bytes_per_second));
      std::this_thread::sleep_until(due);  // the pace itself, not a wait for something to happen
    }
  }
  out.digest = sum.hex();
  return out;
}

// The largest value a gauge showed while it was watched, sampled every few milliseconds.
class Peak {
 public:
  explicit Peak(std::function<std::uint64_t()> gauge) : gauge_(std::move(gauge)) {
    watcher_ = std::thread([this] {
      while (!done_) {
        peak_ = std::max(peak_.load(), gauge_());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // sampling, nothing waits on it
      }
    });
  }
  Peak(const Peak&) = delete;
  Peak& operator=(const Peak&) = delete;
  ~Peak() { stop(); }
  std::uint64_t stop() {
    done_ = true;
    if (watcher_.joinable()) watcher_.join();
    return peak_;
  }

 private:
  std::function<std::uint64_t()> gauge_;
  std::atomic<bool> done_{false};
  std::atomic<std::uint64_t> peak_{0};
  std::thread watcher_;
};

struct Readers {
  const char* name;
  std::vector<bool> slow;  // one entry per stream, opened together
};

void PrintTo(const Readers& r, std::ostream* os) { *os << r.name; }

class SlowLocalReader : public ::testing::TestWithParam<Readers> {};

INSTANTIATE_TEST_SUITE_P(Streams, SlowLocalReader,
                         ::testing::Values(Readers{"OneSlowStream", {true}}, Readers{"OneFastOneSlow", {false, true}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(SlowLocalReader, ReceivesEveryByteWithinTheBounds) {
  const Readers readers = GetParam();
  calderix::testing::TempHome home;  // the temporary files go under its cache folder
  FakeAws fake;
  if (!fake.available()) GTEST_SKIP() << "node or the fake endpoint is not available";
  const Json node_agent = fake.control("GET", "/ssm/agent");
  const std::string ca = node_agent["caFile"].get<std::string>();
  ::setenv("SSL_CERT_FILE", ca.c_str(), 1);
  const std::uint64_t each = stream_bytes();
  const std::uint64_t measure = std::min<std::uint64_t>(each / 4, 32 * 1000 * 1000);
  Source source(measure, each);
  BenchAgent agent(std::filesystem::path(ca).parent_path(), "127.0.0.1:" + std::to_string(source.port()));
  ASSERT_TRUE(agent.running()) << "calderix-ssm-bench-agent did not start";
  fake.control("POST", "/ssm/faults", {{"streamUrl", agent.stream_url()}});

  Runtime rt{Runtime::Options{2, 2}};
  const SessionTimings timings;  // the bounds as they ship
  const auto request = start_request(ssm_client(fake.url()), timings);
  auto started = run_task(rt, start_ssm_session(request));
  ASSERT_TRUE(std::holds_alternative<StartedSession>(started)) << std::get<SessionStartError>(started).text;
  auto session = launch_ssm_session(rt.executor(), request, std::get<StartedSession>(std::move(started)), {});
  ASSERT_EQ(run_task(rt, wait_for_handshake(*session.ready, 10s)), std::nullopt);
  auto open = [&] {
    auto opened = open_session_stream(*session.handle);
    EXPECT_TRUE(std::holds_alternative<LocalStream>(opened)) << std::get<std::string>(opened);
    return std::holds_alternative<LocalStream>(opened) ? std::get<LocalStream>(std::move(opened)) : LocalStream();
  };

  // The channel's own rate, read as fast as it comes.
  double channel_rate = 0;
  {
    LocalStream first = open();
    ASSERT_GE(first.fd(), 0);
    const auto start = std::chrono::steady_clock::now();
    const Read read = read_paced(first.fd(), Pace{});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(read.bytes, measure);
    channel_rate = static_cast<double>(read.bytes) / std::max(took.count(), 1e-3);
  }
  const double slow_rate = channel_rate / 10;
  std::cout << "channel " << channel_rate / 1e6 << " MB/s, slow reader " << slow_rate / 1e6 << " MB/s, "
            << each / 1000000 << " MB a stream\n";

  const std::uint64_t rss_before = resident_bytes();
  SessionShared& shared = *session.handle->shared;
  Peak queued([&] { return shared.inbound().count(); });
  Peak memory([&] { return shared.held_memory()->load(); });
  Peak resident([] { return resident_bytes(); });
  std::vector<Read> reads(readers.slow.size());
  std::vector<std::thread> clients;
  for (std::size_t i = 0; i < readers.slow.size(); ++i) {
    auto stream = std::make_shared<LocalStream>(open());
    ASSERT_GE(stream->fd(), 0);
    clients.emplace_back([&, i, stream] { reads[i] = read_paced(stream->fd(), Pace{readers.slow[i] ? slow_rate : 0}); });
  }
  for (auto& c : clients) c.join();
  const std::uint64_t queued_peak = queued.stop();
  const std::uint64_t memory_peak = memory.stop();
  const std::uint64_t resident_peak = resident.stop();

  const auto sent = source.digests();
  ASSERT_EQ(sent.size(), 1 + readers.slow.size());
  for (std::size_t i = 0; i < reads.size(); ++i) {
    EXPECT_TRUE(reads[i].ended) << "stream " << i << " did not end cleanly";
    EXPECT_EQ(reads[i].bytes, each) << "stream " << i;
    EXPECT_EQ(reads[i].digest, sent.back()) << "stream " << i;
  }
  for (std::size_t i = 2; i < sent.size(); ++i) EXPECT_EQ(sent[i], sent[1]);
  // A stream alone over its bound stops the channel being read; what comes in the meantime is at
  // most the message being handled when it went over and those it let out of the reorder buffer.
  // Beside another stream it is kept for instead, in memory within the session's bound, the
  // rest on disk.
  const std::uint64_t overshoot = timings.max_message + timings.reorder_byte_bound;
  if (readers.slow.size() == 1) {
    EXPECT_LE(queued_peak, timings.stream_backlog_limit + overshoot);
  }
  EXPECT_LE(queued_peak, timings.stream_spill_limit);
  EXPECT_LE(memory_peak, timings.session_memory_limit + overshoot);
  EXPECT_GT(queued_peak, timings.stream_backlog_limit / 2) << "the reader was never behind";
  const std::uint64_t growth = resident_peak > rss_before ? resident_peak - rss_before : 0;
  std::cout << "queued at most " << queued_peak / 1e6 << " MB, resident " << rss_before / 1e6 << " MB, at most +"
            << growth / 1e6 << " MB\n";
  EXPECT_LT(growth, 64ull << 20);
  EXPECT_EQ(shared.status(), SessionStatus::open());

  run_task(rt, terminate_ssm_session(*session.handle));
  for (int i = 0; i < 2000 && agent.report().find("session ") == std::string::npos; ++i) std::this_thread::sleep_for(5ms);
  rt.shutdown();
  const std::string report = agent.finish();
  EXPECT_EQ(report.find("error:"), std::string::npos) << report;
  ::unsetenv("SSL_CERT_FILE");
}

// A session through the bench agent to a Source, with the bounds given; streams opened one at a
// time (each once its first byte came), so that the n-th stream is the Source's n-th connection.
class BenchTunnel {
 public:
  BenchTunnel(std::vector<std::uint64_t> sizes, SessionTimings t, std::vector<double> paces = {})
      : source_(std::move(sizes), 0, std::move(paces)), timings(t) {
    if (!fake_.available()) return;
    const Json node_agent = fake_.control("GET", "/ssm/agent");
    const std::string ca = node_agent["caFile"].get<std::string>();
    ::setenv("SSL_CERT_FILE", ca.c_str(), 1);
    agent_.emplace(std::filesystem::path(ca).parent_path(), "127.0.0.1:" + std::to_string(source_.port()));
    if (!agent_->running()) return;
    fake_.control("POST", "/ssm/faults", {{"streamUrl", agent_->stream_url()}});
    const auto request = start_request(ssm_client(fake_.url()), timings);
    auto started = run_task(rt_, start_ssm_session(request));
    if (!std::holds_alternative<StartedSession>(started)) return;
    session_ = launch_ssm_session(rt_.executor(), request, std::get<StartedSession>(std::move(started)), {});
    ready_ = run_task(rt_, wait_for_handshake(*session_.ready, 10s)) == std::nullopt;
  }
  ~BenchTunnel() {
    if (ready_) run_task(rt_, terminate_ssm_session(*session_.handle));
    rt_.shutdown();
    if (agent_) agent_->finish();
    ::unsetenv("SSL_CERT_FILE");
  }
  bool available() { return fake_.available(); }
  bool ready() const { return ready_; }
  std::shared_ptr<LocalStream> open() {
    auto opened = open_session_stream(*session_.handle);
    EXPECT_TRUE(std::holds_alternative<LocalStream>(opened)) << std::get<std::string>(opened);
    if (!std::holds_alternative<LocalStream>(opened)) return std::make_shared<LocalStream>();
    auto stream = std::make_shared<LocalStream>(std::get<LocalStream>(std::move(opened)));
    pollfd p{stream->fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 10000), 1) << "no first byte";
    return stream;
  }
  SessionShared& shared() { return *session_.handle->shared; }
  std::string report() { return agent_ ? agent_->report() : std::string(); }

 private:
  calderix::testing::TempHome home_;  // the temporary files go under its cache folder
  FakeAws fake_;
  Source source_;
  std::optional<BenchAgent> agent_;
  Runtime rt_{Runtime::Options{2, 2}};
  LaunchedSession session_;
  bool ready_ = false;

 public:
  const SessionTimings timings;
  const std::filesystem::path folder = home_.home() / ".cache" / "dev.calderix.Calderix" / "tunnels";
};

// Readers that take bytes at any pace beside a fast stream that lasts the whole test are never
// cut: what counts as their progress is every byte their socket takes. The bound past which they
// are watched and the stall limit are scaled down (64 KiB, 8 s from 2 minutes; a socket's writer
// is woken only once a quarter of its buffer is free, every 4 s or so at 0.1 MB/s), and each
// reads for 10 s: more than its socket holds, and bursts of many megabytes for the faster ones,
// each of which used to have to be read whole before it counted.
TEST(PacedLocalReaders, BesideAFastStreamAreWholeAndNeverCut) {
  struct Case {
    const char* name;
    double bytes_per_second;
  };
  const Case cases[] = {{"0.1 MB/s", 0.1e6}, {"1 MB/s", 1e6}, {"3 MB/s", 3e6}};
  constexpr double kSeconds = 10;
  // The fast stream: more than it reads, fed at 30 MB/s.
  std::vector<std::uint64_t> sizes{std::uint64_t{1} << 40};
  for (const Case& c : cases) sizes.push_back(static_cast<std::uint64_t>(c.bytes_per_second * kSeconds));
  SessionTimings t;
  t.stream_backlog_limit = 64 * 1024;
  t.stall_limit = 8s;
  BenchTunnel tunnel(sizes, t, {30e6});
  if (!tunnel.available()) GTEST_SKIP() << "node or the fake endpoint is not available";
  ASSERT_TRUE(tunnel.ready());
  std::atomic<bool> slow_done{false};
  auto fast = tunnel.open();
  Read fast_read;
  std::atomic<bool> fast_ended{false};
  std::thread fast_client([&] {
    fast_read = read_paced(fast->fd(), Pace{}, UINT64_MAX, &slow_done);
    fast_ended = true;
  });
  std::vector<std::shared_ptr<LocalStream>> slow;
  for (std::size_t i = 0; i < std::size(cases); ++i) slow.push_back(tunnel.open());
  std::vector<Read> reads(slow.size());
  std::vector<std::thread> clients;
  for (std::size_t i = 0; i < slow.size(); ++i) {
    clients.emplace_back([&, i] { reads[i] = read_paced(slow[i]->fd(), Pace{cases[i].bytes_per_second}); });
  }
  for (auto& client : clients) client.join();
  const bool fast_still_open = !fast_ended.load();
  slow_done = true;
  fast_client.join();
  EXPECT_TRUE(fast_still_open) << "the fast stream ended before the slow ones";
  EXPECT_GT(fast_read.bytes, 10'000'000u);
  for (std::size_t i = 0; i < reads.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_TRUE(reads[i].ended) << "cut after " << reads[i].bytes << " bytes";
    EXPECT_FALSE(slow[i]->cut());
    EXPECT_EQ(reads[i].bytes, sizes[i + 1]);
    EXPECT_EQ(reads[i].digest, digest_of_first(sizes[i + 1]));
  }
  EXPECT_EQ(tunnel.shared().status(), SessionStatus::open()) << tunnel.shared().status().text;
}

// A download paused beside two readers of 1 MB/s feeds (scaled from 20 s to 3 s): the readers never wait
// more than a second for their next bytes, the paused stream's bytes are kept - within the
// memory bound, the rest in its temporary file - and it is whole once read; the file goes with it.
TEST(PausedDownload, KeepsItsBytesOnDiskAndItsNeighboursReading) {
  const char* ci = std::getenv("CI");
  const std::uint64_t paused_size = (ci && std::string_view(ci) == "true" ? 120 : 500) * 1000ull * 1000;
  constexpr std::uint64_t kReaderSize = 4'000'000;  // 4 s at 1 MB/s
  const SessionTimings t;  // the bounds as they ship
  BenchTunnel tunnel({kReaderSize, kReaderSize, paused_size}, t, {1e6, 1e6, 0});
  if (!tunnel.available()) GTEST_SKIP() << "node or the fake endpoint is not available";
  ASSERT_TRUE(tunnel.ready());
  auto a = tunnel.open();
  auto b = tunnel.open();
  std::vector<Read> reads(2);
  std::vector<std::thread> clients;
  for (std::size_t i = 0; i < 2; ++i) {
    clients.emplace_back([&, i, fd = (i == 0 ? a : b)->fd()] { reads[i] = read_paced(fd, Pace{1e6}); });
  }
  const std::uint64_t rss_before = resident_bytes();
  Peak resident([] { return resident_bytes(); });
  Peak memory([&] { return tunnel.shared().held_memory()->load(); });
  auto paused = tunnel.open();
  const auto pause_end = std::chrono::steady_clock::now() + 3s;
  std::this_thread::sleep_until(pause_end);  // the paused program's own pause
  const std::uint64_t memory_peak = memory.stop();
  const std::uint64_t resident_peak = resident.stop();
  const std::uint64_t held = tunnel.shared().inbound().count();
  EXPECT_EQ(open_files_in(tunnel.folder), 1u) << "no temporary file for " << held << " bytes held";
  const Read whole = read_paced(paused->fd(), Pace{});
  for (auto& client : clients) client.join();
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(reads[i].ended);
    EXPECT_EQ(reads[i].digest, digest_of_first(kReaderSize));
    EXPECT_LT(reads[i].longest_wait, 1s) << "reader " << i << " waited "
                                         << std::chrono::duration<double>(reads[i].longest_wait).count() << " s";
  }
  EXPECT_TRUE(whole.ended);
  EXPECT_EQ(whole.bytes, paused_size);
  EXPECT_EQ(whole.digest, digest_of_first(paused_size));
  const std::uint64_t overshoot = t.max_message + t.reorder_byte_bound;
  EXPECT_LE(memory_peak, t.session_memory_limit + overshoot);
  const std::uint64_t growth = resident_peak > rss_before ? resident_peak - rss_before : 0;
  std::cout << "held " << held / 1e6 << " MB after the pause, in memory at most " << memory_peak / 1e6
            << " MB, resident at most +" << growth / 1e6 << " MB\n";
  EXPECT_LT(growth, t.session_memory_limit + (32ull << 20));
  for (int i = 0; i < 1000 && open_files_in(tunnel.folder) != 0; ++i) std::this_thread::sleep_for(5ms);  // polling
  EXPECT_EQ(open_files_in(tunnel.folder), 0u);
  EXPECT_EQ(tunnel.shared().status(), SessionStatus::open()) << tunnel.shared().status().text;
  EXPECT_EQ(tunnel.report().find("error:"), std::string::npos) << tunnel.report();
}

}  // namespace
}  // namespace calderix::ssm::slow_reader_itest
