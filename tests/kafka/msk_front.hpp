// The MSK front (tests/fakes/msk/front.mjs) for Kafka tests: a CA and a broker certificate
// made with openssl for the test, SSL_CERT_FILE pointed at the CA, and one TLS listener per
// mock broker. Tests skip when node or openssl is missing.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kafka/kafka_peers.hpp"
#include "support/temp_home.hpp"

namespace calderix::testing {

// The constructor reports no error: whichever step fails, ports_ stays empty and running() is
// false, so check that before using ports(). Port i leads to the broker at place i in upstreams.
class MskFront {
 public:
  MskFront(const std::string& upstreams, std::vector<std::string> options = {}) {
    const char* src = std::getenv("CALDERIX_SOURCE_DIR");
    std::string root = src ? src : ".";
    if (std::system("command -v node >/dev/null && command -v openssl >/dev/null") != 0) return;
    auto d = dir_.path().string();
    std::string make =
        "cd " + d + " && openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=test-ca -keyout ca.key -out ca.pem "
        ">/dev/null 2>&1 && openssl req -newkey rsa:2048 -nodes -subj /CN=broker -keyout broker.key -out broker.csr "
        ">/dev/null 2>&1 && printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\\n' > ext.cnf && openssl x509 -req -in "
        "broker.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile ext.cnf -out broker.pem >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return;
    ::setenv("SSL_CERT_FILE", (d + "/ca.pem").c_str(), 1);
    std::vector<std::string> args{"node", root + "/tests/fakes/msk/front.mjs", "--cert", d + "/broker.pem", "--key",
                                  d + "/broker.key", "--upstream", upstreams};
    for (auto& o : options) args.push_back(o);
    process_ = std::make_unique<PeerProcess>(std::move(args), root);
    const std::string& line = process_->first_line();
    // A child that ended early leaves an empty line and stops here. Otherwise the ports follow the
    // ten characters of the prefix: "listening 5001,5002" gives 5001 and 5002.
    if (line.rfind("listening ", 0) != 0) return;
    std::size_t at = 10;
    while (at < line.size()) {
      auto end = line.find(',', at);
      if (end == std::string::npos) end = line.size();
      ports_.push_back(static_cast<std::uint16_t>(std::stoi(line.substr(at, end - at))));
      at = end + 1;
    }
  }
  // Ends the front first: the reset closes its input and waits for its exit, while the variable
  // and the certificate files still exist.
  ~MskFront() {
    process_.reset();
    ::unsetenv("SSL_CERT_FILE");
  }
  MskFront(const MskFront&) = delete;
  MskFront& operator=(const MskFront&) = delete;

  bool running() const { return !ports_.empty(); }
  const std::vector<std::uint16_t>& ports() const { return ports_; }

 private:
  // Declared first so that it is destroyed last, after the process that was given its files.
  TempDir dir_;
  std::unique_ptr<PeerProcess> process_;
  std::vector<std::uint16_t> ports_;
};

}  // namespace calderix::testing
