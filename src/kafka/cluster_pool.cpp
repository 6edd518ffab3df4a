/*
 * Finds or builds the pool of a tunnel and hands out broker connections from it, each under an
 * exclusive slot. A request for a connection goes from a broker id or a bootstrap forward to a
 * slot keyed by address, and a slot without a usable connection is filled through the connector's
 * opener. The mutexes guard only short map accesses and are not held across a co_await; the slot's
 * AsyncLock is what stays held during openings and exchanges. A maintenance pass takes slots
 * without waiting, so it never disturbs one in use.
 */
#include "kafka/cluster_pool.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>

#include "aws/loaders.hpp"
#include "core/errors.hpp"
#include "core/text/ascii.hpp"
#include "core/with_timeout.hpp"
#include "tunnels/tunnel_streams.hpp"

namespace calderix::kafka {

namespace {

// The opener used when the settings supply none. AWS access is resolved first, so a configuration
// failure is reported before a tunnel stream is made.
Task<std::unique_ptr<BrokerConnection>> open_through_tunnel(KafkaTunnelConnector& connector, std::string host,
                                                            std::uint16_t port) {
  auto access = co_await connector.aws_access();
  auto stream = tunnels::connect_through_tunnel(connector.manager(), connector.tunnel_id(), host, port);
  if (auto* text = std::get_if<std::string>(&stream)) throw kafka_fatal_error(*text);
  auto opening = open_broker_connection(std::move(std::get<ssm::LocalStream>(stream)), host, access.region,
                                        access.credentials, connector.timers().exchange, connector.clock());
  co_return co_await std::move(opening);
}

// mu guards pools and settings. maintenance_started is set once and is not cleared by
// reset_kafka_pools, so at most one maintenance loop is started per process.
struct PoolMap {
  std::mutex mu;
  std::map<std::string, std::shared_ptr<KafkaClusterPool>> pools;
  PoolSettings settings;
  std::atomic<bool> maintenance_started{false};
};

// Never destroyed: connections must not outlive the runtime's loop at exit, so the map is
// left to the process's end rather than torn down after the runtime.
PoolMap& pool_map() {
  static PoolMap* map = new PoolMap;
  return *map;
}

// Sleeps before each pass, so the first one comes a full interval after the start. The interval is
// fixed at that point; later set_pool_settings calls do not alter it.
Task<void> maintenance_loop(std::chrono::milliseconds interval) {
  for (;;) {
    co_await sleep_for(interval);
    maintain_kafka_pools();
  }
}

}  // namespace

// The manager and the clock are kept as references and must outlive the connector. An empty opener
// selects open_through_tunnel.
KafkaTunnelConnector::KafkaTunnelConnector(std::string tunnel_id, std::string profile, std::string region,
                                           tunnels::TunnelManager& manager, ConnectionOpener opener,
                                           KafkaTimers timers, const Clock& clock)
    : tunnel_id_(std::move(tunnel_id)),
      profile_(std::move(profile)),
      region_(std::move(region)),
      manager_(manager),
      opener_(opener ? std::move(opener) : ConnectionOpener(open_through_tunnel)),
      timers_(timers),
      clock_(clock) {}

Task<std::unique_ptr<BrokerConnection>> KafkaTunnelConnector::connect(std::string host, std::uint16_t port) {
  auto opening = opener_(*this, std::move(host), port);
  co_return co_await std::move(opening);
}

std::vector<tunnels::Forward> KafkaTunnelConnector::broker_forwards() const {
  auto forwards = tunnels::running_tunnel_forwards(manager_, tunnel_id_);
  if (!forwards) throw kafka_fatal_error(texts::kStartTunnel);
  return std::move(*forwards);
}

tunnels::Forward KafkaTunnelConnector::broker_forward_address(const std::string& host, std::int32_t port) const {
  auto forwards = broker_forwards();
  // An exact match wins over an earlier forward with the same host, hence two passes. With
  // forwards b-1:9098 and b-1:9094, asking for b-1:9094 gives the second, while b-1:9096 falls
  // through to the next loop and gives the first.
  for (const auto& f : forwards)
    if (ascii_iequals(f.host, host) && static_cast<std::int32_t>(f.port) == port) return f;
  for (const auto& f : forwards)
    if (ascii_iequals(f.host, host)) return f;
  throw kafka_fatal_error(fmt::format(fmt::runtime(texts::kNoForwardForBroker), host));
}

bool KafkaTunnelConnector::is_running() const { return tunnels::is_tunnel_running(manager_, tunnel_id_); }

Task<AwsAccess> KafkaTunnelConnector::aws_access() {
  // Held throughout the load, so openings that arrive together wait here and then find config_ set
  // instead of loading again.
  co_await config_lock_.lock();
  // Unlocks on each way out, including the throw for a failed load; otherwise later openings would
  // wait forever.
  struct Release {
    AsyncLock& lock;
    ~Release() { lock.unlock(); }
  } release{config_lock_};
  if (config_) co_return *config_;
  std::optional<aws::LoadedConfig> loaded;
  std::string failure;
  try {
    auto load = aws::load_sdk_config(profile_, region_);
    loaded = co_await std::move(load);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  // config_ stays empty after a failure, so the next opening tries the load again.
  if (!loaded) throw kafka_fatal_error(failure);
  config_ = AwsAccess{loaded->region, loaded->config.credentials};
  co_return *config_;
}

Task<HeldSlot> KafkaClusterPool::checkout_connection(std::string host, std::uint16_t port) {
  std::shared_ptr<ConnectionSlot> slot;
  {
    std::lock_guard lock(slots_mu_);
    // Lower-casing makes B-1.example and b-1.example share one slot. Entries are not removed while
    // the pool lives; only the connection inside comes and goes.
    auto& entry = slots_[{ascii_lower(host), port}];
    if (!entry) entry = std::make_shared<ConnectionSlot>();
    slot = entry;
  }
  // Awaited after slots_mu_ is released, so waiting for one busy broker does not block checkouts
  // of others. The shared pointer keeps the slot alive meanwhile.
  co_await slot->lock.lock();
  // Takes over the duty to unlock right after the lock is gained, so the throws below also free
  // the slot.
  HeldSlot held(slot);
  const auto& clock = connector_->clock();
  // A connection past its renewal time is closed here and replaced by a newly authenticated one,
  // before the broker ends the session during an exchange.
  if (auto* c = held.connection(); c && c->renewal && clock.steady_now() >= *c->renewal) held.close();
  if (held.connection()) co_return held;
  auto opening = connector_->connect(host, port);
  auto connection = co_await with_timeout(std::move(opening), timers().opening);
  if (!connection) throw kafka_connection_error(texts::kOpeningTimedOut);
  held.put(std::move(*connection));
  co_return held;
}

Task<HeldSlot> KafkaClusterPool::connect_bootstrap() {
  // Thrown as it stands if there are no forwards. Otherwise each failed forward replaces it, so
  // the caller sees the error of the last one tried.
  std::optional<KafkaError> pending = kafka_fatal_error(texts::kNoBrokerForwards);
  for (const auto& forward : connector_->broker_forwards()) {
    try {
      auto checkout = checkout_connection(forward.host, forward.port);
      co_return co_await std::move(checkout);
    } catch (const KafkaError& e) {
      pending = e;
    }
  }
  throw *pending;
}

Task<HeldSlot> KafkaClusterPool::connection_for_broker(std::int32_t broker_id) {
  std::optional<std::pair<std::string, std::int32_t>> address;
  {
    // The address is copied out so that the mutex is free before the connection is awaited.
    std::lock_guard lock(brokers_mu_);
    if (auto it = brokers_.find(broker_id); it != brokers_.end()) address = it->second;
  }
  // Retriable, so a body under run_with_retry gets a second attempt, which can succeed if it
  // refreshes the broker list first.
  if (!address) throw kafka_retriable_error(fmt::format(fmt::runtime(texts::kBrokerNotInMetadata), broker_id));
  auto forward = connector_->broker_forward_address(address->first, address->second);
  auto checkout = checkout_connection(forward.host, forward.port);
  co_return co_await std::move(checkout);
}

void KafkaClusterPool::replace_broker_list(
    const std::vector<std::pair<std::int32_t, std::pair<std::string, std::int32_t>>>& brokers) {
  std::lock_guard lock(brokers_mu_);
  // The new list replaces the old one whole, so brokers missing from it become unknown. If an id
  // occurs twice, the later address stays. Open connections are not touched.
  brokers_.clear();
  for (const auto& [id, address] : brokers) brokers_[id] = address;
}

std::vector<std::int32_t> KafkaClusterPool::list_broker_ids() const {
  std::vector<std::int32_t> ids;
  {
    std::lock_guard lock(brokers_mu_);
    for (const auto& entry : brokers_) ids.push_back(entry.first);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

void KafkaClusterPool::close_idle_connections(std::chrono::steady_clock::duration idle) {
  auto now = connector_->clock().steady_now();
  std::lock_guard lock(slots_mu_);
  for (auto& [key, slot] : slots_) {
    // A slot that is locked is in use and therefore not idle; waiting for it here would also hold
    // slots_mu_ and block checkouts.
    if (!slot->lock.try_lock()) continue;
    if (slot->connection && now - slot->connection->last_used >= idle) slot->connection.reset();
    slot->lock.unlock();
  }
}

std::size_t KafkaClusterPool::open_connections() const {
  std::lock_guard lock(slots_mu_);
  std::size_t n = 0;
  for (const auto& [key, slot] : slots_) {
    if (!slot->lock.try_lock()) {
      ++n;  // in use: an opening or an exchange holds it
      continue;
    }
    if (slot->connection) ++n;
    slot->lock.unlock();
  }
  return n;
}

void set_pool_settings(PoolSettings settings) {
  auto& map = pool_map();
  std::lock_guard lock(map.mu);
  // Affects pools built from now on; those already in the map keep the opener, timers and clock
  // they were built with.
  map.settings = std::move(settings);
}

void reset_kafka_pools() {
  auto& map = pool_map();
  std::lock_guard lock(map.mu);
  // Callers that still hold a pool keep it alive; the map merely stops handing it out.
  map.pools.clear();
}

std::shared_ptr<KafkaClusterPool> kafka_client_for_tunnel(tunnels::TunnelManager& manager, const std::string& tunnel_id,
                                                          Runtime* runtime) {
  auto target = tunnels::msk_tunnel_target(manager, tunnel_id);
  if (auto* text = std::get_if<std::string>(&target)) throw kafka_fatal_error(*text);
  auto& map = pool_map();
  if (!tunnels::is_tunnel_running(manager, tunnel_id)) {
    std::lock_guard lock(map.mu);
    // Drops the stopped tunnel's pool at once, without waiting for maintenance, so a restarted
    // tunnel gets a new pool with no old connections or broker list.
    map.pools.erase(tunnel_id);
    throw kafka_fatal_error(texts::kStartTunnel);
  }
  std::lock_guard lock(map.mu);
  // The runtime is tested first, so a call without one leaves the flag unset and a later call can
  // still start the task.
  if (runtime && !map.maintenance_started.exchange(true))
    runtime->spawn("kafka_pool_maintenance", maintenance_loop(map.settings.timers.maintenance));
  // Lookup and creation happen under the same lock, so simultaneous first calls for a tunnel
  // receive the same pool.
  auto& pool = map.pools[tunnel_id];
  if (!pool) {
    const auto& msk = std::get<tunnels::MskTarget>(target);
    auto connector = std::make_shared<KafkaTunnelConnector>(tunnel_id, msk.profile, msk.region, manager,
                                                            map.settings.opener, map.settings.timers,
                                                            *map.settings.clock);
    pool = std::make_shared<KafkaClusterPool>(std::move(connector), map.settings.fetch_cache_bytes);
  }
  return pool;
}

void maintain_kafka_pools() {
  auto& map = pool_map();
  std::vector<std::pair<std::string, std::shared_ptr<KafkaClusterPool>>> copy;
  {
    std::lock_guard lock(map.mu);
    // Works on a copy so that the map stays unlocked while tunnels are queried and connections
    // closed.
    copy.assign(map.pools.begin(), map.pools.end());
  }
  for (auto& [id, pool] : copy) {
    if (pool->connector().is_running()) {
      pool->close_idle_connections(pool->timers().idle_limit);
    } else {
      std::lock_guard lock(map.mu);
      // The pointer is compared because the id may by now belong to a newer pool, built after the
      // copy was taken; that one must stay.
      if (auto it = map.pools.find(id); it != map.pools.end() && it->second == pool) map.pools.erase(it);
    }
  }
}

}  // namespace calderix::kafka
