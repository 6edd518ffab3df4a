// The brokers of one running MSK tunnel as the Kafka client holds them: one pool per tunnel in
// a process-wide map, one connection slot per broker address (one connection, one request at
// a time, holders served in order), the broker list of the last Metadata answer, and the AWS
// configuration loaded once per pool. A background task drops the pools of stopped tunnels and
// closes connections left idle. Commands run their bodies through run_with_retry.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/clock.hpp"
#include "core/runtime.hpp"
#include "core/async_lock.hpp"
#include "kafka/broker_connection.hpp"
#include "kafka/fetch_cache.hpp"
#include "kafka/kafka_timers.hpp"
#include "tunnels/tunnel_records.hpp"

namespace calderix::aws {
class CredentialsProvider;
}
namespace calderix::tunnels {
class TunnelManager;
}

namespace calderix::kafka {

struct ConnectionSlot {
  AsyncLock lock;
  std::unique_ptr<BrokerConnection> connection;
};

// A slot held by one task; given back when dropped.
class HeldSlot {
 public:
  explicit HeldSlot(std::shared_ptr<ConnectionSlot> slot) : slot_(std::move(slot)) {}
  HeldSlot(HeldSlot&& other) noexcept = default;
  HeldSlot& operator=(HeldSlot&&) = delete;
  ~HeldSlot() {
    if (slot_) slot_->lock.unlock();
  }
  BrokerConnection* connection() const { return slot_->connection.get(); }
  void put(std::unique_ptr<BrokerConnection> connection) { slot_->connection = std::move(connection); }
  void close() { slot_->connection.reset(); }

 private:
  std::shared_ptr<ConnectionSlot> slot_;
};

class KafkaTunnelConnector;
// Opens one connection to host:port through the connector's tunnel.
using ConnectionOpener =
    std::function<Task<std::unique_ptr<BrokerConnection>>(KafkaTunnelConnector&, std::string, std::uint16_t)>;

struct AwsAccess {
  std::string region;
  std::shared_ptr<aws::CredentialsProvider> credentials;
};

class KafkaTunnelConnector {
 public:
  KafkaTunnelConnector(std::string tunnel_id, std::string profile, std::string region, tunnels::TunnelManager& manager,
                       ConnectionOpener opener, KafkaTimers timers, const Clock& clock);

  const std::string& tunnel_id() const { return tunnel_id_; }
  tunnels::TunnelManager& manager() const { return manager_; }
  const KafkaTimers& timers() const { return timers_; }
  const Clock& clock() const { return clock_; }

  Task<std::unique_ptr<BrokerConnection>> connect(std::string host, std::uint16_t port);
  // The running tunnel's forwards, or "Start the tunnel first (Tunnels page)." (Fatal).
  std::vector<tunnels::Forward> broker_forwards() const;
  // The forward that serves a broker: same host (ASCII case aside) and port, else same host.
  tunnels::Forward broker_forward_address(const std::string& host, std::int32_t port) const;
  bool is_running() const;
  // The pool's AWS configuration, loaded by the first opening that needs it.
  Task<AwsAccess> aws_access();

 private:
  std::string tunnel_id_, profile_, region_;
  tunnels::TunnelManager& manager_;
  ConnectionOpener opener_;
  KafkaTimers timers_;
  const Clock& clock_;
  AsyncLock config_lock_;
  std::optional<AwsAccess> config_;
};

class KafkaClusterPool {
 public:
  explicit KafkaClusterPool(std::shared_ptr<KafkaTunnelConnector> connector,
                            std::size_t fetch_cache_bytes = kDefaultFetchCacheBytes)
      : connector_(std::move(connector)), fetch_cache_(fetch_cache_bytes) {}
  KafkaTunnelConnector& connector() const { return *connector_; }
  // Decoded Fetch answers of this cluster, gone with the pool.
  FetchCache& fetch_cache() { return fetch_cache_; }
  const KafkaTimers& timers() const { return connector_->timers(); }

  Task<HeldSlot> checkout_connection(std::string host, std::uint16_t port);
  Task<HeldSlot> connect_bootstrap();
  Task<HeldSlot> connection_for_broker(std::int32_t broker_id);

  void replace_broker_list(const std::vector<std::pair<std::int32_t, std::pair<std::string, std::int32_t>>>& brokers);
  std::vector<std::int32_t> list_broker_ids() const;
  void close_idle_connections(std::chrono::steady_clock::duration idle);
  // How many slots hold an open connection (for tests and diagnostics).
  std::size_t open_connections() const;

 private:
  std::shared_ptr<KafkaTunnelConnector> connector_;
  mutable std::mutex slots_mu_;
  std::map<std::pair<std::string, std::uint16_t>, std::shared_ptr<ConnectionSlot>> slots_;
  mutable std::mutex brokers_mu_;
  std::map<std::int32_t, std::pair<std::string, std::int32_t>> brokers_;
  FetchCache fetch_cache_;
};

// What the process-wide pool map builds pools with; tests swap the opener and timers.
struct PoolSettings {
  ConnectionOpener opener;  // empty: TLS and MSK IAM through the tunnel
  KafkaTimers timers;
  const Clock* clock = &system_clock();
  std::size_t fetch_cache_bytes = kDefaultFetchCacheBytes;  // 0: no cache
};
void set_pool_settings(PoolSettings settings);

// The tunnel's pool, created on first use; Fatal errors for a missing, non-MSK or stopped tunnel.
// The first call that finds its tunnel running starts the maintenance task on the runtime
// (none given: not started).
std::shared_ptr<KafkaClusterPool> kafka_client_for_tunnel(tunnels::TunnelManager& manager,
                                                          const std::string& tunnel_id, Runtime* runtime = nullptr);
// Drops every pool (tests).
void reset_kafka_pools();

// One pass of the maintenance task: pools of stopped tunnels dropped, idle connections closed.
void maintain_kafka_pools();

// Runs a body once more after a pause when it fails with a Connection or Retriable error.
template <class F>
auto run_with_retry(F body, std::chrono::milliseconds pause) -> decltype(body()) {
  try {
    auto first = body();
    co_return co_await std::move(first);
  } catch (const KafkaError& e) {
    if (!e.transient()) throw;
  }
  co_await sleep_for(pause);
  auto second = body();
  co_return co_await std::move(second);
}

}  // namespace calderix::kafka
