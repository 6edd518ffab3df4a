// The one owner of everything known about tunnels: the saved list and the session limit
// (kept in tunnels.json), the running tunnels with one session per destination, and the
// "tunnels-changed" notice that follows every change.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "aws/error_text.hpp"
#include "core/json/json_fwd.hpp"
#include "ssm/session_stream.hpp"
#include "tunnels/local_address.hpp"
#include "tunnels/tunnel_records.hpp"
#include "tunnels/tunnel_timings.hpp"
#include "tunnels/tunnels_snapshot.hpp"

namespace calderix::tunnels {

// The reason of a session that waits for a sign-in when it kept no sentence of its own.
inline constexpr std::string_view kSignInText = aws::kNotAuthenticatedText;

// The sign-in sentence a waiting session keeps (it names the tunnel's profile and whether its
// SSO token expired or is missing), else kSignInText.
inline std::string sign_in_reason(const ssm::SessionStatus& status) {
  return status.text.empty() ? std::string(kSignInText) : status.text;
}

// One destination of a running tunnel and its Session Manager session.
struct TunnelSession {
  TunnelSession(std::string host, std::uint16_t port, std::optional<LocalPlanEntry> plan = std::nullopt)
      : host(std::move(host)), port(port), plan(std::move(plan)) {}
  const std::string host;
  const std::uint16_t port;
  const std::optional<LocalPlanEntry> plan;  // none without local access

  ssm::SessionStatus status() const;
  void set_status(const ssm::SessionStatus& status);
  std::shared_ptr<ssm::SessionHandle> handle() const;
  void set_handle(std::shared_ptr<ssm::SessionHandle> handle);
  std::shared_ptr<ssm::SessionHandle> take_handle();
  std::optional<std::string> local() const;
  std::optional<std::string> local_error() const;
  void set_local(std::optional<std::string> address, std::optional<std::string> error);
  // Ends the local listener's accept loop (or the wait to try its address again); set once
  // the listener is open or waits. False, and nothing kept, once the local side is closed: the
  // caller then runs the stop itself.
  bool set_accept_stop(std::function<void()> stop);
  // Closes the local side for good: the stop set last, which the caller runs.
  std::function<void()> take_accept_stop();
  bool local_closed() const;

 private:
  mutable std::mutex status_mu_;
  ssm::SessionStatus status_;
  mutable std::mutex handle_mu_;
  std::shared_ptr<ssm::SessionHandle> handle_;
  mutable std::mutex local_mu_;
  std::optional<std::string> local_;
  std::optional<std::string> local_error_;
  mutable std::mutex accept_mu_;
  std::function<void()> accept_stop_;
  bool local_closed_ = false;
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

class TunnelManager : public std::enable_shared_from_this<TunnelManager> {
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
  // Removes the saved tunnel (stop it first: see stop_running_tunnel).
  std::variant<Json, std::string> remove(const std::string& id);
  std::variant<Json, std::string> set_max_sessions(std::uint64_t max);
  // Replaces the saved tunnel of the same id and writes the file (a write failure is ignored);
  // nothing when the id is no longer saved.
  void replace_saved(const SavedTunnel& tunnel);

  // Takes the running tunnel with this id out of the running map (null when none).
  std::shared_ptr<RunningTunnel> take_running(const std::string& id);
  // Why a stopped tunnel stopped when it was not the user's doing, shown until it starts again
  // (ignored while it runs).
  void set_stop_reason(const std::string& id, std::string reason);
  std::vector<std::string> running_ids() const;
  // The running tunnels without keep-open whose every session handle has been idle at least
  // `limit` (tunnels without any handle are never idle).
  std::vector<std::string> idle_running_ids(std::chrono::steady_clock::duration limit) const;

  // The running map, for the start.
  void put_running(const std::string& id, std::shared_ptr<RunningTunnel> tunnel);
  // Puts the tunnel into the running map when its `needed` sessions fit under the limit with
  // those in use, all under one lock; otherwise the sentence that says so.
  std::optional<std::string> put_running_if_room(const std::string& id, const std::string& name,
                                                 std::shared_ptr<RunningTunnel> tunnel);
  // Reserves one session for a tunnel test when one is free, under the same lock; otherwise
  // the sentence that says so.
  std::optional<std::string> reserve_session(const std::string& name);
  void release_session();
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
  // Whether a stand-in opens the streams (a local listener then relays its connections through
  // them instead of handing them to the session).
  bool has_stream_opener() const;

  std::atomic<std::uint64_t> reserved_sessions{0};

  TunnelTimings timings() const;
  void set_timings(TunnelTimings timings);

 private:
  std::uint64_t in_use_locked() const;  // running_mu_ held
  // The session-limit sentence when `needed` more sessions do not fit; both locks held.
  std::optional<std::string> limit_refusal_locked(const std::string& name, std::uint64_t needed) const;

  const std::filesystem::path file_;
  Emitter emitter_;
  mutable std::mutex saved_mu_;  // taken before running_mu_ when both are held
  Store store_;
  mutable std::mutex running_mu_;
  std::map<std::string, std::shared_ptr<RunningTunnel>> running_;
  std::map<std::string, std::string> stop_reasons_;  // by tunnel id
  mutable std::mutex opener_mu_;
  StreamOpener opener_;
  TunnelTimings timings_;
};

// The manager for the tunnels.json in `data_dir`.
std::shared_ptr<TunnelManager> load_tunnel_manager(const std::filesystem::path& data_dir,
                                                   TunnelManager::Emitter emitter);

}  // namespace calderix::tunnels
