// A saved tunnel of kind valkey for the Valkey tests: one forward to host:6379, the cache ARN
// kTestCacheArn. Answers its id.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tunnels/tunnel_manager.hpp"

namespace calderix::testing {

inline constexpr char kTestCacheArn[] = "arn:aws:elasticache:us-east-1:123456789012:replicationgroup:calderix-test";

inline std::string save_valkey_tunnel(tunnels::TunnelManager& manager, const std::string& host) {
  tunnels::SavedTunnel t;
  t.name = "cache";
  t.profile = "dev";
  t.region = "us-east-1";
  t.instance_id = "i-0123456789abcdef0";
  t.kind = tunnels::TargetKind::Valkey;
  t.resource = kTestCacheArn;
  t.forwards = {{host, 6379}};
  auto saved = manager.save_definition(std::move(t));
  if (auto* refusal = std::get_if<std::string>(&saved)) ADD_FAILURE() << *refusal;
  return std::get<Json>(saved)["tunnels"].back()["id"].get<std::string>();
}

}  // namespace calderix::testing
