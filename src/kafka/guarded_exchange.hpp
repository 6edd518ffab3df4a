// The standard way an operation runs one request on a held slot: the slot must hold a
// connection, the version is negotiated, the round trip is bounded by the exchange limit (a
// Fetch also by its max wait), a success stamps the connection's last use, and a Connection
// failure closes the connection so the next checkout opens a new one.
#pragma once

#include <chrono>
#include <exception>
#include <optional>

#include "core/with_timeout.hpp"
#include "kafka/cluster_pool.hpp"

namespace calderix::kafka {

template <class Request>
Task<typename Request::Response> guarded_exchange(HeldSlot& held, const Request& request, std::int16_t program_max,
                                                  const KafkaTimers& timers, const Clock& clock,
                                                  std::chrono::milliseconds extra = {}) {
  auto* connection = held.connection();
  if (!connection) throw kafka_connection_error(texts::kConnectionClosed);
  auto version = negotiate_api_version(connection->versions, Request::kApiKey, program_max);
  std::optional<typename Request::Response> answer;
  std::optional<KafkaError> failure;
  try {
    auto exchange = round_trip(*connection, request, version);
    answer = co_await with_timeout(std::move(exchange), timers.exchange + std::max(extra, std::chrono::milliseconds{}));
    if (!answer) failure = kafka_connection_error(texts::kNoAnswerInTime);
  } catch (const KafkaError& e) {
    failure = e;
  }
  if (failure) {
    if (failure->kind() == KafkaErrorKind::Connection) held.close();
    throw *failure;
  }
  connection->last_used = clock.steady_now();
  co_return std::move(*answer);
}

}  // namespace calderix::kafka
