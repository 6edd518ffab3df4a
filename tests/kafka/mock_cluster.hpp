// The librdkafka mock cluster for Kafka tests (tests/fakes/kafka), started per test with its
// brokers and topics, and kcat to produce into it. Tests skip when the program or kcat is
// missing.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kafka/kafka_peers.hpp"
#include "tunnels/tunnel_records.hpp"

namespace calderix::testing {

class MockKafka {
 public:
  // args: "--brokers", "3", "--topic", "orders:4" ...
  explicit MockKafka(std::vector<std::string> args) {
    // Built beside the test programs (build/tests/fakes/kafka).
    std::error_code ec;
    auto here = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
    std::string program = (here / "fakes/kafka/calderix-kafka-mock").string();
    if (!std::filesystem::exists(program)) return;
    args.insert(args.begin(), program);
    process_ = std::make_unique<PeerProcess>(std::move(args));
    const std::string& line = process_->first_line();
    bootstrap_ = line;
    std::size_t at = 0;
    while (at < line.size()) {
      auto end = line.find(',', at);
      if (end == std::string::npos) end = line.size();
      auto address = line.substr(at, end - at);
      auto colon = address.rfind(':');
      brokers_.push_back({address.substr(0, colon), static_cast<std::uint16_t>(std::stoi(address.substr(colon + 1)))});
      at = end + 1;
    }
  }
  MockKafka(const MockKafka&) = delete;
  MockKafka& operator=(const MockKafka&) = delete;

  bool running() const { return !brokers_.empty(); }
  const std::string& bootstrap() const { return bootstrap_; }
  // One forward per broker, as a tunnel to the cluster would list them.
  const std::vector<tunnels::Forward>& brokers() const { return brokers_; }

  // kcat -P with the given options, the lines on its stdin; true when it succeeded.
  bool produce(const std::string& options, const std::string& lines) const {
    std::string command = "kcat -P -b " + bootstrap_ + " " + options + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "w");
    if (!pipe) return false;
    std::fwrite(lines.data(), 1, lines.size(), pipe);
    return ::pclose(pipe) == 0;
  }
  // kcat's JSON lines for a topic, read from the beginning to the end.
  std::string consume_json(const std::string& topic) const {
    std::string command = "kcat -C -J -q -e -o beginning -b " + bootstrap_ + " -t " + topic + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    while (pipe && !std::feof(pipe)) {
      auto n = std::fread(buffer, 1, sizeof buffer, pipe);
      out.append(buffer, n);
    }
    if (pipe) ::pclose(pipe);
    return out;
  }

 private:
  std::unique_ptr<PeerProcess> process_;
  std::string bootstrap_;
  std::vector<tunnels::Forward> brokers_;
};

inline bool have_kcat() { return std::system("command -v kcat >/dev/null 2>&1") == 0; }

}  // namespace calderix::testing
