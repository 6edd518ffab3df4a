// The redis-server of tools/services.d/redis.sh as the Valkey tests use it: its ports, its test
// CA (trusted through SSL_CERT_FILE, the seam every TLS client of the program reads), redis-cli
// as the oracle, ACL users made per test, and a saved Valkey tunnel whose stand-in carries
// connections to the TLS port.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/fake_aws.hpp"
#include "valkey_tunnel.hpp"

namespace calderix::testing {

class RedisPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* port = std::getenv("CALDERIX_REDIS_PORT");
    const char* tls_port = std::getenv("CALDERIX_REDIS_TLS_PORT");
    const char* ca = std::getenv("CALDERIX_REDIS_CA");
    const char* host = std::getenv("CALDERIX_REDIS_TLS_HOST");
    if (!port || !tls_port || !ca || !host) GTEST_SKIP() << "redis-server is not running (tools/services.d/redis.sh)";
    port_ = static_cast<std::uint16_t>(std::stoi(port));
    tls_port_ = static_cast<std::uint16_t>(std::stoi(tls_port));
    tls_host_ = host;
    ::setenv("SSL_CERT_FILE", ca, 1);
  }
  void TearDown() override {
    for (const auto& user : users_) cli({"ACL", "DELUSER", user});
    ::unsetenv("SSL_CERT_FILE");
  }

  // redis-cli on the plain port; its output without the last line feed.
  std::string cli(std::vector<std::string> args) {
    std::vector<std::string> argv{"redis-cli", "-h", "127.0.0.1", "-p", std::to_string(port_)};
    argv.insert(argv.end(), args.begin(), args.end());
    int rc = -1;
    auto out = capture_output(argv, &rc);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // An ACL user that is deleted when the test ends; rules as ACL SETUSER takes them.
  void add_user(const std::string& name, std::vector<std::string> rules) {
    std::vector<std::string> args{"ACL", "SETUSER", name, "reset", "on"};
    args.insert(args.end(), rules.begin(), rules.end());
    ASSERT_EQ(cli(args), "OK");
    users_.push_back(name);
  }

  std::uint16_t port_ = 0;
  std::uint16_t tls_port_ = 0;
  std::string tls_host_;
  std::vector<std::string> users_;
};

}  // namespace calderix::testing
