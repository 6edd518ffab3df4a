/*
 * Keeps the saved tunnels and the running ones side by side, turns both into JSON for display, and
 * decides whether another session fits under the limit. Saved definitions live in `store_` under
 * `saved_mu_`, and changes to them are written to the tunnels file while that lock is held.
 * Running tunnels and stop reasons are under `running_mu_`; code that needs both mutexes takes
 * them together in one `scoped_lock`. Each TunnelSession guards its own status, handle and local
 * address with small mutexes, which are taken inside `running_mu_` and not the other way round.
 */
#include "tunnels/tunnel_manager.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "core/codec/codec.hpp"
#include "ssm/agent_message.hpp"
#include "tunnels/tunnels_file.hpp"

namespace calderix::tunnels {
namespace {

using Kind = ssm::SessionStatus::Kind;

// One session's status in the words the JSON uses. `state` is a view and needs no owner, because
// words_of fills it from string literals alone; `attempt` is set for reconnecting only.
struct StatusWords {
  std::string_view state;
  std::optional<std::uint32_t> attempt;
  std::optional<std::string> reason;
};

StatusWords words_of(const ssm::SessionStatus& s) {
  switch (s.kind) {
    case Kind::Starting: return {"connecting", std::nullopt, std::nullopt};
    case Kind::Open:  // with what last happened to one of its connections, if anything did
      // An empty text becomes no reason at all, so the JSON carries null and a reader need not
      // tell an empty string from a missing one.
      return {"connected", std::nullopt, s.text.empty() ? std::nullopt : std::optional<std::string>(s.text)};
    case Kind::Reconnecting:
      return {"reconnecting", s.attempt, s.text.empty() ? std::nullopt : std::optional<std::string>(s.text)};
    case Kind::NotResponding:  // with how long nothing has come
      return {"stale", std::nullopt, s.text.empty() ? std::nullopt : std::optional<std::string>(s.text)};
    case Kind::SignInNeeded: return {"signIn", std::nullopt, sign_in_reason(s)};
    case Kind::Failed: return {"closed", std::nullopt, s.text};
  }
  // Reached only if `kind` holds a value outside the cases above. With no default label, compilers
  // can still warn when a new Kind is left out of the switch.
  return {"closed", std::nullopt, s.text};
}

// Writes null for an absent value, so the key is still present; TunnelManager::snapshot relies on
// that when it tests `is_null()`.
Json optional_json(const auto& value) { return value ? Json(*value) : Json(nullptr); }

// The view of one saved tunnel; adds the tunnel's sessions in use to `used`.
Json tunnel_view(const SavedTunnel& saved, const RunningTunnel* running, const std::string* stopped_because,
                 std::uint64_t& used) {
  // Starts from the saved fields and adds the live ones to the same object, so a saved field named
  // like one of the keys set below would be overwritten.
  Json view = codec::write(saved);
  Json sessions = Json::array();
  // The answer for a tunnel that is not running, with the reason it stopped if one was kept. A
  // running tunnel replaces the whole summary further down, so an old reason cannot show through.
  TunnelState summary{"stopped", std::nullopt, stopped_because ? std::optional<std::string>(*stopped_because) : std::nullopt};
  std::uint64_t idle = 0;
  bool has_idle = false;  // some session has a handle
  if (running) {
    std::vector<ssm::SessionStatus> statuses;
    for (const auto& session : running->sessions) {
      // Status and handle are each read once into locals: the count and the words then come from
      // the same status, and the shared pointer keeps the handle alive even if take_handle runs
      // meanwhile.
      ssm::SessionStatus status = session->status();
      auto handle = session->handle();
      if (counts_in_use(status)) ++used;
      if (handle) {
        auto seconds = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(handle->shared->idle_time()).count());
        // The tunnel is only as idle as its busiest session, so the smallest time wins: sessions
        // idle for 600 and 40 seconds give 40. The first handle sets the value, since the initial
        // 0 would win every comparison.
        idle = has_idle ? std::min(idle, seconds) : seconds;
        has_idle = true;
      }
      StatusWords words = words_of(status);
      Json s = Json::object();
      s["host"] = session->host;
      s["port"] = session->port;
      s["state"] = std::string(words.state);
      s["attempt"] = optional_json(words.attempt);
      s["reason"] = optional_json(words.reason);
      s["sessionId"] = handle ? Json(handle->shared->current_session_id()) : Json(nullptr);
      s["openConnections"] = handle ? handle->shared->open_connections() : 0;
      s["local"] = optional_json(session->local());
      s["localError"] = optional_json(session->local_error());
      sessions.push_back(std::move(s));
      statuses.push_back(std::move(status));
    }
    summary = summarize_tunnel_state(statuses);
    // A tunnel kept open reports null for `idleSeconds`, in line with idle_running_ids, which
    // skips it.
    if (running->keep_open) has_idle = false;
  }
  view["state"] = summary.state;
  view["attempt"] = optional_json(summary.attempt);
  view["reason"] = optional_json(summary.reason);
  view["sessions"] = std::move(sessions);
  view["idleSeconds"] = has_idle ? Json(idle) : Json(nullptr);
  return view;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TunnelSession

ssm::SessionStatus TunnelSession::status() const {
  std::lock_guard lock(status_mu_);
  return status_;
}
void TunnelSession::set_status(const ssm::SessionStatus& status) {
  std::lock_guard lock(status_mu_);
  status_ = status;
}
std::shared_ptr<ssm::SessionHandle> TunnelSession::handle() const {
  std::lock_guard lock(handle_mu_);
  return handle_;
}
void TunnelSession::set_handle(std::shared_ptr<ssm::SessionHandle> handle) {
  std::lock_guard lock(handle_mu_);
  handle_ = std::move(handle);
}
// Moves the handle out, so of several callers only the first gets it and the rest get null.
std::shared_ptr<ssm::SessionHandle> TunnelSession::take_handle() {
  std::lock_guard lock(handle_mu_);
  return std::exchange(handle_, nullptr);
}
std::optional<std::string> TunnelSession::local() const {
  std::lock_guard lock(local_mu_);
  return local_;
}
std::optional<std::string> TunnelSession::local_error() const {
  std::lock_guard lock(local_mu_);
  return local_error_;
}
// Replaces both values together; passing nullopt for the error clears one left from an earlier
// try.
void TunnelSession::set_local(std::optional<std::string> address, std::optional<std::string> error) {
  std::lock_guard lock(local_mu_);
  local_ = std::move(address);
  local_error_ = std::move(error);
}
// Returns false once take_accept_stop has run. The function is then neither stored nor called, so
// the caller has to end its accepting itself.
bool TunnelSession::set_accept_stop(std::function<void()> stop) {
  std::lock_guard lock(accept_mu_);
  if (local_closed_) return false;
  accept_stop_ = std::move(stop);
  return true;
}
// Closes the local side for good, even when no stop function has been stored yet, so one that
// arrives late is turned away by set_accept_stop. The result can be empty and must be tested
// before it is called.
std::function<void()> TunnelSession::take_accept_stop() {
  std::lock_guard lock(accept_mu_);
  local_closed_ = true;
  return std::exchange(accept_stop_, nullptr);
}
bool TunnelSession::local_closed() const {
  std::lock_guard lock(accept_mu_);
  return local_closed_;
}

// The single test for whether a session takes up a place. The limit, is_running and the count in
// the snapshot all use it, so they change together.
bool counts_in_use(const ssm::SessionStatus& status) { return !status.final(); }

// Picks one state for the whole tunnel, the most pressing first: signIn, closed, reconnecting,
// stale, connecting, connected. One failed session among three open ones therefore gives closed.
// An empty list falls through to connected.
TunnelState summarize_tunnel_state(const std::vector<ssm::SessionStatus>& statuses) {
  auto any = [&](Kind k) {
    return std::find_if(statuses.begin(), statuses.end(), [k](const auto& s) { return s.kind == k; });
  };
  if (auto signed_out = any(Kind::SignInNeeded); signed_out != statuses.end()) {
    return {"signIn", std::nullopt, sign_in_reason(*signed_out)};
  }
  if (auto failed = any(Kind::Failed); failed != statuses.end()) return {"closed", std::nullopt, failed->text};
  if (any(Kind::Reconnecting) != statuses.end()) {
    // Reports the session that has tried most often: attempts 2 and 5 give 5 with that session's
    // text, and on a tie the earlier one stays. `most` cannot be null afterwards, as a
    // reconnecting session was just found.
    const ssm::SessionStatus* most = nullptr;
    for (const auto& s : statuses)
      if (s.kind == Kind::Reconnecting && (!most || s.attempt > most->attempt)) most = &s;
    return {"reconnecting", most->attempt, most->text.empty() ? std::nullopt : std::optional<std::string>(most->text)};
  }
  if (auto stale = any(Kind::NotResponding); stale != statuses.end()) {
    return {"stale", std::nullopt, stale->text.empty() ? std::nullopt : std::optional<std::string>(stale->text)};
  }
  if (any(Kind::Starting) != statuses.end()) return {"connecting", std::nullopt, std::nullopt};
  // All sessions are open by now, or there are none, so the first one with something to tell
  // supplies the reason.
  for (const auto& s : statuses)
    if (!s.text.empty()) return {"connected", std::nullopt, s.text};
  return {"connected", std::nullopt, std::nullopt};
}

// ---------------------------------------------------------------------------------------
// TunnelManager

TunnelManager::TunnelManager(std::filesystem::path file, Store store, Emitter emitter)
    : file_(std::move(file)), emitter_(std::move(emitter)), store_(std::move(store)) {}

Json TunnelManager::snapshot_json() const {
  // Both locks are held for the whole build, so definitions, running sessions and stop reasons
  // belong to one moment. Callers must hold neither mutex.
  std::scoped_lock lock(saved_mu_, running_mu_);
  // Reserved places count as used although no tunnel shows them yet, the same way in_use_locked
  // counts them for the limit.
  std::uint64_t used = reserved_sessions.load();
  Json tunnels = Json::array();
  for (const auto& saved : store_.tunnels) {
    auto it = running_.find(saved.id);
    const auto why = stop_reasons_.find(saved.id);
    tunnels.push_back(tunnel_view(saved, it == running_.end() ? nullptr : it->second.get(),
                                  why == stop_reasons_.end() ? nullptr : &why->second, used));
  }
  Json out = Json::object();
  out["tunnels"] = std::move(tunnels);
  out["maxSessions"] = store_.max_sessions;
  out["sessionsUsed"] = used;
  return out;
}

// Reads the typed form back out of the JSON instead of the live state, so the two cannot drift
// apart. A key renamed in tunnel_view or in the saved record has to be renamed here too.
TunnelsSnapshot TunnelManager::snapshot() const {
  Json json = snapshot_json();
  TunnelsSnapshot out;
  out.max_sessions = json["maxSessions"].get<std::uint32_t>();
  out.sessions_used = json["sessionsUsed"].get<std::uint32_t>();
  for (const Json& t : json["tunnels"]) {
    TunnelView view;
    view.id = t["id"].get<std::string>();
    view.name = t["name"].get<std::string>();
    view.profile = t["profile"].get<std::string>();
    view.region = t["region"].get<std::string>();
    view.forwards = t["forwards"].size();
    view.local_access = t["localAccess"].get<bool>();
    view.state = t["state"].get<std::string>();
    if (!t["attempt"].is_null()) view.attempt = t["attempt"].get<std::uint32_t>();
    if (!t["reason"].is_null()) view.reason = t["reason"].get<std::string>();
    for (const Json& s : t["sessions"]) {
      SessionView session;
      session.state = s["state"].get<std::string>();
      if (!s["local"].is_null()) session.local = s["local"].get<std::string>();
      if (!s["localError"].is_null()) session.local_error = s["localError"].get<std::string>();
      view.sessions.push_back(std::move(session));
    }
    out.tunnels.push_back(std::move(view));
  }
  return out;
}

// Call with neither `saved_mu_` nor `running_mu_` held, because snapshot_json takes both. They are
// released again before the emitter runs.
void TunnelManager::emit_changed() const {
  if (emitter_) emitter_(snapshot_json());
}

// Hands out a copy, so later edits to the store do not reach a caller that is already working with
// it.
std::variant<SavedTunnel, std::string> TunnelManager::find_saved(const std::string& id) const {
  std::lock_guard lock(saved_mu_);
  for (const auto& t : store_.tunnels)
    if (t.id == id) return t;
  return std::string("That tunnel no longer exists.");
}

// The caller must hold `running_mu_`. Unlike sessions_in_use, this does not lock, which lets
// limit_refusal_locked count and decide under one lock.
std::uint64_t TunnelManager::in_use_locked() const {
  std::uint64_t used = reserved_sessions.load();
  for (const auto& [id, tunnel] : running_)
    for (const auto& session : tunnel->sessions)
      if (counts_in_use(session->status())) ++used;
  return used;
}

std::uint64_t TunnelManager::sessions_in_use() const {
  std::lock_guard lock(running_mu_);
  return in_use_locked();
}

// Being in `running_` is not enough: a tunnel whose sessions have all ended counts as not running,
// and its definition can be edited.
bool TunnelManager::is_running(const std::string& id) const {
  std::lock_guard lock(running_mu_);
  auto it = running_.find(id);
  if (it == running_.end()) return false;
  return std::any_of(it->second->sessions.begin(), it->second->sessions.end(),
                     [](const auto& s) { return counts_in_use(s->status()); });
}

std::variant<Json, std::string> TunnelManager::save_definition(SavedTunnel tunnel) {
  auto checked = validate_saved_tunnel(std::move(tunnel));
  if (auto* refusal = std::get_if<std::string>(&checked)) return *refusal;
  SavedTunnel t = std::get<SavedTunnel>(std::move(checked));
  if (!t.id.empty() && is_running(t.id)) return std::string("Stop the tunnel before editing it.");
  {
    std::lock_guard lock(saved_mu_);
    auto it = t.id.empty() ? store_.tunnels.end()
                           : std::find_if(store_.tunnels.begin(), store_.tunnels.end(),
                                          [&](const SavedTunnel& s) { return s.id == t.id; });
    if (it != store_.tunnels.end()) {
      *it = std::move(t);
    } else {
      // Reached for an empty id and also for an id that is not in the store; either way the tunnel
      // is added under a fresh id.
      t.id = ssm::uuid_text(ssm::random_uuid());
      store_.tunnels.push_back(std::move(t));
    }
    // Written while the lock is still held, so the file receives changes in the order they were
    // made in memory. The scope ends before emit_changed, which needs the same mutex.
    if (auto failure = save_tunnels_file(file_, store_)) return *failure;
  }
  emit_changed();
  return snapshot_json();
}

std::variant<Json, std::string> TunnelManager::remove(const std::string& id) {
  {
    std::lock_guard lock(saved_mu_);
    std::erase_if(store_.tunnels, [&](const SavedTunnel& s) { return s.id == id; });
    if (auto failure = save_tunnels_file(file_, store_)) return *failure;
  }
  emit_changed();
  return snapshot_json();
}

std::variant<Json, std::string> TunnelManager::set_max_sessions(std::uint64_t max) {
  if (max < 1 || max > kMostMaxSessions)
    return fmt::format("Choose between 1 and {} concurrent sessions.", kMostMaxSessions);
  {
    // Sessions in use are not looked at: the limit may drop below them, which stops nothing and
    // only refuses new starts.
    std::lock_guard lock(saved_mu_);
    std::uint64_t before = std::exchange(store_.max_sessions, max);
    if (auto failure = save_tunnels_file(file_, store_)) {
      // The page keeps showing the old limit, so the old limit stays in force.
      store_.max_sessions = before;
      return *failure;
    }
  }
  emit_changed();
  return snapshot_json();
}

// Stores without asking for room and replaces an entry under the same id; put_running_if_room is
// the variant that checks the limit.
void TunnelManager::put_running(const std::string& id, std::shared_ptr<RunningTunnel> tunnel) {
  std::lock_guard lock(running_mu_);
  running_[id] = std::move(tunnel);
}

std::shared_ptr<RunningTunnel> TunnelManager::running(const std::string& id) const {
  std::lock_guard lock(running_mu_);
  auto it = running_.find(id);
  return it == running_.end() ? nullptr : it->second;
}

void TunnelManager::set_stream_opener(StreamOpener opener) {
  std::lock_guard lock(opener_mu_);
  opener_ = std::move(opener);
}

std::variant<ssm::LocalStream, std::string> TunnelManager::open_stream(ssm::SessionHandle& handle,
                                                                       const TunnelSession& session) const {
  StreamOpener opener;
  {
    std::lock_guard lock(opener_mu_);
    // Copied out so that the opener runs without the lock; a slow one would otherwise hold up
    // timings() and set_stream_opener.
    opener = opener_;
  }
  if (opener) return opener(handle, session);
  return ssm::open_session_stream(handle);
}

bool TunnelManager::has_stream_opener() const {
  std::lock_guard lock(opener_mu_);
  return static_cast<bool>(opener_);
}

// Removes the tunnel from the map, so its sessions stop counting towards the limit at once, and
// gives it to the caller. A second call for the same id gets null.
std::shared_ptr<RunningTunnel> TunnelManager::take_running(const std::string& id) {
  std::lock_guard lock(running_mu_);
  auto it = running_.find(id);
  if (it == running_.end()) return nullptr;
  auto removed = std::move(it->second);
  running_.erase(it);
  stop_reasons_.erase(id);
  return removed;
}

void TunnelManager::set_stop_reason(const std::string& id, std::string reason) {
  std::lock_guard lock(running_mu_);
  // Kept only while the tunnel is out of the map, so take_running has to come first; it also
  // erases any earlier reason. This way a late reason cannot attach to a tunnel that has been
  // started again.
  if (!running_.count(id)) stop_reasons_[id] = std::move(reason);
}

std::vector<std::string> TunnelManager::running_ids() const {
  std::lock_guard lock(running_mu_);
  std::vector<std::string> ids;
  for (const auto& [id, tunnel] : running_) ids.push_back(id);
  return ids;
}

// Lists tunnels where every session with a handle has been idle for at least `limit`. With a limit
// of 10 minutes, idle times of 12 and 3 leave a tunnel out, while 12 beside a session without a
// handle puts it in.
std::vector<std::string> TunnelManager::idle_running_ids(std::chrono::steady_clock::duration limit) const {
  std::lock_guard lock(running_mu_);
  std::vector<std::string> ids;
  for (const auto& [id, tunnel] : running_) {
    if (tunnel->keep_open) continue;
    bool any = false;
    bool idle = true;
    for (const auto& session : tunnel->sessions) {
      auto handle = session->handle();
      if (!handle) continue;
      any = true;
      if (handle->shared->idle_time() < limit) idle = false;
    }
    // `any` keeps out a tunnel with no handles yet, for which `idle` would still be true.
    if (any && idle) ids.push_back(id);
  }
  return ids;
}

// Check and insert happen under the same locks, so two starts at once cannot both take the last
// free place. On refusal the map and the stop reason stay as they were.
std::optional<std::string> TunnelManager::put_running_if_room(const std::string& id, const std::string& name,
                                                              std::shared_ptr<RunningTunnel> tunnel) {
  std::scoped_lock lock(saved_mu_, running_mu_);
  if (auto refusal = limit_refusal_locked(name, tunnel->sessions.size())) return refusal;
  running_[id] = std::move(tunnel);
  stop_reasons_.erase(id);
  return std::nullopt;
}

// Holds one place for a session that is not in `running_`. Each success needs exactly one
// release_session, or the place stays taken; a refusal needs none.
std::optional<std::string> TunnelManager::reserve_session(const std::string& name) {
  std::scoped_lock lock(saved_mu_, running_mu_);
  if (auto refusal = limit_refusal_locked(name, 1)) return refusal;
  ++reserved_sessions;
  return std::nullopt;
}

// The caller must hold both `saved_mu_`, for the limit, and `running_mu_`, for the count.
std::optional<std::string> TunnelManager::limit_refusal_locked(const std::string& name, std::uint64_t needed) const {
  const std::uint64_t max = store_.max_sessions;
  const std::uint64_t used = in_use_locked();
  if (needed + used <= max) return std::nullopt;
  // With a limit of 10, 8 in use and 3 needed, the text says 2 of 10 are free. If the limit was
  // lowered to 10 while 12 run, it says 0, where the unsigned subtraction would wrap to a huge
  // number.
  return fmt::format("Starting '{}' needs {} SSM session{} but only {} of {} are free. Stop another tunnel or raise "
                     "the limit.",
                     name, needed, needed == 1 ? "" : "s", used > max ? 0 : max - used, max);
}

void TunnelManager::release_session() { --reserved_sessions; }

void TunnelManager::replace_saved(const SavedTunnel& tunnel) {
  std::lock_guard lock(saved_mu_);
  auto it = std::find_if(store_.tunnels.begin(), store_.tunnels.end(),
                         [&](const SavedTunnel& s) { return s.id == tunnel.id; });
  // A tunnel deleted in the meantime is not brought back.
  if (it == store_.tunnels.end()) return;
  *it = tunnel;
  (void)save_tunnels_file(file_, store_);
}

// Shares `opener_mu_` with the stream opener and returns a copy, so a later set_timings does not
// affect a caller already using it.
TunnelTimings TunnelManager::timings() const {
  std::lock_guard lock(opener_mu_);
  return timings_;
}

void TunnelManager::set_timings(TunnelTimings timings) {
  std::lock_guard lock(opener_mu_);
  timings_ = std::move(timings);
}

std::shared_ptr<TunnelManager> load_tunnel_manager(const std::filesystem::path& data_dir,
                                                   TunnelManager::Emitter emitter) {
  auto file = data_dir / "tunnels.json";
  return std::make_shared<TunnelManager>(file, read_tunnels_file(file), std::move(emitter));
}

}  // namespace calderix::tunnels
