// Kafka read and decode side by side in one run: a topic of 1 KiB values in librdkafka's mock
// cluster, behind the MSK front in its TLS-only mode, paged to the end with kafka_read_messages
// (TLS and AWS_MSK_IAM through a stand-in tunnel, 5,000 messages a call, as the Messages view
// pages; each answer written as the wire text the page receives) beside
// `kcat -C -e -o beginning -q` over TLS to the same front. Both codecs (lz4 and zstd) at a
// tenth of the records and at all of them, so the peak memory of this process can be compared
// between the two sizes. kcat's peak memory is read from its /proc status while it runs.
//
// Before the timed reads both readers read one message once, so that neither pays for the
// front's first connections (its start-up and the first IAM check): the page has the cluster's
// connections open from the topic list before it pages messages.
//
// The mock keeps only a few MiB per partition, so a topic gets one partition per 5,000 records
// produced (at least 6) to hold them all. Measured so (load 1-2, 4 runtime workers), before the
// pool kept fetch answers:
//   lz4 100 k (20 partitions)   ours 2.08 s, kcat 5.46 s, ratio 0.38; peak 75 MiB
//   zstd 100 k (20 partitions)  ours 1.70 s, kcat 5.05 s, ratio 0.34; peak 87 MiB
//   lz4 1 M (200 partitions)    ours 189 s, kcat 86 s, ratio 2.20; peak 89 MiB
//   zstd 1 M (200 partitions)   ours 203 s, kcat 78 s, ratio 2.60; peak 91 MiB
// The mock answers one batch per partition a Fetch, and kcat's producer writes batches of a few
// records, so each page of 5,000 over 200 partitions waited for about a thousand rounds with a
// broker. With the pool keeping decoded answers and fetching ahead for the partitions still
// being read (the cache's counters are printed under each row), at least 8 KiB held for each:
//   lz4 100 k   ours 1.78 s, kcat 5.79 s, ratio 0.31; peak 81 MiB
//   zstd 100 k  ours 1.26 s, kcat 5.03 s, ratio 0.25; peak 88 MiB
//   lz4 1 M     ours 49.9 s, kcat 54.2 s, ratio 0.92; peak 103 MiB
//   zstd 1 M    ours 40.4 s, kcat 48.2 s, ratio 0.84; peak 111 MiB
// (At least 16 KiB held: 1 M in ratios 0.74-0.95 with peaks of 111-142 MiB.) What memory grows
// by goes with the partitions read (what the cache holds for each), not with the records.
//
// Usage: bench_kafka_read [records, default 1000000] [partitions of the full-size topics, default
// one per 5,000 records] [MiB of decoded fetch answers the pool keeps, default the program's;
// 0 keeps none]. Needs kcat, node and openssl; run from the source folder or with
// CALDERIX_SOURCE_DIR set.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "kafka/cluster_pool.hpp"
#include "kafka/kafka_peers.hpp"
#include "kafka/msk_front.hpp"
#include "peak_memory.hpp"
#include "shell/bridge_wire.hpp"
#include "shell/page_call.hpp"
#include "support/aws_profiles.hpp"
#include "support/command_harness.hpp"
#include "support/temp_home.hpp"
#include "support/tunnel_stand_in.hpp"
#include "tunnels/tunnel_manager.hpp"
#include "bench_row.hpp"

namespace {

using namespace calderix;
using namespace calderix::testing;
using bench::peak_mib;
using bench::reset_peak;

std::string mock_program() {
  if (const char* p = std::getenv("CALDERIX_KAFKA_MOCK")) return p;
  std::error_code ec;
  auto here = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  return (here.parent_path() / "tests/fakes/kafka/calderix-kafka-mock").string();
}

// Writes `count` records of 1 KiB values (half random hex, half text) with kcat -P.
bool produce(const std::string& bootstrap, const std::string& topic, const std::string& codec, std::size_t count) {
  std::string command = "kcat -P -b " + bootstrap + " -t " + topic + " -z " + codec +
                        " -K '|' -X queue.buffering.max.messages=1000000 -X batch.num.messages=10000 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "w");
  if (!pipe) return false;
  std::mt19937_64 random(42);
  static const char* hex = "0123456789abcdef";
  std::string line;
  for (std::size_t i = 0; i < count; ++i) {
    line = "key-" + std::to_string(i % 1000) + "|{\"order\":" + std::to_string(i) + ",\"note\":\"";
    while (line.size() < 512) line += hex[random() & 15];
    while (line.size() < 1024 + 8) line += "paid by card at the checkout ";
    line.resize(1024 + 8);
    line += "\"}\n";
    std::fwrite(line.data(), 1, line.size(), pipe);
  }
  return ::pclose(pipe) == 0;
}

struct Result {
  double seconds = 0;
  double wire = 0;  // of which making the pages' wire text
  double cpu = 0;  // this process's user and system time while it read
  std::size_t messages = 0;
  double peak = 0;  // MiB
  double resident_before = 0;  // MiB resident when the read started
};

double resident_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

using calderix::bench::cpu_seconds;

// One page call as the window makes it: the command dispatched, its answer taken from the reply
// and written as the wire text the page receives (the page's side of a call, and what kcat's
// printing stands beside).
struct PageCall {
  Json value;
  double wire_seconds = 0;  // making the wire text of the answer
};

PageCall call_as_page(CommandHarness& harness, const std::string& name, Json args) {
  struct Slot {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<std::pair<bool, Json>> answer;
  };
  auto slot = std::make_shared<Slot>();
  ReplyHandle reply([slot](bool ok, Json value) {
    std::lock_guard l(slot->mu);
    slot->answer.emplace(ok, std::move(value));
    slot->cv.notify_all();
  });
  if (!harness.backend().dispatcher().dispatch(CommandCall{.name = name, .args = std::move(args), .reply = reply}))
    return {};
  std::unique_lock l(slot->mu);
  slot->cv.wait_for(l, std::chrono::minutes(5), [&] { return slot->answer.has_value(); });
  if (!slot->answer) return {};
  PageCall out;
  const auto wire_start = std::chrono::steady_clock::now();
  const auto wire = wire_reply(1, slot->answer->first, slot->answer->second, "call");
  out.wire_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wire_start).count();
  if (slot->answer->first) out.value = std::move(slot->answer->second);
  else std::fprintf(stderr, "%s: %s\n", name.c_str(), slot->answer->second.dump().c_str());
  return out;
}

Result read_ours(CommandHarness& harness, const std::string& tunnel_id, const std::string& topic) {
  reset_peak();
  Result r;
  r.resident_before = resident_mib();
  const double cpu_start = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  Json request{{"topic", topic},     {"partitions", nullptr}, {"start", {{"kind", "earliest"}}},
               {"limit", 5000},      {"previewBytes", 65536}, {"isolation", "readUncommitted"},
               {"filter", nullptr},  {"key", nullptr}};
  for (;;) {
    auto call = call_as_page(harness, "kafka_read_messages", Json{{"tunnelId", tunnel_id}, {"request", request}});
    r.wire += call.wire_seconds;
    Json answer = std::move(call.value);
    if (!answer.is_object()) break;
    r.messages += answer["messages"].size();
    if (answer["reachedEnd"].get<bool>() || answer["messages"].empty()) break;
    Json positions = Json::array();
    for (const auto& p : answer["positions"])
      positions.push_back(Json{{"partition", p["partition"]}, {"offset", p["nextOffset"]}});
    request["positions"] = std::move(positions);
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.cpu = cpu_seconds() - cpu_start;
  r.peak = peak_mib();
  return r;
}

// kcat's peak memory, read from its /proc status while it runs (a spawned child's rusage also
// counts the parent's memory from before its exec).
double child_peak_mib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// kcat as a child of its own.
Result read_kcat(std::uint16_t port, const std::string& ca, const std::string& topic) {
  Result r;
  std::vector<std::string> argv{"kcat", "-C", "-b", "127.0.0.1:" + std::to_string(port), "-X", "security.protocol=ssl",
                                "-X", "ssl.ca.location=" + ca, "-t", topic, "-e", "-o", "beginning", "-q"};
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  int out[2];
  if (::pipe(out) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const bool started = posix_spawnp(&pid, "kcat", &actions, nullptr, args.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  static char buffer[1 << 16];
  auto looked = start;
  for (ssize_t n; started && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    for (ssize_t i = 0; i < n; ++i) r.messages += buffer[i] == '\n';
    if (auto now = std::chrono::steady_clock::now(); now - looked > std::chrono::milliseconds(20)) {
      r.peak = std::max(r.peak, child_peak_mib(pid));
      looked = now;
    }
  }
  r.peak = std::max(r.peak, child_peak_mib(pid));  // its status stays readable until it is waited for
  ::close(out[0]);
  int status = 0;
  rusage usage{};
  if (started) ::wait4(pid, &status, 0, &usage);
  r.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t records = argc > 1 ? std::stoul(argv[1]) : 1000000;
  const std::size_t full_partitions = argc > 2 ? std::stoul(argv[2]) : 0;
  const std::size_t cache_bytes = argc > 3 ? std::stoul(argv[3]) << 20 : kafka::kDefaultFetchCacheBytes;
  if (std::system("command -v kcat >/dev/null && command -v node >/dev/null") != 0) {
    std::fprintf(stderr, "bench_kafka_read needs kcat and node\n");
    return 77;
  }
  TempHome home;
  const std::vector<std::pair<std::string, std::size_t>> topics{
      {"lz4", records / 10}, {"zstd", records / 10}, {"lz4", records}, {"zstd", records}};
  std::vector<std::string> args{mock_program(), "--brokers", "3"};
  // The mock cluster keeps a bounded log per partition (a few MiB), so the large topics get
  // enough partitions to hold every record produced.
  for (std::size_t i = 0; i < topics.size(); ++i) {
    const std::size_t partitions = full_partitions != 0 && topics[i].second == records
                                       ? full_partitions
                                       : std::max<std::size_t>(6, topics[i].second / 5000);
    args.push_back("--topic");
    args.push_back("t" + std::to_string(i) + ":" + std::to_string(partitions));
  }
  PeerProcess mock(args);
  const std::string bootstrap = mock.first_line();
  if (bootstrap.empty()) {
    std::fprintf(stderr, "the mock cluster did not start (%s)\n", args[0].c_str());
    return 1;
  }
  for (std::size_t i = 0; i < topics.size(); ++i) {
    std::printf("producing %zu records with %s into t%zu...\n", topics[i].second, topics[i].first.c_str(), i);
    std::fflush(stdout);
    if (!produce(bootstrap, "t" + std::to_string(i), topics[i].first, topics[i].second)) return 1;
  }
  MskFront front(bootstrap, {"--tls-only", "--advertise", "self"});
  if (!front.running()) {
    std::fprintf(stderr, "the MSK front did not start\n");
    return 1;
  }
  const std::string ca = std::getenv("SSL_CERT_FILE");
  write_aws_profiles(home, "[profile dev]\nregion = eu-west-1\n",
                     static_keys("dev", "AKIDEXAMPLE", "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"));
  kafka::reset_kafka_pools();
  kafka::set_pool_settings({.fetch_cache_bytes = cache_bytes});
  // The program's own runtime sizes (workers min(4, cores)), not the tests' single worker.
  CommandHarness harness(BackendOptions{.runtime = {}, .open_activity_log = false, .install_panic_hook = false},
                         std::chrono::minutes(5));
  auto& manager = *harness.backend().app().state<tunnels::TunnelManager>();
  std::vector<tunnels::Forward> forwards;
  for (auto port : front.ports()) forwards.push_back({"127.0.0.1", port});
  const std::string tunnel_id = save_msk_tunnel(manager, forwards);
  run_stand_in_tunnel(manager, tunnel_id, [](const tunnels::Forward& f) { return std::optional<std::uint16_t>(f.port); });

  {
    Json warm{{"topic", "t0"},    {"partitions", nullptr}, {"start", {{"kind", "earliest"}}},
              {"limit", 1},       {"previewBytes", 65536}, {"isolation", "readUncommitted"},
              {"filter", nullptr}, {"key", nullptr}};
    call_as_page(harness, "kafka_read_messages", Json{{"tunnelId", tunnel_id}, {"request", warm}});
    const std::string kcat_warm = "kcat -C -b 127.0.0.1:" + std::to_string(front.ports()[0]) +
                                  " -X security.protocol=ssl -X ssl.ca.location=" + ca +
                                  " -t t0 -o beginning -c 1 -q >/dev/null 2>&1";
    if (std::system(kcat_warm.c_str()) != 0) std::fprintf(stderr, "kcat could not read one message\n");
  }
  // "wire s": of ours, the time spent making the wire text of the answers; "read ratio" leaves it out.
  // "from MiB": of ours, the resident memory when the read started (earlier reads included).
  std::printf("\n%-6s %9s %9s | %8s %8s %8s %9s %8s %9s | %8s %8s %9s %9s | %6s %10s\n", "codec", "produced",
              "in topic", "ours s", "wire s", "cpu s", "msg/s", "from MiB", "peak MiB", "kcat s", "cpu s", "msg/s", "peak MiB",
              "ratio", "read ratio");
  for (std::size_t i = 0; i < topics.size(); ++i) {
    const std::string topic = "t" + std::to_string(i);
    Result ours = read_ours(harness, tunnel_id, topic);
    Result kcat = read_kcat(front.ports()[0], ca, topic);
    // Should the mock still have dropped old records, both readers must see the same ones.
    std::printf("%-6s %9zu %9zu | %8.2f %8.2f %8.2f %9.0f %8.1f %9.1f | %8.2f %8.2f %9.0f %9.1f | %6.2f %10.2f%s\n",
                topics[i].first.c_str(), topics[i].second, kcat.messages, ours.seconds, ours.wire, ours.cpu,
                ours.messages / ours.seconds, ours.resident_before, ours.peak, kcat.seconds, kcat.cpu, kcat.messages / kcat.seconds,
                kcat.peak, ours.seconds / kcat.seconds, (ours.seconds - ours.wire) / kcat.seconds,
                ours.messages == kcat.messages ? "" : "  (ours read a different count)");
    if (ours.seconds > 0 && kcat.seconds > 0)
      bench::print_row("Kafka paging, " + std::to_string(topics[i].second) + " records, " + topics[i].first + " (peer: kcat -C)",
                       bench::value_text(ours.messages / ours.seconds, "msg/s", 0),
                       bench::value_text(kcat.messages / kcat.seconds, "msg/s", 0), kcat.seconds / ours.seconds,
                       bench::mib_text(ours.peak), bench::mib_text(kcat.peak));
    auto& cache = kafka::kafka_client_for_tunnel(manager, tunnel_id)->fetch_cache();
    auto stats = cache.stats();
    std::printf("       fetch targets so far: %llu answered from kept batches (%llu batches), %llu sent to brokers "
                "(%llu batches, %llu kept) in %llu requests with %llu ahead; %.1f MiB kept (at most %.1f)\n",
                static_cast<unsigned long long>(stats.hits), static_cast<unsigned long long>(stats.batches_served),
                static_cast<unsigned long long>(stats.misses), static_cast<unsigned long long>(stats.batches_fetched),
                static_cast<unsigned long long>(stats.batches_kept), static_cast<unsigned long long>(stats.requests),
                static_cast<unsigned long long>(stats.fetched_ahead),
                static_cast<double>(cache.bytes()) / 1048576.0, static_cast<double>(stats.peak_bytes) / 1048576.0);
    std::fflush(stdout);
  }
  kafka::reset_kafka_pools();
  return 0;
}
