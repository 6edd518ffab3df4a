// Reading a hash of N fields (default 500, 64-byte values) over TLS from the test redis-server
// (tools/services.d/redis.sh), side by side in one run:
//   ours     valkey_key on an open session: the first page (type, TTL, memory, length and 100
//            fields), then every page to the end of the hash following its cursor;
//   ours+tls the same whole read on a fresh connection each time (TLS handshake and AUTH);
//   redis-cli `redis-cli --tls -r R HSCAN k 0 COUNT N` (R reads on one connection), and one
//            `redis-cli --tls HSCAN k 0 COUNT N` per run (process start, handshake, one read).
// Prints the time per read of each; the first two on one connection take turns, three rounds
// each, and each shows its best round.
//
// Usage: bench_valkey_key [fields, default 500]; needs the CALDERIX_REDIS_* exports.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "aws/credentials/credentials_provider.hpp"
#include "core/text/base64.hpp"
#include "support/fake_aws.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"
#include "support/tunnel_stand_in.hpp"
#include "tunnels/tunnel_manager.hpp"
#include "valkey/browse_commands.hpp"
#include "valkey/cache_connection.hpp"
#include "valkey/valkey_session.hpp"
#include "valkey/valkey_tunnel.hpp"
#include "bench_row.hpp"
#include "peak_memory.hpp"

namespace {

using namespace calderix;
namespace ct = calderix::testing;
using Steady = std::chrono::steady_clock;
constexpr int kReads = 200;
constexpr int kRounds = 3;

double seconds_since(Steady::time_point start) { return std::chrono::duration<double>(Steady::now() - start).count(); }

struct Peer {
  std::string port, tls_port, ca, host;
  std::vector<std::string> cli(std::vector<std::string> args, bool tls = false) const {
    std::vector<std::string> argv{"redis-cli", "-h", "127.0.0.1", "-p", tls ? tls_port : port};
    if (tls) {
      argv.insert(argv.end(), {"--tls", "--cacert", ca, "--sni", host});
    }
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const long fields = argc > 1 ? std::atol(argv[1]) : 500;
  const char* port = std::getenv("CALDERIX_REDIS_PORT");
  const char* tls_port = std::getenv("CALDERIX_REDIS_TLS_PORT");
  const char* ca = std::getenv("CALDERIX_REDIS_CA");
  const char* host = std::getenv("CALDERIX_REDIS_TLS_HOST");
  if (!port || !tls_port || !ca || !host || fields < 1) {
    std::fprintf(stderr, "bench_valkey_key: start the redis service first (tools/services.d/redis.sh)\n");
    return 77;
  }
  ::setenv("SSL_CERT_FILE", ca, 1);
  const Peer peer{port, tls_port, ca, host};
  const std::string user = "bench-valkey-" + std::to_string(::getpid());
  const std::string key = "bench:valkey:" + std::to_string(::getpid());

  ct::capture_output(peer.cli({"ACL", "SETUSER", user, "reset", "on", "nopass", "~*", "+@all"}));
  ct::capture_output(peer.cli({"DEL", key}));
  std::vector<std::string> values(26);
  for (std::size_t c = 0; c < values.size(); ++c) values[c].resize(64, static_cast<char>('a' + c));
  for (long at = 0; at < fields; at += 100) {
    std::vector<std::string> hset{"HSET", key};
    for (long i = at; i < std::min(fields, at + 100); ++i) {
      hset.push_back("field:" + std::to_string(i));
      hset.push_back(values[static_cast<std::size_t>(i % 26)]);
    }
    ct::capture_output(peer.cli(hset));
  }

  Runtime rt{Runtime::Options{1, 1}};
  ct::TempDir dir;
  auto manager = tunnels::load_tunnel_manager(dir.path(), [](const Json&) {});
  const auto tunnel_id = ct::save_valkey_tunnel(*manager, host);
  ct::run_stand_in_tunnel(*manager, tunnel_id, ct::to_loopback_port(static_cast<std::uint16_t>(std::stoi(tls_port))));

  valkey::ValkeyState state(nullptr, valkey::CacheTimers{});
  valkey::CacheAuth auth;
  auth.cache_name = "calderix-bench";
  auth.user_id = user;
  auth.region = "us-east-1";
  aws::Credentials keys;
  keys.access_key_id = "AKIDEXAMPLE";
  keys.secret_access_key = "secret";
  auth.config.credentials = aws::static_credentials(keys);
  const valkey::TunnelTarget target{tunnel_id, host, manager.get(), 6379};
  auto open = [&] {
    auto connection = ct::run_task(rt, valkey::open_connection(target, auth, state.timers()));
    auto session = std::make_shared<valkey::ValkeySession>(target, auth, valkey::CacheIdentity{ct::kTestCacheArn, "calderix-bench", user},
                                                           std::move(connection));
    return state.register_session(std::move(session));
  };
  const std::string encoded = encode_base64(key);
  // The whole hash through valkey_key, `times` over: the first page, then each next cursor;
  // answers the fields of the last read. One task runs every page, as the page's commands run on
  // the runtime one after another, so no hand-off to this thread is counted.
  auto read_all = [&](const std::string& session, int times = 1) {
    return ct::run_task(rt, [](valkey::ValkeyState& state, std::string session, std::string encoded,
                               int times) -> Task<std::size_t> {
      std::size_t read = 0;
      for (int i = 0; i < times; ++i) {
        valkey::KeyRequest request;
        request.key = encoded;
        read = 0;
        for (;;) {
          const Json page = co_await valkey::valkey_key(state, session, request);
          const auto& body = page["body"];
          read += body["entries"].size();
          const auto cursor = body["cursor"].get<std::string>();
          if (cursor == "0") break;
          request.cursor = cursor;
        }
      }
      co_return read;
    }(state, session, encoded, times));
  };

  const auto session = open();
  std::size_t checked = read_all(session);
  const auto n = std::to_string(fields);
  // Ours and redis-cli take turns, kRounds each, and each keeps its best round: a burst of load
  // on the machine then costs neither side alone.
  double ours = 1e9, cli_repeat = 1e9, ours_cpu = 0;
  int rc = 0;
  for (int round = 0; round < kRounds; ++round) {
    const double cpu_before = calderix::bench::cpu_seconds();
    auto start = Steady::now();
    checked = read_all(session, kReads);
    ours = std::min(ours, seconds_since(start) / kReads);
    ours_cpu += (calderix::bench::cpu_seconds() - cpu_before) / (kReads * kRounds);
    start = Steady::now();
    const auto out = ct::capture_output(peer.cli({"-r", std::to_string(kReads), "HSCAN", key, "0", "COUNT", n}, true), &rc);
    cli_repeat = std::min(cli_repeat, seconds_since(start) / kReads);
    if (rc != 0 || out.empty()) std::fprintf(stderr, "redis-cli --tls failed (exit %d)\n", rc);
  }

  auto start = Steady::now();
  constexpr int kFresh = 20;
  for (int i = 0; i < kFresh; ++i) {
    const auto fresh = open();
    read_all(fresh);
    state.close(fresh);
  }
  const double ours_fresh = seconds_since(start) / kFresh;

  start = Steady::now();
  for (int i = 0; i < kFresh; ++i) ct::capture_output(peer.cli({"HSCAN", key, "0", "COUNT", n}, true));
  const double cli_process = seconds_since(start) / kFresh;

  ct::capture_output(peer.cli({"DEL", key}));
  ct::capture_output(peer.cli({"ACL", "DELUSER", user}));

  std::printf("hash of %ld fields (64-byte values), %zu read by valkey_key\n", fields, checked);
  std::printf("%-52s %10.3f ms per read\n", "valkey_key, open session, every page", ours * 1e3);
  std::printf("%-52s %10.3f ms per read\n", "  of which this process's CPU", ours_cpu * 1e3);
  std::printf("%-52s %10.3f ms per read\n", "valkey_key, fresh TLS connection each time", ours_fresh * 1e3);
  std::printf("%-52s %10.3f ms per read\n", "redis-cli --tls -r N HSCAN k 0 COUNT n (one connection)", cli_repeat * 1e3);
  std::printf("%-52s %10.3f ms per read\n", "redis-cli --tls HSCAN k 0 COUNT n (one process each)", cli_process * 1e3);
  std::printf("valkey_key / redis-cli (one connection) = %.2f\n", ours / cli_repeat);
  calderix::bench::print_row("valkey_key, a " + std::to_string(fields) + "-field hash, open session (peer: redis-cli -r N HSCAN; target 0.67)",
                             calderix::bench::value_text(ours * 1e3, "ms", 3),
                             calderix::bench::value_text(cli_repeat * 1e3, "ms", 3), cli_repeat / ours);
  std::printf("valkey_key fresh / redis-cli process = %.2f\n", ours_fresh / cli_process);
  return 0;
}
