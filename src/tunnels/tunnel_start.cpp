#include "tunnels/tunnel_start.hpp"

#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/redirect_error.hpp>
#include <algorithm>
#include <future>
#include <map>
#include <mutex>
#include <tuple>

#include "aws/call.hpp"
#include "aws/loaders.hpp"
#include "aws/services.hpp"
#include "core/errors.hpp"
#include "core/files/app_log.hpp"
#include "core/json/json.hpp"
#include "core/mailbox.hpp"
#include "core/text/ascii.hpp"
#include "core/text/percent.hpp"
#include "core/with_timeout.hpp"
#include "ssm/session_document.hpp"
#include "ssm/session_loop.hpp"
#include "ssm/ssm_texts.hpp"
#include "tunnels/local_access.hpp"
#include "tunnels/tunnel_manager.hpp"

namespace calderix::tunnels {

namespace {

constexpr std::uint16_t kBrokerPort = 9098;
constexpr std::size_t kMostBrokers = 32;
constexpr aws::Action kGetDocument{"read the session document", "ssm:GetDocument"};

// Session documents read once per profile, region and name while the program runs.
class SessionDocumentCache {
 public:
  using Key = std::tuple<std::string, std::string, std::string>;
  std::shared_ptr<const ssm::SessionDocument> find(const Key& key) {
    std::lock_guard lock(mu_);
    auto it = documents_.find(key);
    return it == documents_.end() ? nullptr : it->second;
  }
  void put(Key key, std::shared_ptr<const ssm::SessionDocument> document) {
    std::lock_guard lock(mu_);
    documents_[std::move(key)] = std::move(document);
  }

 private:
  std::mutex mu_;
  std::map<Key, std::shared_ptr<const ssm::SessionDocument>> documents_;
};

SessionDocumentCache& document_cache() {
  static SessionDocumentCache cache;
  return cache;
}

// The StartSession parameters for one destination, or the sentence why the document refuses it.
Task<std::variant<ssm::SessionParameters, std::string>> session_parameters(const aws::ServiceClient& ssm_client,
                                                                           const ssm::ForwardRequest& request) {
  if (request.document_name == ssm::kRemoteHostDocument)
    co_return ssm::remote_host_parameters(request.host, request.port);
  const SessionDocumentCache::Key key{request.profile, request.region, request.document_name};
  auto document = document_cache().find(key);
  if (!document) {
    Json params = Json::object();
    params["Name"] = request.document_name;
    const auto answer = co_await aws::try_call(ssm_client, "GetDocument", std::move(params), kGetDocument);
    if (answer.ok() && answer.value.contains("Content") && answer.value["Content"].is_string()) {
      auto parsed = ssm::parse_session_document(answer.value["Content"].get<std::string>());
      if (auto* doc = std::get_if<ssm::SessionDocument>(&parsed)) {
        document = std::make_shared<const ssm::SessionDocument>(std::move(*doc));
        document_cache().put(key, document);
      }
    }
  }
  if (!document) co_return ssm::remote_host_parameters(request.host, request.port);
  auto checked = ssm::check_document_parameters(*document, request.document_name, request.host, request.port);
  if (auto* refusal = std::get_if<std::string>(&checked)) co_return *refusal;
  co_return std::get<ssm::SessionParameters>(std::move(checked));
}

// Keeps the session's status current once the session is attached; until then the start task
// alone writes it, so a failed start's reason is not replaced by what the ending loop reports.
ssm::StatusNotifier status_notifier(std::weak_ptr<TunnelSession> weak_session, std::weak_ptr<TunnelManager> weak_manager,
                                    std::shared_ptr<const std::atomic<bool>> attached) {
  return [weak_session, weak_manager, attached](const ssm::SessionStatus& status) {
    if (auto session = weak_session.lock(); session && *attached) session->set_status(status);
    if (auto manager = weak_manager.lock()) manager->emit_changed();
  };
}

void record_failure(TunnelSession& session, const std::string& text) {
  if (aws::is_sign_in_text(text))
    session.set_status(ssm::SessionStatus{ssm::SessionStatus::Kind::SignInNeeded, 0, text});
  else
    session.set_status(ssm::SessionStatus::failed(text));
}

// A listener is open on the session's address: the session shows it, and the first of the
// tunnel's sessions to get one writes the log line.
void local_listener_opened(const SavedTunnel& tunnel, RunningTunnel& running, TunnelSession& session,
                           const LocalAddress& address, std::function<void()> stop) {
  session.set_local(address.text(), std::nullopt);
  if (!session.set_accept_stop(stop)) {  // the tunnel stopped meanwhile
    stop();
    session.set_local(std::nullopt, std::nullopt);
    return;
  }
  if (!running.local_ports_logged.exchange(true))
    app_log_info("tunnels", fmt::format("Opened local ports for {}", tunnel.name));
}

// Tries an address that could not be bound again, with the sessions' back-off, until it binds,
// the tunnel stops or the session ends: another program may free the port, or the user may run
// the setup commands that add the address.
Task<void> retry_local_listener(SavedTunnel tunnel, LocalAddress address, std::shared_ptr<TunnelManager> manager,
                                std::shared_ptr<RunningTunnel> running, std::shared_ptr<TunnelSession> session,
                                std::shared_ptr<ssm::SessionHandle> handle) {
  const auto ex = co_await asio::this_coro::executor;
  auto timer = std::make_shared<asio::steady_timer>(ex);
  if (!session->set_accept_stop([timer] { asio::post(timer->get_executor(), [timer] { timer->cancel(); }); })) co_return;
  for (std::uint32_t attempt = 1;; ++attempt) {
    timer->expires_after(manager->timings().session.backoff_for(attempt));
    boost::system::error_code ec;
    co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (session->local_closed() || handle->shared->status().final()) co_return;
    auto opened = open_local_listener(ex, address, manager, session, handle);
    if (auto* error = std::get_if<std::string>(&opened)) {
      if (session->local_error() != *error) {
        session->set_local(std::nullopt, *error);
        manager->emit_changed();
      }
      continue;
    }
    local_listener_opened(tunnel, *running, *session, address, std::get<std::function<void()>>(std::move(opened)));
    manager->emit_changed();
    co_return;
  }
}

// Opens the session's local listener when its plan has an address; records why not otherwise
// (and keeps trying an address that could not be bound).
void open_local_side(asio::any_io_executor ex, const SavedTunnel& tunnel, std::shared_ptr<TunnelManager> manager,
                     std::shared_ptr<RunningTunnel> running, std::shared_ptr<TunnelSession> session,
                     std::shared_ptr<ssm::SessionHandle> handle) {
  if (!session->plan) return;
  if (auto* message = std::get_if<std::string>(&*session->plan)) {
    session->set_local(std::nullopt, *message);
    return;
  }
  const auto address = std::get<LocalAddress>(*session->plan);
  if ((address.ip >> 24) != 127) {
    session->set_local(std::nullopt, std::string("Tunnels only listen on loopback addresses (127.0.0.0/8)."));
    return;
  }
  auto opened = open_local_listener(ex, address, manager, session, handle);
  if (auto* error = std::get_if<std::string>(&opened)) {
    session->set_local(std::nullopt, *error);
    asio::co_spawn(asio::make_strand(ex),
                   retry_local_listener(tunnel, address, std::move(manager), std::move(running), std::move(session),
                                        std::move(handle)),
                   asio::detached);
    return;
  }
  local_listener_opened(tunnel, *running, *session, address, std::get<std::function<void()>>(std::move(opened)));
}

Task<void> end_one_session(std::shared_ptr<ssm::SessionHandle> handle, Mailbox<bool>::Sender done,
                           std::chrono::milliseconds limit) {
  try {
    if (handle->ssm)
      co_await with_timeout(ssm::terminate_ssm_session(*handle), limit);
    else
      handle->commands.send(ssm::Terminate{});
  } catch (const std::exception&) {
  }
  done.send(true);
}

// Ends every listener and session of a tunnel already taken out of the running map.
Task<void> close_running_tunnel(std::shared_ptr<RunningTunnel> tunnel, std::chrono::milliseconds limit) {
  for (const auto& session : tunnel->sessions) {
    if (auto stop = session->take_accept_stop()) stop();
    session->set_local(std::nullopt, session->local_error());
  }
  auto ex = co_await asio::this_coro::executor;
  auto [done, finished] = Mailbox<bool>::make();
  for (const auto& session : tunnel->sessions) {
    if (auto handle = session->take_handle()) asio::co_spawn(ex, end_one_session(handle, done, limit), asio::detached);
  }
  done.reset();
  while (co_await finished->receive()) {
  }
}

}  // namespace

Task<std::optional<std::vector<Forward>>> read_msk_brokers(const SavedTunnel& tunnel) {
  if (!tunnel.resource) co_return std::nullopt;
  std::vector<Forward> brokers;
  try {
    auto [client, region] = co_await aws::msk_client(tunnel.profile, tunnel.region);
    std::optional<std::string> token;
    do {
      aws::RestRequest request;
      request.path = "/v1/clusters/" + percent_encode(*tunnel.resource) + "/nodes";
      if (token) request.query.emplace_back("nextToken", *token);
      const Json page = (co_await client.send(std::move(request))).json();
      for (const Json& node : page.value("nodeInfoList", Json::array())) {
        const auto info = node.find("brokerNodeInfo");
        if (info == node.end() || !info->is_object()) continue;
        for (const Json& endpoint : info->value("endpoints", Json::array())) {
          if (!endpoint.is_string()) continue;
          std::string host = ascii_lower(endpoint.get<std::string>());
          if (!is_forward_host(host)) continue;
          Forward broker{std::move(host), kBrokerPort};
          if (std::find(brokers.begin(), brokers.end(), broker) == brokers.end()) brokers.push_back(std::move(broker));
          break;
        }
      }
      const auto next = page.find("nextToken");
      token = next != page.end() && next->is_string() && !next->get<std::string>().empty()
                  ? std::optional<std::string>(next->get<std::string>())
                  : std::nullopt;
    } while (token && brokers.size() < kMostBrokers);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  std::sort(brokers.begin(), brokers.end(), [](const Forward& a, const Forward& b) { return a.host < b.host; });
  if (brokers.size() > kMostBrokers) brokers.resize(kMostBrokers);
  if (brokers.empty()) co_return std::nullopt;
  co_return brokers;
}

Task<std::variant<Json, std::string>> start_saved_tunnel(std::shared_ptr<TunnelManager> manager, std::string id) {
  auto found = manager->find_saved(id);
  if (auto* refusal = std::get_if<std::string>(&found)) co_return *refusal;
  SavedTunnel tunnel = std::get<SavedTunnel>(std::move(found));
  if (manager->is_running(id)) co_return manager->snapshot_json();
  co_await stop_running_tunnel(*manager, id);

  if (tunnel.kind == TargetKind::Msk) {
    auto brokers = co_await read_msk_brokers(tunnel);
    if (brokers && *brokers != tunnel.forwards) {
      tunnel.forwards = std::move(*brokers);
      manager->replace_saved(tunnel);
    }
  }

  std::vector<std::optional<LocalPlanEntry>> plan(tunnel.forwards.size());
  if (tunnel.local_access) {
    auto planned = local_addresses(tunnel.kind == TargetKind::Msk, tunnel.local_port, tunnel.forwards);
    for (std::size_t i = 0; i < planned.size(); ++i) plan[i] = std::move(planned[i]);
  }
  auto running = std::make_shared<RunningTunnel>();
  running->keep_open = tunnel.keep_open;
  for (std::size_t i = 0; i < tunnel.forwards.size(); ++i)
    running->sessions.push_back(
        std::make_shared<TunnelSession>(tunnel.forwards[i].host, tunnel.forwards[i].port, std::move(plan[i])));
  if (auto refusal = manager->put_running_if_room(id, tunnel.name, running)) co_return *refusal;
  manager->emit_changed();

  auto ex = co_await asio::this_coro::executor;
  for (const auto& session : running->sessions)
    asio::co_spawn(ex, run_tunnel_session(id, tunnel, manager, running, session), asio::detached);
  co_return manager->snapshot_json();
}

Task<std::variant<ForwardSession, std::string>> open_forward_session(const SavedTunnel& tunnel, const std::string& host,
                                                                     std::uint16_t port, const TunnelTimings& timings,
                                                                     ssm::StatusNotifier notifier) {
  const ssm::ForwardRequest request{tunnel.profile, tunnel.region, tunnel.instance_id, tunnel.document_name, host, port};
  if (auto refusal = ssm::validate_forward_request(request)) co_return *refusal;

  std::shared_ptr<const aws::ServiceClient> client;
  std::string failure;
  try {
    auto loaded = co_await aws::service_client(aws::services::ssm, tunnel.profile, tunnel.region);
    client = std::make_shared<const aws::ServiceClient>(std::move(loaded.first));
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!client) co_return failure;

  auto parameters = co_await session_parameters(*client, request);
  if (auto* refusal = std::get_if<std::string>(&parameters)) co_return *refusal;

  ssm::StartRequest start;
  start.ssm = client;
  start.instance_id = tunnel.instance_id;
  start.document_name = tunnel.document_name;
  start.parameters = std::get<ssm::SessionParameters>(std::move(parameters));
  start.timings = timings.session;
  auto started = co_await ssm::start_ssm_session(start);
  if (auto* error = std::get_if<ssm::SessionStartError>(&started)) co_return error->text;
  const std::string session_id = std::get<ssm::StartedSession>(started).session_id;

  auto ex = co_await asio::this_coro::executor;
  auto launched = ssm::launch_ssm_session(ex, start, std::get<ssm::StartedSession>(std::move(started)), std::move(notifier));
  if (auto late = co_await ssm::wait_for_handshake(*launched.ready, timings.handshake_limit)) {
    launched.handle->commands.send(ssm::Terminate{});
    co_await ssm::terminate_session_id(*client, session_id);
    co_return *late;
  }
  co_return ForwardSession{client, std::move(launched)};
}

Task<void> run_tunnel_session(std::string id, SavedTunnel tunnel, std::shared_ptr<TunnelManager> manager,
                              std::shared_ptr<RunningTunnel> running, std::shared_ptr<TunnelSession> session) {
  auto attached = std::make_shared<std::atomic<bool>>(false);
  auto opened = co_await open_forward_session(tunnel, session->host, session->port, manager->timings(),
                                              status_notifier(session, manager, attached));
  if (auto* failure = std::get_if<std::string>(&opened)) {
    record_failure(*session, *failure);
    co_return manager->emit_changed();
  }
  auto handle = std::get<ForwardSession>(opened).launched.handle;
  if (manager->running(id) != running) {
    // Stopped or started again meanwhile: this session is nobody's.
    co_await ssm::terminate_ssm_session(*handle);
    co_return manager->emit_changed();
  }
  session->set_handle(handle);
  session->set_status(ssm::SessionStatus::open());
  *attached = true;
  // A change the loop made meanwhile (a break right after the handshake) wins over Open.
  if (auto now = handle->shared->status(); now != ssm::SessionStatus::open()) session->set_status(now);
  open_local_side(co_await asio::this_coro::executor, tunnel, manager, running, session, handle);
  manager->emit_changed();
}

Task<void> stop_running_tunnel(TunnelManager& manager, std::string id) {
  if (auto removed = manager.take_running(id)) co_await close_running_tunnel(removed, manager.timings().terminate_limit);
  manager.emit_changed();
}

Task<void> stop_all_tunnels(TunnelManager& manager) {
  auto ex = co_await asio::this_coro::executor;
  const auto limit = manager.timings().terminate_limit;
  auto [done, finished] = Mailbox<bool>::make();
  bool any = false;
  for (const auto& id : manager.running_ids()) {
    if (auto removed = manager.take_running(id)) {
      any = true;
      asio::co_spawn(
          ex,
          [](std::shared_ptr<RunningTunnel> tunnel, Mailbox<bool>::Sender tell,
             std::chrono::milliseconds each) -> Task<void> {
            co_await close_running_tunnel(std::move(tunnel), each);
            tell.send(true);
          }(removed, done, limit),
          asio::detached);
    }
  }
  done.reset();
  while (co_await finished->receive()) {
  }
  if (any) manager.emit_changed();
}

void stop_all_tunnels_before_exit(asio::any_io_executor ex, std::shared_ptr<TunnelManager> manager) {
  if (!manager) return;
  auto finished = std::make_shared<std::promise<void>>();
  auto future = finished->get_future();
  asio::co_spawn(ex, stop_all_tunnels(*manager), [finished, manager](std::exception_ptr) { finished->set_value(); });
  (void)future.wait_for(manager->timings().exit_limit);
}

Task<void> idle_tunnel_watchdog(std::weak_ptr<TunnelManager> weak) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  for (;;) {
    std::chrono::milliseconds tick;
    if (auto manager = weak.lock())
      tick = manager->timings().watchdog_tick;
    else
      co_return;
    timer.expires_after(tick);
    boost::system::error_code ec;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    auto manager = weak.lock();
    if (!manager) co_return;
    for (const auto& id : manager->idle_running_ids(manager->timings().idle_limit)) {
      app_log_info("tunnels", "Stopped a tunnel that had no open connections for 10 minutes.");
      if (auto removed = manager->take_running(id)) {
        co_await close_running_tunnel(removed, manager->timings().terminate_limit);
        manager->set_stop_reason(id, "Stopped after 10 minutes without connections.");
      }
      manager->emit_changed();
    }
  }
}

Task<void> tray_tunnel_action(std::shared_ptr<TunnelManager> manager, std::string action, std::string id,
                              std::function<void(const std::string&)> on_error, std::function<void()> refresh) {
  bool start = action == "start";
  if (!start) {
    co_await stop_running_tunnel(*manager, id);
    start = action != "stop";
  }
  if (start) {
    auto result = co_await start_saved_tunnel(manager, id);
    if (auto* refusal = std::get_if<std::string>(&result); refusal && on_error) on_error(*refusal);
  }
  if (refresh) refresh();
}

}  // namespace calderix::tunnels
