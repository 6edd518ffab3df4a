// Sessions end to end: the SSM API of the fake AWS endpoint and the fake agent behind its
// stream URLs (tests/fakes/aws/services/ssm.mjs, tests/fakes/ssm-agent), over TLS with the
// agent's test CA, to a TCP echo server standing in for the destination.
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>

#include "core/text/hash.hpp"
#include "ssm/session_loop.hpp"
#include "tunnels/local_relay.hpp"
#include "ssm/ssm_test_support.hpp"
#include "support/fake_aws.hpp"
#include "support/loopback_listener.hpp"
#include "support/run_task.hpp"
#include "support/temp_home.hpp"
#include "support/tls_front.hpp"

namespace calderix::ssm::ssm_session_itest {
namespace {

using namespace test;
using namespace std::chrono_literals;
using calderix::testing::FakeAws;
using calderix::testing::run_task;

FakeAws* fake = nullptr;

class SsmSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fake = new FakeAws(); }
  static void TearDownTestSuite() {
    delete fake;
    fake = nullptr;
  }
  void SetUp() override {
    if (!fake || !fake->available()) GTEST_SKIP() << "node or the fake endpoint is not available";
    fake->reset();
    const Json agent = fake->control("GET", "/ssm/agent");
    ::setenv("SSL_CERT_FILE", agent["caFile"].get<std::string>().c_str(), 1);
    fake->control("POST", "/ssm/destinations", {{"db.internal:5432", "127.0.0.1:" + std::to_string(echo.port())}});
    timings.backoff = {200ms, 200ms, 200ms, 200ms, 200ms};
  }
  void TearDown() override { ::unsetenv("SSL_CERT_FILE"); }

  StartRequest request(bool credentials = true) { return start_request(ssm_client(fake->url(), credentials), timings); }
  Json agent() { return fake->control("GET", "/ssm/agent"); }
  std::vector<std::string> terminated_ids() {
    std::vector<std::string> out;
    for (const auto& r : fake->requests()) {
      if (r["operation"] == "TerminateSession") out.push_back(r["params"]["SessionId"].get<std::string>());
    }
    return out;
  }
  // A started session with its loop running and its first handshake done.
  LaunchedSession launch() {
    auto started = run_task(rt, start_ssm_session(request()));
    EXPECT_TRUE(std::holds_alternative<StartedSession>(started)) << std::get<SessionStartError>(started).text;
    auto session = launch_ssm_session(rt.executor(), request(), std::get<StartedSession>(std::move(started)), {});
    EXPECT_EQ(run_task(rt, wait_for_handshake(*session.ready, 10s)), std::nullopt);
    return session;
  }
  // The same, with every status the session reports kept in statuses (under mu).
  LaunchedSession launch_recording(std::vector<SessionStatus>& statuses, std::mutex& mu) {
    auto started = run_task(rt, start_ssm_session(request()));
    EXPECT_TRUE(std::holds_alternative<StartedSession>(started)) << std::get<SessionStartError>(started).text;
    auto session = launch_ssm_session(rt.executor(), request(), std::get<StartedSession>(std::move(started)),
                                      [&statuses, &mu](const SessionStatus& s) {
                                        std::lock_guard lock(mu);
                                        statuses.push_back(s);
                                      });
    EXPECT_EQ(run_task(rt, wait_for_handshake(*session.ready, 10s)), std::nullopt);
    return session;
  }
  bool wait_status(SessionShared& shared, const SessionStatus& want, std::chrono::milliseconds limit = 30s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (shared.status() != want && std::chrono::steady_clock::now() < until) run_task(rt, sleep_for(5ms));
    return shared.status() == want;
  }
  // The status once it is of that kind, or as it stands when the limit has passed.
  SessionStatus wait_kind(SessionShared& shared, SessionStatus::Kind kind, std::chrono::milliseconds limit = 30s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (shared.status().kind != kind && std::chrono::steady_clock::now() < until) run_task(rt, sleep_for(5ms));
    return shared.status();
  }

  Runtime rt{Runtime::Options{3, 2}};
  TcpServer echo{true, true};
  SessionTimings timings;  // real timings, but for the back-off set in SetUp
};

TEST_F(SsmSession, CarriesEightConcurrentStreamsBothWays) {
  auto session = launch();
  EXPECT_EQ(session.handle->shared->status(), SessionStatus::open());
  const std::size_t kEach = std::getenv("CALDERIX_SSM_STREAM_BYTES") ? std::stoul(std::getenv("CALDERIX_SSM_STREAM_BYTES")) : 100 * 1000 * 1000 / 8;
  std::vector<std::thread> clients;
  std::vector<std::string> sent(8), received(8);
  for (int i = 0; i < 8; ++i) {
    auto opened = open_session_stream(*session.handle);
    ASSERT_TRUE(std::holds_alternative<LocalStream>(opened)) << std::get<std::string>(opened);
    auto stream = std::make_shared<LocalStream>(std::get<LocalStream>(std::move(opened)));
    clients.emplace_back([&, i, stream] {
      std::string data(kEach, '\0');
      for (std::size_t k = 0; k < kEach; ++k) data[k] = static_cast<char>((k * 131 + static_cast<std::size_t>(i) * 7) >> 3);
      std::thread writer([&] { write_all(stream->fd(), data); });
      const std::string back = read_some(stream->fd(), kEach, 120s);
      writer.join();
      sent[static_cast<std::size_t>(i)] = sha256_hex(data);
      received[static_cast<std::size_t>(i)] = sha256_hex(back);
    });
  }
  for (auto& c : clients) c.join();
  EXPECT_EQ(received, sent);

  const Json seen = agent();
  EXPECT_TRUE(seen["errors"].empty()) << seen["errors"].dump();
  ASSERT_EQ(seen["upgrades"].size(), 1u);
  EXPECT_TRUE(seen["upgrades"][0]["signed"].get<bool>());
  EXPECT_FALSE(seen["upgrades"][0]["presigned"].get<bool>());
  EXPECT_EQ(seen["handshakeResponses"][0],
            R"({"ClientVersion":"1.3.0.0","Errors":[],"ProcessedClientActions":[{"ActionResult":null,"ActionStatus":1,"ActionType":"SessionType","Error":""}]})");
}

TEST_F(SsmSession, StartFailuresByCode) {
  using Class = SessionStartError::Class;
  struct Case {
    Json fault;
    Class kind;
    std::string text;
    bool access_keys = false;  // made with profile 'keys', whose credentials are its access keys
  };
  auto keys_request = [&] {
    aws::SdkConfig c = ssm_client(fake->url())->config();
    aws::Credentials keys{testing::FakeAws::kAccessKeyId, testing::FakeAws::kSecretKey, "", std::nullopt, "static"};
    keys.origin = {aws::CredentialSource::AccessKeys, "keys"};
    c.profile = "keys";
    c.credentials = aws::static_credentials(keys);
    return start_request(std::make_shared<const aws::ServiceClient>(c, aws::services::ssm), timings);
  };
  const Case cases[] = {
      {{{"kind", "error"}, {"code", "TargetNotConnected"}}, Class::Retry,
       "SSM cannot reach that instance. Check that it is running and its SSM agent is online."},
      {{{"kind", "error"}, {"code", "AccessDeniedException"}}, Class::Final,
       "This AWS profile lacks permission to start an SSM session on that instance. Grant ssm:StartSession for the "
       "instance and the session document."},
      {{{"kind", "error"}, {"code", "InvalidDocument"}}, Class::Final,
       "This account does not allow port forwarding to a remote host through SSM."},
      {{{"kind", "expiredToken"}}, Class::SignInNeeded,
       "This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again."},
      // Refused access keys: no sign-in to wait for, and asking again is refused again.
      {{{"kind", "expiredToken"}}, Class::Final,
       "AWS profile 'keys' is not authenticated: AWS did not accept its access keys (expired or not valid). Update "
       "them with `aws configure --profile keys`, then try again.",
       true},
  };
  for (const auto& c : cases) {
    Json fault = c.fault;
    fault["operation"] = "StartSession";
    fault["count"] = 1;
    fake->fault(fault);
    auto result = run_task(rt, start_ssm_session(c.access_keys ? keys_request() : request()));
    ASSERT_TRUE(std::holds_alternative<SessionStartError>(result));
    EXPECT_EQ(std::get<SessionStartError>(result), (SessionStartError{c.kind, c.text})) << fault.dump();
  }
  EXPECT_TRUE(terminated_ids().empty());
}

TEST_F(SsmSession, AStartWithoutADataChannelLeavesNoSessionBehind) {
  fake->control("POST", "/ssm/faults", {{"noStreamUrl", true}});
  auto result = run_task(rt, start_ssm_session(request()));
  EXPECT_EQ(std::get<SessionStartError>(result).text, "SSM started a session without a data channel. Try again.");
  EXPECT_TRUE(terminated_ids().empty());

  // The agent is gone: the channel fails within the connect limit and the new session is ended once.
  timings.connect_limit = 2000ms;
  fake->control("POST", "/ssm/faults", {{"noStreamUrl", false}, {"streamUrl", "wss://localhost:1/v1/data-channel/x"}});
  const auto began = std::chrono::steady_clock::now();
  result = run_task(rt, start_ssm_session(request()));
  EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
  EXPECT_EQ(std::get<SessionStartError>(result),
            (SessionStartError{SessionStartError::Class::Retry,
                               "Could not open the SSM data channel. Check your network connection."}));
  EXPECT_EQ(terminated_ids().size(), 1u);
}

TEST_F(SsmSession, APresignedUrlNeedsNoCredentials) {
  const Json presigned = fake->control("POST", "/ssm/presigned", Json::object());
  const auto no_credentials = request(false);
  auto channel = run_task(rt, open_data_channel(presigned["StreamUrl"], presigned["TokenValue"], no_credentials));
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<DataChannel>>(channel)) << std::get<SessionStartError>(channel).text;
  // The agent answers the opening frame with its handshake request.
  auto frame = run_task(rt, std::get<std::unique_ptr<DataChannel>>(channel)->read());
  EXPECT_EQ(frame.kind, ChannelFrame::Kind::Binary);
  Json seen = agent();
  ASSERT_EQ(seen["upgrades"].size(), 1u);
  EXPECT_TRUE(seen["upgrades"][0]["presigned"].get<bool>());
  EXPECT_TRUE(seen["errors"].empty()) << seen["errors"].dump();

  // Unsigned, without credentials: refused before any connection.
  std::string unsigned_url = presigned["StreamUrl"].get<std::string>();
  unsigned_url = unsigned_url.substr(0, unsigned_url.find("&X-Amz-"));
  auto refused = run_task(rt, open_data_channel(unsigned_url, presigned["TokenValue"], no_credentials));
  EXPECT_EQ(std::get<SessionStartError>(refused).kind, SessionStartError::Class::SignInNeeded);
  EXPECT_EQ(agent()["upgrades"].size(), 1u);
  auto bad = run_task(rt, open_data_channel("https://localhost/x", "t", no_credentials));
  EXPECT_EQ(std::get<SessionStartError>(bad),
            (SessionStartError{SessionStartError::Class::Final, "SSM returned a data channel address Calderix could not use."}));
}

TEST_F(SsmSession, AServerThatNeverFinishesTlsGivesTheNetworkSentence) {
  TcpServer silent(false);
  timings.connect_limit = 300ms;
  const auto began = std::chrono::steady_clock::now();
  auto result = run_task(rt, open_data_channel("wss://localhost:" + std::to_string(silent.port()) + "/v1/data-channel/x",
                                               "t", request()));
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_EQ(std::get<SessionStartError>(result).text, "Could not open the SSM data channel. Check your network connection.");
  EXPECT_GE(took, 250ms);
  EXPECT_LT(took, 3s);
}

// A data channel whose certificate no trusted root signed (a TLS-inspecting proxy's, say) is named
// as such, not as a network failure.
TEST_F(SsmSession, AnUntrustedCertificateIsNamed) {
  calderix::testing::TempDir dir("calderix-ssm-cert-");
  const auto certificates = calderix::testing::make_test_certificates(dir.path(), "inspecting");
  calderix::testing::TlsFront front(certificates);
  ASSERT_TRUE(front.available()) << front.failure();
  auto result = run_task(rt, open_data_channel("wss://localhost:" + std::to_string(front.port()) + "/v1/data-channel/x",
                                               "t", request()));
  EXPECT_EQ(std::get<SessionStartError>(result),
            (SessionStartError{SessionStartError::Class::Retry,
                               "Could not open the SSM data channel: the server's TLS certificate could not be verified. "
                               "If your network inspects TLS through a proxy, point AWS_CA_BUNDLE (or ca_bundle in the "
                               "profile) at the proxy's CA bundle (PEM), then try again."}));
}

TEST_F(SsmSession, ManyOpeningsThatRunOutOfTimeTogetherEachEndWithTheSentence) {
  // Deadlines of 1 to 16 ms run out at every step of the opening (the TCP connect, the TLS
  // handshake, the wait for the server's first record) while other openings finish on the
  // runtime's other threads: each ends with the sentence, and none is cut while it runs.
  TcpServer silent(false);
  const std::string url = "wss://localhost:" + std::to_string(silent.port()) + "/v1/data-channel/x";
  std::vector<StartRequest> requests;
  for (int round = 0; round < 4; ++round) {
    for (int ms = 1; ms <= 16; ++ms) {
      timings.connect_limit = std::chrono::milliseconds(ms);
      requests.push_back(request());
    }
  }
  std::vector<std::string> texts(requests.size());
  std::vector<std::thread> openers;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    openers.emplace_back([&, i] {
      auto result = run_task(rt, open_data_channel(url, "t", requests[i]));
      if (auto* error = std::get_if<SessionStartError>(&result)) texts[i] = error->text;
    });
  }
  for (auto& t : openers) t.join();
  EXPECT_EQ(texts, std::vector<std::string>(requests.size(), "Could not open the SSM data channel. Check your network connection."));
}

// A session with no streams lives on the agent's pongs alone: every frame marks it alive, data
// or not. Its keep-alive scaled to 100 ms (stale after 250 ms, dead after 350 ms), it stays Open
// through more than three periods, with no resume; a connection opened then is carried.
TEST_F(SsmSession, AnIdleSessionStaysOpenOnThePongsAlone) {
  timings.keepalive_tick = 100ms;
  timings.stale_after = 250ms;
  timings.dead_after = 350ms;
  std::vector<SessionStatus> statuses;
  std::mutex mu;
  auto session = launch_recording(statuses, mu);
  const auto until = std::chrono::steady_clock::now() + 30s;
  while (agent()["pings"].get<int>() < 5 && std::chrono::steady_clock::now() < until) run_task(rt, sleep_for(20ms));
  EXPECT_GE(agent()["pings"].get<int>(), 5);
  EXPECT_EQ(session.handle->shared->status(), SessionStatus::open());
  {
    std::lock_guard lock(mu);
    for (const auto& s : statuses) {
      EXPECT_NE(s.kind, SessionStatus::Kind::NotResponding) << s.text;
      EXPECT_NE(s.kind, SessionStatus::Kind::Reconnecting) << s.text;
    }
  }
  EXPECT_EQ(agent()["upgrades"].size(), 1u) << agent()["upgrades"].dump();
  auto stream = std::get<LocalStream>(open_session_stream(*session.handle));
  write_all(stream.fd(), "still here");
  EXPECT_EQ(read_some(stream.fd(), 10), "still here");
  // Ended here, while the statuses it reports can still be kept.
  run_task(rt, terminate_ssm_session(*session.handle));
  const auto ended = std::chrono::steady_clock::now() + 10s;
  while (!session.handle->shared->status().final() && std::chrono::steady_clock::now() < ended) run_task(rt, sleep_for(5ms));
  EXPECT_TRUE(session.handle->shared->status().final());
}

TEST_F(SsmSession, AnAbruptCloseResumesAndTheStreamCarriesOn) {
  auto session = launch();
  const std::string id = session.handle->shared->current_session_id();
  auto stream = std::get<LocalStream>(open_session_stream(*session.handle));
  write_all(stream.fd(), "before ");
  ASSERT_EQ(read_some(stream.fd(), 7), "before ");
  fake->control("POST", "/ssm/faults", {{"abruptClose", true}});
  // Reconnecting, and saying why (the channel went without a close: it dropped or SSM closed it).
  const SessionStatus reconnecting = wait_kind(*session.handle->shared, SessionStatus::Kind::Reconnecting);
  ASSERT_EQ(reconnecting.kind, SessionStatus::Kind::Reconnecting);
  EXPECT_EQ(reconnecting.attempt, 1u);
  EXPECT_TRUE(reconnecting.text.starts_with("Reconnecting: ")) << reconnecting.text;
  write_all(stream.fd(), "during ");  // in the back-off: held, then sent in order
  ASSERT_TRUE(wait_status(*session.handle->shared, SessionStatus::open()));
  write_all(stream.fd(), "after");
  EXPECT_EQ(read_some(stream.fd(), 12), "during after");
  EXPECT_EQ(session.handle->shared->current_session_id(), id);
  EXPECT_TRUE(agent()["errors"].empty()) << agent()["errors"].dump();
}

// The agent reads nothing from us while it sends a 48 MB download (as an agent blocked in a write
// to us would). Our acknowledgements then wait unsent, and the session waits for its writer only
// so long: had it waited until the writer caught up, the agent's output would have backed up, the
// agent would never have read again, and both would wait for good.
TEST_F(SsmSession, ADownloadFromAnAgentThatReadsNothingWhileItSendsArrivesWhole) {
  constexpr std::size_t kBytes = 48 * 1000 * 1000;
  std::string data(kBytes, '\0');
  for (std::size_t k = 0; k < kBytes; ++k) data[k] = static_cast<char>((k * 2654435761u) >> 13);
  calderix::testing::LoopbackListener source;
  std::atomic<int> connection{-1};
  std::thread sender([&] {
    const int c = ::accept(source.fd, nullptr, nullptr);
    if (c < 0) return;
    connection = c;
    write_all(c, data);
    ::shutdown(c, SHUT_WR);  // the destination's close, after the last byte
  });
  fake->control("POST", "/ssm/destinations", {{"db.internal:5432", "127.0.0.1:" + std::to_string(source.port)}});
  auto session = launch();
  fake->control("POST", "/ssm/faults", {{"deafWhileSending", kBytes}});
  auto stream = std::get<LocalStream>(open_session_stream(*session.handle));
  const std::string got = read_some(stream.fd(), kBytes + 1, 30s);
  if (const int c = connection.load(); c >= 0) ::shutdown(c, SHUT_RDWR);  // a sender still waiting gives up
  ::shutdown(source.fd, SHUT_RDWR);
  sender.join();
  if (const int c = connection.load(); c >= 0) ::close(c);
  EXPECT_EQ(got.size(), kBytes);
  EXPECT_EQ(sha256_hex(got), sha256_hex(data));
  EXPECT_EQ(session.handle->shared->status(), SessionStatus::open());
  const Json seen = agent();
  EXPECT_EQ(seen["upgrades"].size(), 1u);  // no resume
  EXPECT_TRUE(seen["errors"].empty()) << seen["errors"].dump();
}

// The digests are checked beside the session, before it sees the frames: a message whose digest
// does not match is never taken, and the channel it came on is given up for a resumed one, with
// the digest named.
TEST_F(SsmSession, AMessageWhoseDigestDoesNotMatchIsNeverTakenAndTheChannelIsResumed) {
  auto session = launch();
  const std::string id = session.handle->shared->current_session_id();
  auto stream = std::get<LocalStream>(open_session_stream(*session.handle));
  write_all(stream.fd(), "before ");
  ASSERT_EQ(read_some(stream.fd(), 7), "before ");
  fake->control("POST", "/ssm/faults", {{"badDigest", true}});
  const SessionStatus reconnecting = wait_kind(*session.handle->shared, SessionStatus::Kind::Reconnecting);
  ASSERT_EQ(reconnecting.kind, SessionStatus::Kind::Reconnecting);
  EXPECT_NE(reconnecting.text.find("digest does not match"), std::string::npos) << reconnecting.text;
  ASSERT_TRUE(wait_status(*session.handle->shared, SessionStatus::open()));
  write_all(stream.fd(), "after");
  EXPECT_EQ(read_some(stream.fd(), 5), "after");  // not the bad message's "x"
  EXPECT_EQ(session.handle->shared->current_session_id(), id);
}

TEST_F(SsmSession, ARefusedResumeStartsAReplacement) {
  auto session = launch();
  const std::string old_id = session.handle->shared->current_session_id();
  auto stream = std::get<LocalStream>(open_session_stream(*session.handle));
  fake->fail_next("ResumeSession", "DoesNotExistException");
  fake->control("POST", "/ssm/faults", {{"abruptClose", true}});
  EXPECT_TRUE(reads_eof(stream.fd()));  // the replacement ends the local streams
  ASSERT_TRUE(wait_status(*session.handle->shared, SessionStatus::open()));
  EXPECT_NE(session.handle->shared->current_session_id(), old_id);
  const auto until = std::chrono::steady_clock::now() + 30s;  // a bound for a loaded machine, not a wait
  while (terminated_ids().empty() && std::chrono::steady_clock::now() < until) run_task(rt, sleep_for(10ms));
  EXPECT_EQ(terminated_ids(), std::vector<std::string>{old_id});
  auto fresh = std::get<LocalStream>(open_session_stream(*session.handle));
  write_all(fresh.fd(), "again");
  EXPECT_EQ(read_some(fresh.fd(), 5), "again");
}

TEST_F(SsmSession, AFrameThatCannotBeReadEndsTheSessionInsteadOfStallingIt) {
  auto session = launch();
  auto stream = std::get<LocalStream>(open_session_stream(*session.handle));
  write_all(stream.fd(), "before");
  ASSERT_EQ(read_some(stream.fd(), 6), "before");
  fake->control("POST", "/ssm/faults", {{"smuxVersion3", true}});
  // The stream ends and the session says why; it is neither resumed nor left open carrying nothing.
  EXPECT_TRUE(reads_eof(stream.fd()));
  EXPECT_TRUE(wait_status(*session.handle->shared, SessionStatus::failed("The bastion sent data Calderix could not read.")));
  // The agent is asked to end the session.
  const auto until = std::chrono::steady_clock::now() + 30s;  // a bound for a loaded machine, not a wait
  while (agent()["flags"].empty() && std::chrono::steady_clock::now() < until) run_task(rt, sleep_for(10ms));
  const Json seen = agent();
  EXPECT_EQ(seen["flags"], Json::array({2}));
  EXPECT_EQ(seen["upgrades"].size(), 1u);
  ASSERT_EQ(seen["sessions"].size(), 1u);
  EXPECT_EQ(seen["sessions"][0]["unacked"], 1);  // the unreadable message was never taken
}

TEST_F(SsmSession, TerminatingSendsTheFlagAndEndsTheSession) {
  auto session = launch();
  const std::string id = session.handle->shared->current_session_id();
  run_task(rt, terminate_ssm_session(*session.handle));
  EXPECT_TRUE(wait_status(*session.handle->shared, SessionStatus::failed("The tunnel was closed.")));
  EXPECT_EQ(terminated_ids(), std::vector<std::string>{id});
  const auto until = std::chrono::steady_clock::now() + 30s;  // a bound for a loaded machine, not a wait
  while (agent()["flags"].empty() && std::chrono::steady_clock::now() < until) run_task(rt, sleep_for(10ms));
  EXPECT_EQ(agent()["flags"], Json::array({2}));
  EXPECT_EQ(std::get<std::string>(open_session_stream(*session.handle)), "The tunnel was closed.");
}

// A loopback TCP connection carried by a session stream, as the tunnel's local listener does:
// relayed through the stream's socket pair, or handed to the session as the stream's own local
// end. The test holds the client's end.
struct RelayedClient {
  enum class Way { Relayed, Adopted };
  RelayedClient(Runtime& rt, SessionHandle& handle, Way way) {
    const calderix::testing::LoopbackListener listener;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(listener.port);
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const int accepted = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (way == Way::Adopted) {
      EXPECT_EQ(adopt_session_stream(handle, accepted), std::nullopt);
      return;
    }
    asio::ip::tcp::socket socket(rt.executor());
    socket.assign(asio::ip::tcp::v4(), accepted);
    asio::co_spawn(rt.executor(),
                   tunnels::relay_local_connection(std::move(socket), std::get<LocalStream>(open_session_stream(handle))),
                   asio::detached);
  }
  ~RelayedClient() { ::close(fd); }
  // How the connection ended, within the limit: "eof", "reset", or what else happened.
  std::string end(std::chrono::milliseconds limit = 30s) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return "no end in time";
    char c;
    const ssize_t n = ::recv(fd, &c, 1, 0);
    if (n == 0) return "eof";
    if (n < 0 && errno == ECONNRESET) return "reset";
    return n < 0 ? std::string("error ") + std::strerror(errno) : "more bytes";
  }
  int fd = -1;
};

// The end a local client sees tells it how the stream ended: the destination's close is an end of
// file, and every other end - the tunnel stopped, the session failed or was replaced - is a reset,
// so a client whose protocol has no length or end marker never takes a part for the whole.
TEST_F(SsmSession, OnlyTheDestinationsCloseEndsALocalConnectionCleanly) {
  struct Case {
    std::string name;
    std::function<void(LaunchedSession&, RelayedClient&)> cause;
    std::string end;
  };
  const std::vector<Case> cases = {
      {"the destination closes",
       [](LaunchedSession&, RelayedClient& client) {
         write_all(client.fd, "bye");
         EXPECT_EQ(read_some(client.fd, 3), "bye");
       },
       "eof"},
      {"the tunnel is stopped",
       [this](LaunchedSession& s, RelayedClient&) { run_task(rt, terminate_ssm_session(*s.handle)); }, "reset"},
      {"the session fails",
       [](LaunchedSession&, RelayedClient&) { fake->control("POST", "/ssm/faults", {{"smuxVersion3", true}}); },
       "reset"},
      {"the session is replaced",
       [](LaunchedSession&, RelayedClient&) {
         fake->fail_next("ResumeSession", "DoesNotExistException");
         fake->control("POST", "/ssm/faults", {{"abruptClose", true}});
       },
       "reset"},
      {"the agent skips part of its sequence for good",
       [](LaunchedSession&, RelayedClient& client) {
         fake->control("POST", "/ssm/faults", {{"skipSequence", 1000000000000LL}});
         write_all(client.fd, "more");
       },
       "reset"},
  };
  timings.gap_limit = 200ms;
  for (const auto way : {RelayedClient::Way::Relayed, RelayedClient::Way::Adopted}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (way == RelayedClient::Way::Adopted ? ", adopted" : ", relayed"));
      fake->reset();
      fake->control("POST", "/ssm/destinations", {{"db.internal:5432", "127.0.0.1:" + std::to_string(echo.port())}});
      auto session = launch();
      RelayedClient client(rt, *session.handle, way);
      write_all(client.fd, "hello ");
      ASSERT_EQ(read_some(client.fd, 6), "hello ");
      c.cause(session, client);
      EXPECT_EQ(client.end(), c.end);
      run_task(rt, terminate_ssm_session(*session.handle));
    }
  }
}

// A connect the agent could not make: announced by flag 3 the client's connection is reset (it
// would otherwise wait for ever); announced by a FIN it cannot be told from a destination that
// closed at once, so the client reads an end of file, and the log has the close with its 0 bytes.
TEST_F(SsmSession, AConnectTheAgentCouldNotMakeEndsAsTheAgentSaysIt) {
  for (const auto& [how, end] : {std::pair{"flag", "reset"}, std::pair{"fin", "eof"}}) {
    SCOPED_TRACE(how);
    fake->reset();
    fake->control("POST", "/ssm/destinations", Json::object());
    fake->control("POST", "/ssm/faults", {{"connectFailure", how}});
    auto session = launch();
    RelayedClient client(rt, *session.handle, RelayedClient::Way::Adopted);
    EXPECT_EQ(client.end(), end);
    run_task(rt, terminate_ssm_session(*session.handle));
  }
}

// A gap the agent never fills: the connection is resumed after the gap limit so the agent sends
// from the gap, twice, and then the session ends with the sentence; meanwhile the status says why
// it reconnects, and the client's connection is reset, not ended as if complete.
TEST_F(SsmSession, AGapTheAgentNeverFillsIsResumedThenEndsTheSession) {
  timings.gap_limit = 200ms;
  std::mutex mu;
  std::vector<SessionStatus> statuses;
  auto session = launch_recording(statuses, mu);
  RelayedClient client(rt, *session.handle, RelayedClient::Way::Adopted);
  write_all(client.fd, "hello ");
  ASSERT_EQ(read_some(client.fd, 6), "hello ");
  fake->control("POST", "/ssm/faults", {{"skipSequence", 1000000000000LL}});
  write_all(client.fd, "more");
  EXPECT_EQ(client.end(), "reset");
  EXPECT_TRUE(wait_status(*session.handle->shared,
                          SessionStatus::failed("The bastion kept skipping part of the data after reconnecting; the tunnel was closed.")));
  std::size_t resumes = 0;
  for (const auto& r : fake->requests()) resumes += r["operation"] == "ResumeSession";
  EXPECT_EQ(resumes, 2u);
  std::lock_guard lock(mu);
  const SessionStatus reason =
      SessionStatus::reconnecting(1, "Reconnecting: the bastion skipped part of the data and did not send it again.");
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), reason), statuses.end());
}

// An agent that stops acknowledging: the connection ends at the resend limit and is resumed once;
// the same again replaces the session, and the replacement's failure ends it. Meanwhile the status
// says why it is reconnecting.
TEST_F(SsmSession, AnAgentThatAcknowledgesNothingEndsTheSessionAfterOneResumeAndOneReplacement) {
  timings.resend_tick = 5ms;
  timings.resend_age = 20ms;
  timings.resend_limit = 5;
  std::mutex mu;
  std::vector<SessionStatus> statuses;
  auto session = launch_recording(statuses, mu);
  fake->control("POST", "/ssm/faults", {{"dropAcks", true}});
  auto stream = std::get<LocalStream>(open_session_stream(*session.handle));
  write_all(stream.fd(), "unheard");
  EXPECT_TRUE(wait_status(*session.handle->shared, SessionStatus::failed("The bastion stopped acknowledging data."), 60s));
  std::size_t starts = 0, resumes = 0;
  for (const auto& r : fake->requests()) {
    starts += r["operation"] == "StartSession";
    resumes += r["operation"] == "ResumeSession";
  }
  EXPECT_EQ(starts, 2u);   // the first session and one replacement
  EXPECT_EQ(resumes, 1u);  // one resume before that
  std::lock_guard lock(mu);
  const SessionStatus reason = SessionStatus::reconnecting(1, "Reconnecting: the bastion stopped acknowledging data.");
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), reason), statuses.end());
}

}  // namespace
}  // namespace calderix::ssm::ssm_session_itest
