// The one owner of everything known about tunnels: the saved list and the session limit
// (kept in tunnels.json), the running tunnels with one session per destination, and the
// "tunnels-changed" notice that follows every change.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/json/json_fwd.hpp"
#include "ssm/session_stream.hpp"
#include "tunnels/tunnel_records.hpp"
#include "tunnels/tunnels_snapshot.hpp"

namespace calderix::tunnels {

inline constexpr std::string_view kSignInText =
    "This AWS profile is not authenticated. Run `aws sso login` for the profile, then try again.";

// One destination of a running tunnel and its Session Manager session.
struct TunnelSession {
  TunnelSession(std::string host, std::uint16_t port) : host(std::move(host)), port(port) {}
  const std::string host;
  const std::uint16_t port;

  ssm::SessionStatus status() const;
  void set_status(const ssm::SessionStatus& status);
  std::shared_ptr<ssm::SessionHandle> handle() const;
  void set_handle(std::shared_ptr<ssm::SessionHandle> handle);
  std::shared_ptr<ssm::SessionHandle> take_handle();
  std::optional<std::string> local() const;
  std::optional<std::string> local_error() const;
  void set_local(std::optional<std::string> address, std::optional<std::string> error);

 private:
  mutable std::mutex status_mu_;
  ssm::SessionStatus status_;
  mutable std::mutex handle_mu_;
  std::shared_ptr<ssm::SessionHandle> handle_;
  mutable std::mutex local_mu_;
  std::optional<std::string> local_;
  std::optional<std::string> local_error_;
};

struct RunningTunnel {
  std::vector<std::shared_ptr<TunnelSession>> sessions;
  bool keep_open = false;
  std::atomic<bool> local_ports_logged{false};
};

// Whether a session of this status holds one of the limited Session Manager sessions.
bool counts_in_use(const ssm::SessionStatus& status);

struct TunnelState {
  std::string state;
  std::optional<std::uint32_t> attempt;
  std::optional<std::string> reason;
};
TunnelState summarize_tunnel_state(const std::vector<ssm::SessionStatus>& statuses);

class TunnelManager {
 public:
  using Emitter = std::function<void(const Json& snapshot)>;

  TunnelManager(std::filesystem::path file, Store store, Emitter emitter);

  const std::filesystem::path& file() const { return file_; }

  // The snapshot the pages see (compact JSON of list_tunnels and "tunnels-changed").
  Json snapshot_json() const;
  // The same state in the menu-bar item's form.
  TunnelsSnapshot snapshot() const;
  void emit_changed() const;

  std::variant<SavedTunnel, std::string> find_saved(const std::string& id) const;
  std::uint64_t sessions_in_use() const;
  bool is_running(const std::string& id) const;

  // The edits of the pages: each answers the snapshot or one sentence.
  std::variant<Json, std::string> save_definition(SavedTunnel tunnel);
  std::variant<Json, std::string> remove(const std::string& id);
  std::variant<Json, std::string> set_max_sessions(std::uint64_t max);

  // Ends the running tunnel with this id, if any, and tells the pages.
  void stop_running(const std::string& id);

  // The running map, for the start.
  void put_running(const std::string& id, std::shared_ptr<RunningTunnel> tunnel);
  // The running record of this id (kept while its sessions are dead, until the next start or
  // stop), or null.
  std::shared_ptr<RunningTunnel> running(const std::string& id) const;

  // How a client's connection is opened on a session: a stream of its Session Manager session.
  // Tests put a stand-in here that connects to loopback instead.
  using StreamOpener =
      std::function<std::variant<ssm::LocalStream, std::string>(ssm::SessionHandle&, const TunnelSession&)>;
  void set_stream_opener(StreamOpener opener);
  std::variant<ssm::LocalStream, std::string> open_stream(ssm::SessionHandle& handle,
                                                          const TunnelSession& session) const;

  std::atomic<std::uint64_t> reserved_sessions{0};

 private:
  const std::filesystem::path file_;
  Emitter emitter_;
  mutable std::mutex saved_mu_;  // taken before running_mu_ when both are held
  Store store_;
  mutable std::mutex running_mu_;
  std::map<std::string, std::shared_ptr<RunningTunnel>> running_;
  mutable std::mutex opener_mu_;
  StreamOpener opener_;
};

// The manager for the tunnels.json in `data_dir`.
std::shared_ptr<TunnelManager> load_tunnel_manager(const std::filesystem::path& data_dir,
                                                   TunnelManager::Emitter emitter);

}  // namespace calderix::tunnels
