// The tunnel byte path side by side in one run, each way at once, with the peak memory of this
// process for each:
//   tunnel:    a session stream -> session loop -> WebSocket over TLS -> the agent -> a loopback
//              TCP echo, and back (1 KiB agent messages, acknowledged)
//   listener:  the same through a saved tunnel with local access: a program's TCP connection to
//              the tunnel's 127.0.0.1 port, the listener, a session stream and the rest as above
//   websocket: the same agent server's plain WebSocket echo, frames of the same size
//   tcp:       the loopback TCP echo directly
// The first three rows run against two agents: "node", the fake agent of every other test (one
// Node thread, which caps them), and "cpp", tests/fakes/ssm-agent/bench_agent.cpp, a C++ agent
// for benchmarks whose rows show what our side can carry. CALDERIX_BENCH_AGENT=node or cpp runs
// only one of them. CALDERIX_BENCH_ROWS=tunnel,listener (any of tunnel, streams, websocket,
// listener, tcp) runs only those rows, for profiling one path. The streams rows carry the same
// total through 4 and 16 streams of one session at once ("tunnel x4", "tunnel x16"); the listener
// rows do the same through 4 and 16 connections to the local port ("listener x4", "listener x16").
// The row idle
// (only when named; CALDERIX_BENCH_IDLE_SECONDS, default 240) leaves a session with no streams
// alone on the real timings and gives its statuses and both sides' CPU meanwhile. The row burst (CALDERIX_BENCH_ROWS=burst) gives
// this process's resident memory before, at the peak and two minutes after 50 parallel downloads
// of 20 MB through a tunnel's local port, beside the same downloads over loopback TCP
// (CALDERIX_BENCH_BURST, CALDERIX_BENCH_BURST_MB and CALDERIX_BENCH_SETTLE_SECONDS change them).
// With CALDERIX_TUNNEL_PG_PORT set (tools/services.d/tunnel_peers.sh) and pgbench installed, also
// `pgbench -S` (select-only, 4 clients, 10 s) through the tunnel's local port beside the server's
// own port (Node agent); CALDERIX_BENCH_PG_SHELL=command then runs the command with
// CALDERIX_TUNNEL_LOCAL_PORT set to the tunnel's local port (the server's is CALDERIX_TUNNEL_PG_PORT);
// the row pgshell (only when named) runs the same command through the C++ agent.
// Each row also gives the CPU seconds this process and the peer processes (the agents and the
// fake endpoint) spent, to show which side limits a row.
// Usage: ninja bench_ssm_tunnel calderix-ssm-bench-agent && build/bench/bench_ssm_tunnel [megabytes, default 1024].
// It runs the program's own runtime (min(4, cores) threads); CALDERIX_BENCH_WORKERS=N sets N.
// Needs node (the fake AWS endpoint).
//
// One run of 1024 MB each way on the shared 8-core build machine (heavily loaded, so rows vary
// by half from run to run), MB/s each way, before and after framing the WebSocket ourselves and
// cutting per-message allocations, digest set-ups and tree lookups:
//   tunnel/cpp 21.1 -> 36.1 (63.5 in a quieter 300 MB run), listener/cpp 15.6 -> 40.4 (57.8),
//   tunnel/node 8.0 -> 8.8 and listener/node 10.5 -> 12.4 (the Node agent's one thread is the
//   limit there), websocket 28-33 -> 21-35 (one frame per write: a bound of the echo, not of
//   the tunnel), tcp 610-970. Our CPU for tunnel/cpp: 39.9 s -> 19.1 s per 1024 MB each way.
// Later, with the machine at load 20-60 (8 cores), three runs each of 200-300 MB, before and
// after two steps: stream data framed, cut and hashed in each stream's own task (the loop only
// numbers and queues), and a write of several TLS records held on the socket until all of it is
// in (full-sized segments instead of one per 16 KiB record). Runs interleaved, MB/s each way:
//   tunnel/cpp   37.1 -> 55.3 (200 MB; 34.9/39.5/36.9 -> 47.3/69.1/49.6), 40.1 -> 42.6 (300 MB)
//   listener/cpp 38.7 -> 40.4 (200 MB), 41.9 -> 30.6 (300 MB, one run at 21.4: noise of the
//                machine's load dominates this row)
//   websocket/cpp 29.4-33.5 -> 21.6-37.9, tcp 790-1170; peak memory 60-73 MiB in every row,
//   before and after. Our CPU for tunnel/cpp per 200 MB each way: 4.3-4.8 s -> 3.9-4.6 s.
//   At load 11, one 300 MB pair: tunnel/cpp 64.8 -> 55.7 and 56.7, listener/cpp 56.4 -> 51.5
//   and 64.9, websocket/cpp 37.3 -> 49.1 and 50.8. So the steps are within the machine's noise
//   for the listener row; none of the rows reaches 100 MB/s here.
// The profile (perf, tunnel row): about half of our CPU is the kernel (loopback TCP sends and
// receives, socket pair reads and writes, wake-ups); the rest is spread over TLS, SHA-256 of
// every 1 KiB payload both ways, WebSocket masking, allocation and Asio handler dispatch, with
// no single hot spot. TLS reads and writes still go through one socket call per 16 KiB record.
// Then TLS on memory buffers (ssm/tls_socket.hpp: every record of a batch of up to 256 KiB in
// one socket write, reads of up to 256 KiB decrypted at once). Three runs each of 300 MB at
// load 11-13, MB/s each way, before -> after:
//   tunnel/cpp    50.6 53.7 56.7 -> 69.3 52.9 71.3      listener/cpp 60.6 48.5 54.7 -> 49.4 54.1 69.6
//   websocket/cpp 39.3 39.9 37.9 -> 44.0 35.2 30.0      tcp 861-1206 -> 743-1385
//   peak memory 62-71 MiB -> 64-79 MiB. At load 5-6 after: tunnel 73.4 76.5 80.8, listener
//   76.5 71.5 72.4. Old and new binaries interleaved at load 24-27: tunnel 34.2 36.9 44.5 ->
//   42.5 36.2 42.4, listener 35.7 43.7 37.9 -> 32.1 36.3 48.9, websocket 28.5 32.4 32.3 -> 36.5
//   31.9 34.4; our CPU for the tunnel row 6.7-8.2 s -> 6.5-7.4 s. Within the machine's noise
//   for the listener row; a small gain elsewhere.
// The channel's socket calls per 300 MB each way: about 3,400 writes (128 KB on average) and
// 12,000-17,000 reads (25-37 KB: what the agent has sent by then). The profile now puts the C++
// agent's one thread first (a third of all samples), then our loop's and streams' threads; the
// kernel's share (wake-ups, socket pair and loopback calls) is still the largest part of ours.
// With the C++ agent batching its records too and stream data no longer copied a second time,
// two runs of 1024 MB on a quiet machine (load under 3), MB/s each way:
//   tunnel/cpp 103.8 113.1   listener/cpp 102.5 105.2   websocket/cpp 32.4 29.8   tcp 1373 1645
//   peak memory 60-68 MiB.
// With 64 KiB reads from the local client and 64 KiB copies in the listener (were 16 KiB and
// 8 KiB), 512 MB each way, listener/cpp: at load 11 -> 9, 89.7 -> 105.1 MB/s; at load 18, 123.7;
// old and new binaries interleaved at load 25: 82.8 83.7 -> 82.8 80.4 MB/s with our CPU 10.4-10.7 s
// -> 8.0-8.5 s. Under that load the session's one strand (and the agent's one thread) set the
// rate, not the CPU spent: every agent message and its acknowledgement is hashed, numbered and
// framed there, and its thread gets part of a core.
// On two cores (taskset, as bench/run_all.sh runs beside other work) the listener row is bound
// by the CPU of both processes together: ours 5.1-5.9 s and the agent's 3.0-3.4 s per 512 MB each
// way in 4.5-5 s. About a quarter of ours is the kernel (loopback and socket pair calls,
// wake-ups), a seventh SHA-256 of every payload both ways (SHA-NI), the rest spread thin (framing
// and masking, acknowledgements, handler dispatch). Gathering what reaches a local stream during
// a write into one write cut the socket sends of a 100 MB run from 19,800 to 17,800; interleaved
// at load 18-20, 512 MB each way, MB/s: 103.6 114.1 109.1 -> 104.9 101.8 108.5 (the noise).
// Back-pressure (the loop stops reading while a local reader is behind) and resets on cut streams
// cost no CPU that shows: the binaries before and after them, interleaved at load 40-48, 256 MB
// each way, listener/cpp, our CPU 4.05 4.79 s -> 4.19 4.20 s (the agent 2.5-2.7 s); the rate
// follows the machine's load (35-42 MB/s there, 56.6 at load 15). What the profile gives per run
// (perf, 256 MB each way): our process about 55 % of the samples, of which a third the kernel
// (loopback TCP and the socket pair's sends and receives, page allocation for their buffers,
// wake-ups), a fifth TLS and SHA-256, a fifth libc (copies, allocation), a fifth our own code
// (framing and masking, acknowledgements, handler dispatch); the agent's one thread a third.
// Handing each connection the listener accepts to the session stream itself (no socket pair and
// no relay copy between them) took the kernel's share of ours from 17.2 % to 14.9 % of all
// samples; interleaved at load 27-32: our CPU 5.08 5.14 s -> 4.65 4.87 s (agent 2.9-3.0 s).
// Writes of up to 1 MiB of messages instead of 256 KiB (the session has one write in flight;
// the agent's reads then find a full buffer waiting), 1024 MB each way, nothing else running,
// listener/cpp interleaved: 268.9 278.5 279.0 -> 314.1 316.9 326.1 MB/s, our CPU 10.1-10.5 s
// -> 9.3-9.6 s, the agent's 7.7-8.1 s -> 6.8-7.2 s (bench/README.md, "One write in flight").
// SHA-256 without EVP's per-call set-up, the agent's acknowledgements read without the scan and
// fewer clock readings (and, in the C++ agent, no timer cancel per message): 8-14 % more on every
// row at load 9-10, about a tenth less CPU on both sides (bench/README.md, "Per-message costs").
#include <arpa/inet.h>
#include <sys/resource.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <vector>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <optional>
#include <fstream>
#include <string>
#include <thread>

#include "aws/http/http_client.hpp"
#include "peak_memory.hpp"
#include "ssm/session_loop.hpp"
#include "ssm/tls_client_config.hpp"
#include "ssm/websocket_channel.hpp"
#include "ssm/bench_agent.hpp"
#include "ssm/ssm_test_support.hpp"
#include "support/fake_aws.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"
#include "tunnels/tunnel_itest_support.hpp"
#include "tunnels/tunnel_manager.hpp"
#include "tunnels/tunnel_start.hpp"
#include "bench_row.hpp"
#include "support/loopback_listener.hpp"
#include "support/resident_memory.hpp"

namespace {

using namespace calderix;
using namespace calderix::ssm;
using namespace std::chrono_literals;

using bench::peak_mib;
using bench::reset_peak;

// Writes total bytes on fd from one thread while reading them back on this one; seconds taken.
double pump(int fd, std::size_t total) {
  const std::string block(65536, 'x');
  const auto start = std::chrono::steady_clock::now();
  std::thread writer([&] {
    for (std::size_t sent = 0; sent < total; sent += block.size()) {
      test::write_all(fd, std::string_view(block).substr(0, std::min(block.size(), total - sent)));
    }
  });
  std::size_t got = 0;
  char buf[65536];
  while (got < total) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  writer.join();
  if (got < total) std::fprintf(stderr, "only %zu of %zu bytes came back\n", got, total);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}


// User and system seconds of this process's child processes that still run (the Node peer),
// read from /proc.
double children_cpu() {
  double total = 0;
  const long ticks = ::sysconf(_SC_CLK_TCK);
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream children(task.path() / "children");
    for (long pid = 0; children >> pid;) {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), {});
      const auto close = text.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream fields(text.substr(close + 2));
      std::string field;
      double utime = 0, stime = 0;
      for (int i = 3; i <= 15 && fields >> field; ++i) {  // fields 14 and 15: utime, stime
        if (i == 14) utime = std::stod(field);
        if (i == 15) stime = std::stod(field);
      }
      total += (utime + stime) / static_cast<double>(ticks);
    }
  }
  return total;
}

// Whether the row is wanted (CALDERIX_BENCH_ROWS names the rows to run; all when unset).
bool row_wanted(std::string_view row) {
  const char* rows = std::getenv("CALDERIX_BENCH_ROWS");
  if (!rows) return true;
  std::string_view list(rows);
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    if (list.substr(0, comma) == row) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

struct CpuMark {
  double own = calderix::bench::cpu_seconds();
  double peer = children_cpu();
};

// Each row's rate and peak, for the summary rows at the end.
std::map<std::string, std::pair<double, double>>& rates() {
  static std::map<std::string, std::pair<double, double>> kept;
  return kept;
}

void report(const char* name, std::size_t bytes, double seconds, const CpuMark& from) {
  const CpuMark to;
  rates()[name] = {bytes / 1e6 / seconds, peak_mib()};
  std::printf("%-15s %8.1f MB/s each way  %7.2f s  peak %7.1f MiB  cpu: ours %6.2f s, peer %6.2f s\n", name,
              bytes / 1e6 / seconds, seconds, peak_mib(), to.own - from.own, to.peer - from.peer);
}

// The plain WebSocket echo: frames of an agent message's size, written and read back at once.
Task<double> websocket_echo(std::uint16_t port, std::size_t total) {
  auto tls = std::get<0>(build_tls_client_config());
  WebSocketTarget target{"localhost", std::to_string(port), "localhost:" + std::to_string(port), "/v1/echo", {}};
  auto ws = co_await connect_websocket(target, tls, 30s, 1 << 20);
  if (!ws) throw std::runtime_error("the echo WebSocket did not open");
  const std::string frame(120 + 1024, 'x');
  const std::size_t frames = total / 1024;
  const auto start = std::chrono::steady_clock::now();
  auto ex = co_await asio::this_coro::executor;
  DataChannel* channel = ws.get();
  // The writer may still be finishing its last write when the last echo arrives: the channel
  // stays until it is done.
  asio::steady_timer writer_done(ex, asio::steady_timer::time_point::max());
  bool written = false;
  asio::co_spawn(ex, [channel, &frame, frames, &writer_done, &written]() -> Task<void> {
    for (std::size_t i = 0; i < frames; ++i) {
      const bool ok = co_await channel->write_binary(frame);
      if (!ok) break;
    }
    written = true;
    writer_done.cancel();
  }, asio::detached);
  for (std::size_t i = 0; i < frames; ++i) {
    const ChannelFrame echoed = co_await ws->read();
    if (echoed.kind != ChannelFrame::Kind::Binary || echoed.bytes.size() != frame.size()) {
      ws->abort();
      std::fprintf(stderr, "the echo WebSocket broke off after %zu frames\n", i);
      break;
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!written) {
    boost::system::error_code ec;
    co_await writer_done.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  co_return seconds;
}

std::uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

int connect_local(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A saved tunnel with local access to `destination`, started; its local port, or none.
std::optional<std::uint16_t> start_local_tunnel(Runtime& rt, const std::shared_ptr<tunnels::TunnelManager>& manager,
                                                const std::string& destination_host, std::uint16_t destination_port) {
  tunnels::SavedTunnel t;
  t.name = "bench-" + destination_host;
  t.profile = "dev";
  t.region = "eu-west-1";
  t.instance_id = "i-0123456789abcdef0";
  t.forwards = {{destination_host, destination_port}};
  t.local_access = true;
  t.local_port = free_port();
  if (auto saved = manager->save_definition(t); !std::holds_alternative<Json>(saved)) {
    std::fprintf(stderr, "the tunnel was not saved: %s\n", std::get<std::string>(saved).c_str());
    return std::nullopt;
  }
  const std::string id = manager->snapshot_json()["tunnels"].back()["id"].get<std::string>();
  auto started = testing::run_task(rt, tunnels::start_saved_tunnel(manager, id));
  if (auto* failure = std::get_if<std::string>(&started)) {
    std::fprintf(stderr, "the tunnel did not start: %s\n", failure->c_str());
    return std::nullopt;
  }
  for (int i = 0; i < 2000; ++i) {  // the listener opens once the session is up
    const Json snapshot = manager->snapshot_json();
    for (const Json& tunnel : snapshot["tunnels"])
      if (tunnel["id"] == id && !tunnel["sessions"][0]["local"].is_null()) return t.local_port;
    std::this_thread::sleep_for(5ms);
  }
  std::fprintf(stderr, "the tunnel's local listener did not open\n");
  return std::nullopt;
}

// pgbench's "tps = N" line, or a negative number when it did not run.
double pgbench_tps(const std::string& options) {
  const std::string command = "pgbench " + options + " 2>&1";
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) return -1;
  double tps = -1;
  char line[512];
  while (std::fgets(line, sizeof line, out)) {
    if (std::strncmp(line, "tps = ", 6) == 0) tps = std::strtod(line + 6, nullptr);
  }
  ::pclose(out);
  return tps;
}

// A session started and past its first handshake; none (the failure printed) when it did not get there.
std::optional<LaunchedSession> bench_session(Runtime& rt, const StartRequest& request, StatusNotifier notifier = {}) {
  auto started = testing::run_task(rt, start_ssm_session(request));
  if (!std::holds_alternative<StartedSession>(started)) {
    std::fprintf(stderr, "%s\n", std::get<SessionStartError>(started).text.c_str());
    return std::nullopt;
  }
  auto session = launch_ssm_session(rt.executor(), request, std::get<StartedSession>(std::move(started)), std::move(notifier));
  if (auto failure = testing::run_task(rt, wait_for_handshake(*session.ready, 30s))) {
    std::fprintf(stderr, "%s\n", failure->c_str());
    return std::nullopt;
  }
  return session;
}

// The tunnel, websocket and listener rows against one agent: the Node one, or the C++ one when
// a stream URL is given (the fake SSM service then hands out that URL).
void agent_rows(Runtime& rt, testing::FakeAws& fake, const char* peer, const std::string& stream_url,
                std::uint16_t websocket_port, std::size_t total) {
  // Both agents serve the Node agent's certificate; the tunnel rows' clean-up forgets its CA.
  const Json agent = fake.control("GET", "/ssm/agent");
  ::setenv("SSL_CERT_FILE", agent["caFile"].get<std::string>().c_str(), 1);
  fake.control("POST", "/ssm/faults", {{"streamUrl", stream_url}});
  SessionTimings timings;
  auto request = test::start_request(test::ssm_client(fake.url()), timings);
  const std::string tunnel_row = std::string("tunnel/") + peer;
  const std::string listener_row = std::string("listener/") + peer;
  const std::string websocket_row = std::string("websocket/") + peer;
  if (row_wanted("tunnel")) {
    auto session = bench_session(rt, request);
    if (!session) return;
    auto stream = std::get<LocalStream>(open_session_stream(*session->handle));
    reset_peak();
    const CpuMark mark;
    report(tunnel_row.c_str(), total, pump(stream.fd(), total), mark);
    testing::run_task(rt, terminate_ssm_session(*session->handle));
  }
  if (row_wanted("streams")) {
    // Several streams of one session at once, each carrying its share each way: what the
    // session carries in total when its streams share the channel.
    for (const std::size_t count : {std::size_t{4}, std::size_t{16}}) {
      auto session = bench_session(rt, request);
      if (!session) return;
      std::vector<LocalStream> streams;
      for (std::size_t i = 0; i < count; ++i) streams.push_back(std::get<LocalStream>(open_session_stream(*session->handle)));
      const std::size_t share = total / count;
      reset_peak();
      const CpuMark mark;
      const auto start = std::chrono::steady_clock::now();
      std::vector<std::thread> pumps;
      for (auto& stream : streams) pumps.emplace_back([fd = stream.fd(), share] { pump(fd, share); });
      for (auto& p : pumps) p.join();
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const std::string row = "tunnel x" + std::to_string(count) + "/" + peer;
      report(row.c_str(), share * count, seconds, mark);
      testing::run_task(rt, terminate_ssm_session(*session->handle));
    }
  }
  if (row_wanted("idle") && std::getenv("CALDERIX_BENCH_ROWS")) {
    // A session with no streams left alone (CALDERIX_BENCH_IDLE_SECONDS, default 240: several
    // keep-alive periods and past the 60 s and 80 s marks of a silent bastion) on the real
    // timings: the statuses it went through, the CPU both processes spent meanwhile, and one
    // megabyte echoed through a stream opened afterwards. Only when asked for by name.
    const long seconds = std::getenv("CALDERIX_BENCH_IDLE_SECONDS") ? std::atol(std::getenv("CALDERIX_BENCH_IDLE_SECONDS")) : 240;
    auto changes = std::make_shared<std::atomic<int>>(0);
    auto session = bench_session(rt, request, [changes](const SessionStatus& status) {
      if (status.kind != SessionStatus::Kind::Open) ++*changes;
    });
    if (!session) return;
    const CpuMark mark;
    std::this_thread::sleep_for(std::chrono::seconds(seconds));  // the idle time is the measurement
    const CpuMark after;
    const SessionStatus status = session->handle->shared->status();
    auto stream = std::get<LocalStream>(open_session_stream(*session->handle));
    const double echo = pump(stream.fd(), 1000 * 1000);
    std::printf("idle/%s: %ld s with no streams, status %s, %d statuses other than Open, cpu: ours %.2f s, peer %.2f s;"
                " then 1 MB echoed in %.3f s\n",
                peer, seconds, status.kind == SessionStatus::Kind::Open ? "Open" : "not Open", changes->load(),
                after.own - mark.own, after.peer - mark.peer, echo);
    testing::run_task(rt, terminate_ssm_session(*session->handle));
  }
  if (row_wanted("websocket")) {
    reset_peak();
    // Its reader and writer share the stream: one strand for both, as the session loop has.
    const CpuMark ws_mark;
    report(websocket_row.c_str(), total,
           testing::run_task(rt, asio::co_spawn(asio::make_strand(rt.executor()), websocket_echo(websocket_port, total),
                                                asio::use_awaitable)),
           ws_mark);
  }
  if (row_wanted("listener")) {
    // Through a saved tunnel's local listener, as another program would use it.
    testing::TempHome home;
    testing::TempDir data;
    testing::use_fake_ssm(home, fake);
    aws::default_http_client()->set_pool(&rt.blocking_pool());
    auto manager = tunnels::load_tunnel_manager(data.path(), [](const Json&) {});
    if (auto port = start_local_tunnel(rt, manager, "db.internal", 5432)) {
      const int fd = connect_local(*port);
      reset_peak();
      const CpuMark mark;
      if (fd >= 0) report(listener_row.c_str(), total, pump(fd, total), mark);
      if (fd >= 0) ::close(fd);
      // The same total through 4 and 16 connections to the local port at once, each its own
      // stream of the tunnel's one session: several programs (or one pool) sharing the tunnel.
      for (const std::size_t count : {std::size_t{4}, std::size_t{16}}) {
        std::vector<int> fds;
        for (std::size_t i = 0; i < count; ++i) fds.push_back(connect_local(*port));
        if (std::find(fds.begin(), fds.end(), -1) != fds.end()) {
          std::fprintf(stderr, "a connection to the tunnel's local port failed\n");
        } else {
          const std::size_t share = total / count;
          reset_peak();
          const CpuMark many;
          const auto start = std::chrono::steady_clock::now();
          std::vector<std::thread> pumps;
          for (const int each : fds) pumps.emplace_back([each, share] { pump(each, share); });
          for (auto& p : pumps) p.join();
          const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
          const std::string row = "listener x" + std::to_string(count) + "/" + peer;
          report(row.c_str(), share * count, seconds, many);
        }
        for (const int each : fds)
          if (each >= 0) ::close(each);
      }
    }
    const char* pg = std::getenv("CALDERIX_TUNNEL_PG_PORT");
    if (stream_url.empty() && pg && std::system("command -v pgbench >/dev/null && command -v createdb >/dev/null") == 0) {
      const std::string direct = pg;
      fake.control("POST", "/ssm/destinations", {{"pg.internal:5432", "127.0.0.1:" + direct}});
      std::system(("createdb -h 127.0.0.1 -p " + direct + " -U postgres calderix_bench >/dev/null 2>&1").c_str());
      if (std::system(("pgbench -i -q -s 4 -h 127.0.0.1 -p " + direct + " -U postgres calderix_bench >/dev/null 2>&1")
                          .c_str()) == 0) {
        const std::string run = " -S -n -T 10 -c 4 -j 2 -U postgres calderix_bench";
        const double plain = pgbench_tps("-h 127.0.0.1 -p " + direct + run);
        double through = -1;
        if (auto port = start_local_tunnel(rt, manager, "pg.internal", 5432))
          through = pgbench_tps("-h 127.0.0.1 -p " + std::to_string(*port) + run);
        std::printf("pgbench -S, 4 clients: direct %.0f tps, through the tunnel %.0f tps (%.2fx slower)\n", plain,
                    through, through > 0 ? plain / through : 0.0);
      }
      // A user's own programs through the tunnel (a paused COPY beside a monitor, say): the
      // command runs with the tunnel's local port and the server's own in its environment.
      if (const char* shell = std::getenv("CALDERIX_BENCH_PG_SHELL")) {
        if (auto port = start_local_tunnel(rt, manager, "pg.internal", 5432)) {
          ::setenv("CALDERIX_TUNNEL_LOCAL_PORT", std::to_string(*port).c_str(), 1);
          const int status = std::system(shell);
          std::printf("CALDERIX_BENCH_PG_SHELL: exit %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        }
      }
    }
    testing::run_task(rt, tunnels::stop_all_tunnels(*manager));
    aws::default_http_client()->set_pool(nullptr);
    testing::forget_fake_ssm();
  }
}

// ---- burst: memory after many parallel downloads

// The bytes every download carries, the same for each: offset i holds a byte made from i.
char pattern_byte(std::uint64_t i) { return static_cast<char>((i ^ (i >> 11) ^ (i >> 19)) * 31); }

// A destination that sends `each` bytes of the pattern to every connection and closes.
class PatternSource {
 public:
  explicit PatternSource(std::uint64_t each) {
    ::listen(listener_.fd, 256);  // a burst connects at once
    accept_ = std::thread([this, each] {
      for (;;) {
        const int c = ::accept(listener_.fd, nullptr, nullptr);
        if (c < 0) return;
        std::thread([c, each] {
          std::string block(65536, '\0');
          for (std::uint64_t sent = 0; sent < each;) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), each - sent));
            for (std::size_t k = 0; k < n; ++k) block[k] = pattern_byte(sent + k);
            test::write_all(c, std::string_view(block).substr(0, n));
            sent += n;
          }
          ::close(c);
        }).detach();
      }
    });
  }
  PatternSource(const PatternSource&) = delete;
  PatternSource& operator=(const PatternSource&) = delete;
  ~PatternSource() {
    ::shutdown(listener_.fd, SHUT_RDWR);
    accept_.join();
  }
  std::uint16_t port() const { return listener_.port; }

 private:
  testing::LoopbackListener listener_;
  std::thread accept_;
};

// Reads a download to its end: whether it was the whole pattern, cleanly ended.
bool read_download(int fd, std::uint64_t each) {
  char buf[65536];
  std::uint64_t got = 0;
  bool exact = true;
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0) return false;
    if (n == 0) break;
    for (ssize_t k = 0; k < n && exact; ++k) exact = buf[k] == pattern_byte(got + static_cast<std::uint64_t>(k));
    got += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  return exact && got == each;
}

double rss_mib() { return static_cast<double>(testing::resident_bytes()) / (1024.0 * 1024.0); }

struct BurstFigures {
  double before = 0, peak = 0, after = 0;
  std::size_t exact = 0;
};

// `count` downloads of `each` bytes at once from `port`, this process's resident memory before,
// at its peak (sampled every 10 ms) and `settle` after the last one ended.
BurstFigures burst(std::uint16_t port, std::size_t count, std::uint64_t each, std::chrono::seconds settle) {
  BurstFigures f;
  f.before = rss_mib();
  std::atomic<bool> done{false};
  std::atomic<double> peak{f.before};
  std::thread sampler([&] {
    while (!done) {
      peak = std::max(peak.load(), rss_mib());
      std::this_thread::sleep_for(10ms);  // sampling only
    }
  });
  std::atomic<std::size_t> exact{0};
  std::vector<std::thread> clients;
  for (std::size_t i = 0; i < count; ++i) {
    clients.emplace_back([&] {
      const int fd = connect_local(port);
      if (fd >= 0 && read_download(fd, each)) ++exact;
    });
  }
  for (auto& c : clients) c.join();
  done = true;
  sampler.join();
  f.peak = std::max(peak.load(), rss_mib());
  std::this_thread::sleep_for(settle);  // the time the memory has to come back: the measurement itself
  f.after = rss_mib();
  f.exact = exact;
  return f;
}

// A saved tunnel through the C++ agent, every stream of it to `target`: `use` gets the tunnel's
// local port; the agent's complaints, if any, are printed once the tunnel has stopped.
void through_cpp_agent(Runtime& rt, testing::FakeAws& fake, const std::string& ca, const std::string& target,
                       const std::function<void(std::uint16_t)>& use) {
  test::BenchAgent cpp(std::filesystem::path(ca).parent_path(), target);
  if (!cpp.running()) {
    std::fprintf(stderr, "calderix-ssm-bench-agent did not start (build it: ninja calderix-ssm-bench-agent)\n");
    return;
  }
  ::setenv("SSL_CERT_FILE", ca.c_str(), 1);
  fake.control("POST", "/ssm/faults", {{"streamUrl", cpp.stream_url()}});
  testing::TempHome home;
  testing::TempDir data;
  testing::use_fake_ssm(home, fake);
  aws::default_http_client()->set_pool(&rt.blocking_pool());
  auto manager = tunnels::load_tunnel_manager(data.path(), [](const Json&) {});
  if (auto port = start_local_tunnel(rt, manager, "db.internal", 5432)) use(*port);
  testing::run_task(rt, tunnels::stop_all_tunnels(*manager));
  aws::default_http_client()->set_pool(nullptr);
  testing::forget_fake_ssm();
  if (const std::string seen = cpp.finish(); seen.find("error:") != std::string::npos) {
    std::fprintf(stderr, "the C++ agent saw: %s\n", seen.c_str());
  }
}

// The burst through a tunnel's local listener and the C++ agent, beside the same downloads
// straight from the destination over loopback TCP.
void burst_rows(Runtime& rt, testing::FakeAws& fake, const std::string& ca) {
  const std::size_t count = std::getenv("CALDERIX_BENCH_BURST") ? std::stoul(std::getenv("CALDERIX_BENCH_BURST")) : 50;
  const std::uint64_t each =
      (std::getenv("CALDERIX_BENCH_BURST_MB") ? std::stoull(std::getenv("CALDERIX_BENCH_BURST_MB")) : 20) * 1000 * 1000;
  const std::chrono::seconds settle(
      std::getenv("CALDERIX_BENCH_SETTLE_SECONDS") ? std::stoul(std::getenv("CALDERIX_BENCH_SETTLE_SECONDS")) : 120);
  PatternSource source(each);
  std::printf("burst: %zu downloads of %.0f MB at once, resident memory %lld s after the last ended\n", count,
              static_cast<double>(each) / 1e6, static_cast<long long>(settle.count()));
  const auto print = [](const char* name, const BurstFigures& f, std::size_t count) {
    std::printf("%-15s before %7.1f MiB  peak %7.1f MiB  after %7.1f MiB (%.2fx the start)  %zu of %zu byte-exact\n",
                name, f.before, f.peak, f.after, f.after / std::max(f.before, 1.0), f.exact, count);
  };
  // The peer first: what the downloads cost this process without a tunnel (its threads, the
  // source's) is in the start of the tunnel's row then.
  print("burst/tcp", burst(source.port(), count, each, settle), count);
  through_cpp_agent(rt, fake, ca, "127.0.0.1:" + std::to_string(source.port()),
                    [&](std::uint16_t port) { print("burst/tunnel", burst(port, count, each, settle), count); });
}

// CALDERIX_BENCH_PG_SHELL through the C++ agent, whose every stream goes to the PostgreSQL
// server: a user's programs through an agent that is not itself the slow end (the Node agent's one
// thread is, once a COPY runs at full speed beside them).
void pg_shell_through_cpp(Runtime& rt, testing::FakeAws& fake, const std::string& ca, const char* shell) {
  const char* pg = std::getenv("CALDERIX_TUNNEL_PG_PORT");
  if (!pg) {
    std::fprintf(stderr, "CALDERIX_BENCH_PG_SHELL needs CALDERIX_TUNNEL_PG_PORT (tools/services.d/tunnel_peers.sh)\n");
    return;
  }
  through_cpp_agent(rt, fake, ca, std::string("127.0.0.1:") + pg, [shell](std::uint16_t port) {
    ::setenv("CALDERIX_TUNNEL_LOCAL_PORT", std::to_string(port).c_str(), 1);
    const int status = std::system(shell);
    std::printf("CALDERIX_BENCH_PG_SHELL/cpp: exit %d\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  });
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t total = (argc > 1 ? std::stoul(argv[1]) : 1024) * 1000 * 1000;
  const std::string peers = std::getenv("CALDERIX_BENCH_AGENT") ? std::getenv("CALDERIX_BENCH_AGENT") : "both";
  if (!std::getenv("CALDERIX_SOURCE_DIR")) ::setenv("CALDERIX_SOURCE_DIR", CALDERIX_BENCH_SOURCE_DIR, 1);
  testing::FakeAws fake;
  if (!fake.available()) {
    std::fprintf(stderr, "the fake AWS endpoint did not start\n");
    return 1;
  }
  const Json agent = fake.control("GET", "/ssm/agent");
  const std::string ca = agent["caFile"].get<std::string>();
  ::setenv("SSL_CERT_FILE", ca.c_str(), 1);
  test::TcpServer echo(true);
  const int echo_port = echo.port();
  fake.control("POST", "/ssm/destinations", {{"db.internal:5432", "127.0.0.1:" + std::to_string(echo_port)}});

  // The program's own runtime (as src/app sets it up: min(4, cores) threads, at least 2);
  // CALDERIX_BENCH_WORKERS=N sets the thread count instead, to compare.
  Runtime::Options threads{};
  if (const char* n = std::getenv("CALDERIX_BENCH_WORKERS")) threads.workers = static_cast<unsigned>(std::atoi(n));
  Runtime rt{threads};
  std::printf("%zu MB each way\n", total / 1000000);
  if (peers == "both" || peers == "node") {
    agent_rows(rt, fake, "node", "", static_cast<std::uint16_t>(agent["port"].get<int>()), total);
    if (const Json seen = fake.control("GET", "/ssm/agent"); !seen["errors"].empty()) {
      std::fprintf(stderr, "the Node agent saw: %s\n", seen["errors"].dump().c_str());
    }
  }
  if (peers == "both" || peers == "cpp") {
    test::BenchAgent cpp(std::filesystem::path(ca).parent_path(), "127.0.0.1:" + std::to_string(echo_port));
    if (!cpp.running()) {
      std::fprintf(stderr, "calderix-ssm-bench-agent did not start (build it: ninja calderix-ssm-bench-agent)\n");
    } else {
      agent_rows(rt, fake, "cpp", cpp.stream_url(), cpp.port(), total);
      if (const std::string seen = cpp.finish(); seen.find("error:") != std::string::npos) {
        std::fprintf(stderr, "the C++ agent saw: %s\n", seen.c_str());
      }
    }
  }
  if (row_wanted("burst")) burst_rows(rt, fake, ca);
  if (const char* shell = std::getenv("CALDERIX_BENCH_PG_SHELL"); shell && std::getenv("CALDERIX_BENCH_ROWS") && row_wanted("pgshell")) {
    pg_shell_through_cpp(rt, fake, ca, shell);
  }
  if (row_wanted("tcp")) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(echo_port));
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    reset_peak();
    const CpuMark mark;
    report("tcp", total, pump(fd, total), mark);
    ::close(fd);
  }
  rt.shutdown();
  const auto& kept = rates();
  // The summary rows: the session's own streams, then connections through the local listener.
  struct Path {
    const char* row;
    const char* one;
    const char* many;
    const char* title;
  };
  for (const Path path : {Path{"tunnel", "one stream", " streams", "SSM tunnel, {} of one session"},
                          Path{"listener", "one connection", " connections", "SSM tunnel through the local listener, {}"}}) {
    for (const char* peer : {"cpp", "node"}) {
      for (const char* streams : {"", " x4", " x16"}) {
        const auto ours = kept.find(std::string(path.row) + streams + "/" + peer);
        const auto tcp = kept.find("tcp");
        if (ours == kept.end() || tcp == kept.end()) continue;
        const std::string label = *streams ? std::string(streams + 2) + path.many : std::string(path.one);
        std::string title = path.title;
        title.replace(title.find("{}"), 2, label);
        bench::print_row(title + ", " + peer + " agent (peer: loopback TCP; target 300 MB/s in total, or 0.2)",
                         bench::value_text(ours->second.first, "MB/s"), bench::value_text(tcp->second.first, "MB/s"),
                         ours->second.first / tcp->second.first, bench::mib_text(ours->second.second),
                         bench::mib_text(tcp->second.second));
      }
    }
  }
  return 0;
}
