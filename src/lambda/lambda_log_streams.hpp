// The recent log streams of a function's log group and the newest events of one stream, each
// answer kept for 30 seconds per (profile, log group[, stream]) so that coming back to a
// function or a stream asks AWS again only when the answer has aged.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "aws/loaders.hpp"
#include "core/clock.hpp"
#include "core/json/json.hpp"
#include "core/runtime.hpp"

namespace calderix::lambda {

class LambdaLogCacheState {
 public:
  static constexpr std::chrono::seconds kFreshFor{30};

  explicit LambdaLogCacheState(const Clock& clock = system_clock()) : clock_(clock) {}

  // A copy of the fresh list under the key; a stale entry is removed and gives none.
  std::optional<Json> lookup_log_streams(const std::string& profile, const std::string& group);
  std::optional<Json> lookup_log_events(const std::string& profile, const std::string& group, const std::string& stream);
  void store_log_streams(const std::string& profile, const std::string& group, Json streams);
  void store_log_events(const std::string& profile, const std::string& group, const std::string& stream, Json events);

 private:
  using Stamp = std::chrono::steady_clock::time_point;
  template <class Key>
  std::optional<Json> lookup(std::mutex& mu, std::map<Key, std::pair<Stamp, Json>>& map, const Key& key);

  const Clock& clock_;
  std::mutex streams_mu_;
  std::map<std::tuple<std::string, std::string>, std::pair<Stamp, Json>> streams_;
  std::mutex events_mu_;
  std::map<std::tuple<std::string, std::string, std::string>, std::pair<Stamp, Json>> events_;
};

// {streams}: the 20 most recently active streams, newest first.
Task<Json> list_lambda_log_streams(aws::AwsProfileClientState& clients, LambdaLogCacheState& cache, std::string profile,
                                   std::string log_group, bool force_refresh,
                                   aws::ConfigLoader base = aws::new_config_loader());
// {records}: the newest 200 events of the stream, oldest first.
Task<Json> get_lambda_log_stream(aws::AwsProfileClientState& clients, LambdaLogCacheState& cache, std::string profile,
                                 std::string log_group, std::string log_stream, bool force_refresh,
                                 aws::ConfigLoader base = aws::new_config_loader());

}  // namespace calderix::lambda
