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
#include <vector>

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
// What a proxy may do besides its mode: names only it maps ("ssmmessages.calderix.test:443" to
// "127.0.0.1:PORT"), a delay before a CONNECT it grants, the one login it accepts (mode "auth"),
// and TLS of its own to the endpoint behind an interception.
struct ProxyExtras {
  std::vector<std::string> map;  // "HOST:PORT=127.0.0.1:PORT"
  int delay_ms = 0;
  std::string login;  // "user:password", decoded
  bool upstream_tls = false;
};

class ConnectProxy {
 public:
  ConnectProxy(const std::string& mode, int to_port, const std::filesystem::path& log,
               const TestCertificates* certificates = nullptr, const ProxyExtras& extras = {});
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  bool available() const { return port_ > 0; }
  const std::string& failure() const { return failure_; }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connects() const;
  // The targets of the CONNECTs so far, in order.
  std::vector<std::string> targets() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  std::string failure_;
  std::filesystem::path log_;
};

// How a command's profile comes to trust a front's authority, or not: AWS_CA_BUNDLE, the profile's
// ca_bundle, neither, and AWS_CA_BUNDLE naming a missing file ahead of a good ca_bundle.
struct CaBundleCase {
  const char* what;
  std::string bundle_variable;  // AWS_CA_BUNDLE; empty: unset
  std::string profile_keys;     // lines added to the profile's section of the config
  bool answers;
};
std::vector<CaBundleCase> ca_bundle_cases(const TestCertificates& certificates);

}  // namespace calderix::testing
