// Starts moto_server, an AWS emulator written apart from this program and its fake endpoint,
// on a free loopback port for one test binary, and seeds it with a boto3 script. Present only
// when `moto_server` is on the PATH (the Python package moto); tests skip without it.
//
//   MotoServer moto;                       // one per suite: SetUpTestSuite / TearDownTestSuite
//   if (!moto.available()) GTEST_SKIP() << MotoServer::kAbsent;
//   Json seeded = moto.seed("ec2");        // tests/aws_emulator/seed.py ec2 <url>: what it made
#pragma once

#include <sys/types.h>

#include <string>

#include "core/json/json.hpp"

namespace calderix::testing {

class MotoServer {
 public:
  static constexpr const char* kAbsent = "moto_server is not installed: the AWS emulator tests are skipped";
  // The account and keys moto answers for.
  static constexpr const char* kAccount = "123456789012";
  static constexpr const char* kAccessKeyId = "testing";
  static constexpr const char* kSecretKey = "testing";

  // Whether moto_server is on the PATH.
  static bool present();

  // Starts the server and waits until it answers; available() is false when it is absent or did
  // not start (a port taken between choosing and binding is tried again with another).
  MotoServer();
  ~MotoServer();
  MotoServer(const MotoServer&) = delete;
  MotoServer& operator=(const MotoServer&) = delete;

  bool available() const { return port_ > 0; }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // Runs the seed script's section against the server and answers the JSON it printed; throws
  // when the script fails.
  Json seed(const std::string& section, const std::string& region = "eu-west-1") const;

 private:
  bool start(int port);
  void stop();

  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace calderix::testing
