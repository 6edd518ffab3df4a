// Certificate authorities of a test's own and an HTTPS endpoint that uses them, so a test can
// show which roots the client trusts. The certificates are made with the openssl command; the
// endpoint is tests/fakes/tls_front.py, which either answers every request "200 ok" or relays
// each connection to a plain-TCP server (an emulator behind HTTPS).
//
//   TestCertificates ca = make_test_certificates(dir, "corp");   // ca.pem, server cert for 127.0.0.1
//   TlsFront front(ca);                    // or TlsFront front(ca, moto.port())
//   if (!front.available()) FAIL() << front.failure();
//   request to front.url()
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace calderix::testing {

struct TestCertificates {
  std::filesystem::path ca;           // the authority's certificate (PEM)
  std::filesystem::path server;       // a server certificate for 127.0.0.1 and localhost it signed
  std::filesystem::path server_key;
};

// Makes <dir>/<name>-ca.pem and a server certificate signed by it; throws when openssl fails.
TestCertificates make_test_certificates(const std::filesystem::path& dir, const std::string& name);

class TlsFront {
 public:
  explicit TlsFront(const TestCertificates& certificates, std::optional<int> relay_to_port = std::nullopt);
  ~TlsFront();
  TlsFront(const TlsFront&) = delete;
  TlsFront& operator=(const TlsFront&) = delete;

  bool available() const { return port_ > 0; }
  const std::string& failure() const { return failure_; }
  int port() const { return port_; }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string failure_;
};

// An HTTPS proxy of the test's own (tests/fakes/connect_proxy.py) in one of its modes: "tunnel",
// "intercept" (ends TLS with the certificates given, relays plain bytes), "auth" (407), "refuse"
// (403), "close", "slow". to_port: where a tunnel or an interception relays to.
//
//   ConnectProxy proxy("intercept", fake.port(), dir / "connects.log", &corp);
//   env HTTPS_PROXY=proxy.url(); ... proxy.connects() is how many CONNECTs it was asked for
class ConnectProxy {
 public:
  ConnectProxy(const std::string& mode, int to_port, const std::filesystem::path& log,
               const TestCertificates* certificates = nullptr);
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  bool available() const { return port_ > 0; }
  const std::string& failure() const { return failure_; }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connects() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string failure_;
  std::filesystem::path log_;
};

}  // namespace calderix::testing
