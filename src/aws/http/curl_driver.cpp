#include "aws/http/curl_driver.hpp"

#include <sys/stat.h>

#include <atomic>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace calderix::aws {

const std::string& system_ca_folder() {
  static const std::string folder = [] {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info && info->capath && *info->capath) return std::string(info->capath);
    struct stat st {};
    return ::stat("/etc/ssl/certs", &st) == 0 && S_ISDIR(st.st_mode) ? std::string("/etc/ssl/certs") : std::string();
  }();
  return folder;
}


namespace {

struct LoopCurlGlobal {
  LoopCurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// The loop as a service of its io_context: made with the context's first transfer, shut down
// with the context.
class Loop final : public CurlLoop, public asio::execution_context::service {
 public:
  using key_type = Loop;
  static inline asio::execution_context::id id;

  explicit Loop(asio::execution_context& context) : asio::execution_context::service(context) {
    static LoopCurlGlobal once;
  }
  ~Loop() override { close(); }

  // The strand and timer live on the executor of the context's first transfer.
  void bind(const asio::any_io_executor& ex) {
    std::call_once(bound_, [&] {
      strand_.emplace(asio::make_strand(ex));
      timer_.emplace(*strand_);
    });
  }

  const Strand& strand() const override { return *strand_; }

  std::uint64_t new_id() override { return ++ids_; }

  void start(std::uint64_t id, CURL* easy, Done done) override {
    asio::post(*strand_, [this, id, easy, done = std::move(done)]() mutable { begin(id, easy, std::move(done)); });
  }

  void stop(std::uint64_t id, CURLcode rc) override {
    asio::post(*strand_, [this, id, rc] {
      if (auto it = transfers_.find(id); it != transfers_.end()) finish(it, rc);
    });
  }

  void resume(std::uint64_t id) override {
    asio::post(*strand_, [this, id] {
      auto it = transfers_.find(id);
      if (it == transfers_.end() || closed_) return;
      // The bytes curl held back may be handed to the write callback from inside this call.
      curl_easy_pause(it->second.easy, CURLPAUSE_CONT);
      act(CURL_SOCKET_TIMEOUT, 0);
    });
  }

 private:
  struct Transfer {
    CURL* easy = nullptr;
    Done done;
  };
  using Transfers = std::unordered_map<std::uint64_t, Transfer>;

  // One socket curl asked us to watch. The descriptor is curl's: released, never closed.
  struct Watch {
    Watch(const Strand& strand, curl_socket_t fd, std::uint64_t id) : sd(strand, fd), id(id) {}
    ~Watch() { sd.release(); }
    asio::posix::stream_descriptor sd;
    std::uint64_t id;
    int what = 0;
    bool reading = false;
    bool writing = false;
  };

  void shutdown() override {
    // Nothing runs any more: the waiting callers are dropped, not told, once curl let go of
    // their handles (a caller's state may own its handle).
    std::vector<Done> dropped;
    for (auto& [id, t] : transfers_) dropped.push_back(std::move(t.done));
    close();
  }

  void close() {
    closed_ = true;
    if (timer_) timer_->cancel();
    watches_.clear();
    for (auto& [id, t] : transfers_) {
      if (multi_) curl_multi_remove_handle(multi_, t.easy);
    }
    transfers_.clear();
    if (multi_) curl_multi_cleanup(multi_);
    multi_ = nullptr;
  }

  void begin(std::uint64_t id, CURL* easy, Done done) {
    if (closed_) return;
    if (!multi_) {
      multi_ = curl_multi_init();
      if (!multi_) return done(CURLE_OUT_OF_MEMORY);
      curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &on_socket);
      curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
      curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &on_timer);
      curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    }
    curl_easy_setopt(easy, CURLOPT_PRIVATE, reinterpret_cast<void*>(static_cast<std::uintptr_t>(id)));
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK) return done(CURLE_FAILED_INIT);
    transfers_.emplace(id, Transfer{easy, std::move(done)});
  }

  static int on_socket(CURL*, curl_socket_t s, int what, void* user, void*) {
    auto* self = static_cast<Loop*>(user);
    if (what == CURL_POLL_REMOVE) {
      self->watches_.erase(s);
      return 0;
    }
    if (self->closed_) return 0;
    auto& watch = self->watches_[s];
    if (!watch) watch = std::make_unique<Watch>(*self->strand_, s, ++self->watch_ids_);
    watch->what = what;
    self->arm(s);
    return 0;
  }

  static int on_timer(CURLM*, long timeout_ms, void* user) {
    auto* self = static_cast<Loop*>(user);
    if (self->closed_) return 0;
    self->timer_->cancel();
    if (timeout_ms < 0) return 0;
    // Never act from inside the callback: the timer's handler does it on the strand.
    self->timer_->expires_after(std::chrono::milliseconds(timeout_ms));
    self->timer_->async_wait([self](const boost::system::error_code& ec) {
      if (!ec) self->act(CURL_SOCKET_TIMEOUT, 0);
    });
    return 0;
  }

  void arm(curl_socket_t s) {
    auto it = watches_.find(s);
    if (it == watches_.end()) return;
    Watch& w = *it->second;
    if ((w.what & CURL_POLL_IN) && !w.reading) {
      w.reading = true;
      w.sd.async_wait(asio::posix::descriptor_base::wait_read, [this, s, id = w.id](const boost::system::error_code& ec) {
        ready(s, id, CURL_CSELECT_IN, ec);
      });
    }
    if ((w.what & CURL_POLL_OUT) && !w.writing) {
      w.writing = true;
      w.sd.async_wait(asio::posix::descriptor_base::wait_write, [this, s, id = w.id](const boost::system::error_code& ec) {
        ready(s, id, CURL_CSELECT_OUT, ec);
      });
    }
  }

  void ready(curl_socket_t s, std::uint64_t id, int flag, const boost::system::error_code& ec) {
    auto it = watches_.find(s);
    const bool current = it != watches_.end() && it->second->id == id;
    if (current) (flag == CURL_CSELECT_IN ? it->second->reading : it->second->writing) = false;
    if (ec || !current || closed_) return;
    act(s, flag);
    arm(s);
  }

  void act(curl_socket_t s, int flags) {
    if (!multi_) return;
    int running = 0;
    curl_multi_socket_action(multi_, s, flags, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      void* p = nullptr;
      curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &p);
      const CURLcode rc = msg->data.result;
      if (auto it = transfers_.find(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p))); it != transfers_.end()) {
        finish(it, rc);
      }
    }
  }

  void finish(Transfers::iterator it, CURLcode rc) {
    Transfer t = std::move(it->second);
    transfers_.erase(it);
    curl_multi_remove_handle(multi_, t.easy);
    if (t.done) t.done(rc);
  }

  std::once_flag bound_;
  std::optional<Strand> strand_;
  std::optional<asio::steady_timer> timer_;
  CURLM* multi_ = nullptr;
  bool closed_ = false;
  Transfers transfers_;
  std::map<curl_socket_t, std::unique_ptr<Watch>> watches_;
  std::uint64_t watch_ids_ = 0;
  std::atomic<std::uint64_t> ids_{0};
};

}  // namespace

CurlLoop& CurlLoop::of(const asio::any_io_executor& ex) {
  auto& context = asio::query(ex, asio::execution::context_as<asio::execution_context&>);
  if (!asio::has_service<Loop>(context)) {
    // A context destroys its services newest first, and the loop's strand and timer must go
    // while the services behind them still exist: those services are made first, so the loop
    // is the newer. (Made by the loop's own first bind, they would be gone before it, and the
    // strand would unlink itself from freed memory.)
    (void)asio::make_strand(ex);
    asio::steady_timer made_first(ex);
  }
  Loop& loop = asio::use_service<Loop>(context);
  loop.bind(ex);
  return loop;
}

}  // namespace calderix::aws
