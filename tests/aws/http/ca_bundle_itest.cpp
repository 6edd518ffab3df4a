// A CA bundle adds to the roots the client trusts, never replaces them: HTTPS loopback endpoints
// with certificates of the test's own authorities, answered or refused by which roots a request
// carries; a bundle that cannot be read fails before anything goes out, naming its setting.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>

#include "aws/aws_error.hpp"
#include "aws/http/http_client.hpp"
#include "support/fake_aws.hpp"
#include "support/temp_home.hpp"
#include "support/tls_front.hpp"

namespace calderix::aws {
namespace {

using testing::TestCertificates;
using testing::TlsFront;

// The rows run in order and share two clients, because the third row only means something after
// the second has left a verified connection behind in the same client.
TEST(CaBundle, AddsToTheSystemRootsAndIsNeverReusedAcross) {
  testing::TempDir dir{"calderix-ca-"};
  // Each call makes its own certificate authority, so trusting one says nothing about the other.
  const TestCertificates corp = testing::make_test_certificates(dir.path(), "corp");
  const TestCertificates other = testing::make_test_certificates(dir.path(), "other");
  // A stand-in for the system's folder of roots that trusts "other" only.
  const auto roots = dir.path() / "roots";
  std::filesystem::create_directories(roots);
  std::filesystem::copy_file(other.ca, roots / "other.pem");
  int code = -1;
  // OpenSSL finds authorities in a folder by names made from a hash of their subject, so a copied
  // other.pem is not found until rehash has added those links. The code starts at -1, so a command
  // that never ran cannot pass for success.
  testing::capture_output({"openssl", "rehash", roots.string()}, &code);
  ASSERT_EQ(code, 0);

  TlsFront corp_front(corp), other_front(other);
  ASSERT_TRUE(corp_front.available()) << corp_front.failure();
  ASSERT_TRUE(other_front.available()) << other_front.failure();

  asio::thread_pool pool(1);
  // With default settings this client uses the machine's own roots, which know neither test
  // authority; stand_in below swaps in the prepared folder.
  auto machine = std::make_shared<HttpClient>(&pool);
  HttpSettings fake_system;
  fake_system.system_ca_path = roots.string();
  auto stand_in = std::make_shared<HttpClient>(&pool, fake_system);

  const std::string missing = (dir.path() / "missing.pem").string();
  struct Case {
    const char* what;
    std::shared_ptr<HttpClient> client;
    const TlsFront* front;
    std::string bundle;
    std::string answer;  // "ok", "refused" (no answer), or the sentence
  } cases[] = {
      {"the machine's roots alone do not know the test authority", machine, &corp_front, "", "refused"},
      {"the bundle names it", machine, &corp_front, corp.ca.string(), "ok"},
      {"the same endpoint without the bundle again: its verified connection is not reused", machine, &corp_front, "",
       "refused"},
      {"another authority's bundle", machine, &corp_front, other.ca.string(), "refused"},
      {"the system's roots stay trusted beside a bundle", stand_in, &other_front, corp.ca.string(), "ok"},
      {"and the bundle's authority too", stand_in, &corp_front, corp.ca.string(), "ok"},
      {"a missing bundle", machine, &corp_front, missing,
       "The CA bundle " + missing + " (AWS_CA_BUNDLE) could not be read: No such file or directory."},
      {"a folder as the bundle", machine, &corp_front, dir.path().string(),
       "The CA bundle " + dir.path().string() + " (AWS_CA_BUNDLE) could not be read: Is a directory."},
  };

  asio::io_context io;
  std::vector<std::string> answers;
  asio::co_spawn(
      io,
      [&]() -> Task<void> {
        // Each send is awaited before the next begins, so answers[i] belongs to cases[i] and a
        // connection from one row is there to be reused by the next.
        for (const auto& c : cases) {
          HttpRequest r;
          r.host = "127.0.0.1";
          r.port = c.front->port();
          r.path = "/";
          SendOptions options;
          options.ca_bundle = c.bundle;
          options.ca_bundle_setting = "AWS_CA_BUNDLE";
          try {
            HttpResponse response = co_await c.client->send(std::move(r), std::move(options));
            answers.push_back(response.status == 200 && response.body == "ok" ? "ok" : "status " + std::to_string(response.status));
          } catch (const AwsError& e) {
            // A Construction error keeps its sentence, which the last two rows compare word for
            // word. Every other kind becomes "refused", so the table does not depend on how the
            // TLS library words a failed handshake.
            answers.push_back(e.kind() == AwsErrorKind::Construction ? std::string(e.what()) : "refused");
          }
        }
      },
      [](std::exception_ptr e) {
        // Rethrowing here lets an unexpected exception leave io.run() and fail the test, instead
        // of being dropped with the coroutine.
        if (e) std::rethrow_exception(e);
      });
  io.run();

  // The loop below indexes both lists by the same i, so their lengths must agree first.
  ASSERT_EQ(answers.size(), std::size(cases));
  for (std::size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], cases[i].answer) << cases[i].what;
}

}  // namespace
}  // namespace calderix::aws
