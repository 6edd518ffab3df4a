/*
 * Runs the page bridge with no desktop behind it: calls arrive through the attached host, go to
 * the bridge, and answers and events return as JSON frames. Work for the main thread is posted to
 * one io_context, and one mutex covers the state that other threads may set or read. Callers'
 * callbacks run after that mutex is released, so they can call back into the shell. Until attach()
 * has been called, deliveries are dropped.
 */
#include "shell/headless/headless_shell.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <filesystem>
#include <iostream>

#include "core/json/json.hpp"
#include "shell/bridge_wire.hpp"
#include "shell/headless/loopback_host.hpp"

namespace calderix {

// bridge_ is declared last in the class, so the loop, mutex and host pointer its two callbacks use
// are built before it and destroyed after it.
HeadlessShell::HeadlessShell(boost::asio::io_context& main_loop)
    : loop_(main_loop),
      bridge_(
          *this, [this](std::function<void()> f) { boost::asio::post(loop_, std::move(f)); },
          [this](Json items) {
            Json frame = Json::object();
            frame["kind"] = "deliver";
            frame["items"] = std::move(items);
            // Held across send() so the host pointer cannot change meanwhile; send() only posts to
            // the host's loop, so the wait is short.
            std::lock_guard lock(mu_);
            if (host_) host_->send(dump_json(frame));
          }) {}

namespace {

// Hands one frame's call to the bridge, or answers a frame that holds none.
void take_call(PageBridge& bridge, std::variant<WireCall, WireCallError> read, LoopbackHost::Reply reply,
               LoopbackHost::Close close) {
  auto* call = std::get_if<WireCall>(&read);
  if (!call || std::string_view(call->kind) != "call") {
    // A broken frame is answered when its call can be named, so the page's promise ends;
    // otherwise nothing can be answered and the connection closes (the page reconnects).
    const auto* error = std::get_if<WireCallError>(&read);
    // The variant holds either a call or an error, so error is dereferenced only when there is no
    // call. A readable frame of another kind with id 7 gets a failed reply to 7.
    const std::optional<std::int64_t> id = call ? std::optional<std::int64_t>(call->id) : error->id;
    if (id) {
      reply(wire_reply(*id, false, Json(std::string(kNotAValidCall)), "reply"));
    } else {
      close();
    }
    return;
  }
  // Copied out because the reply may come after this function has returned and the frame is gone.
  const std::int64_t id = call->id;
  static const CallSource page{std::string(kMainWindow), true};
  bridge.handle(page, std::move(call->cmd), std::move(call->args),
                ReplyHandle::of([id, reply = std::move(reply)](bool ok, Json value, const Json& failure) {
                  reply(wire_reply(id, ok, value, "reply", failure));
                }));
}

}  // namespace

void HeadlessShell::attach(LoopbackHost& host) {
  {
    std::lock_guard lock(mu_);
    // Borrowed and not cleared later, so the host has to outlive every delivery.
    host_ = &host;
  }
  host.on_open([this] { bridge_.page_loaded(kMainWindow); });
  host.on_close([this] { bridge_.page_closed(kMainWindow); });
  host.on_message([this](std::string text, LoopbackHost::Reply reply, LoopbackHost::Close close) {
    take_call(bridge_, read_wire_call(text), std::move(reply), std::move(close));
  });
  host.on_call([this](std::string frame, LoopbackHost::Reply reply) {
    // A call that cannot be named is still answered: the request waits for its answer.
    take_call(bridge_, read_wire_call_with_bytes(frame), reply, [reply] {
      // There is no page socket to close for such a call, so closing becomes a failed reply with
      // id 0. reply is copied above, not moved, because this callback needs it too; take_call uses
      // one of the two.
      reply(wire_reply(0, false, Json(std::string(kNotAValidCall)), "reply"));
    });
  });
}

std::optional<int> HeadlessShell::exit_code() const {
  std::lock_guard lock(mu_);
  return exit_code_;
}

void HeadlessShell::emit_impl(std::string_view event, const Json& payload, std::string_view window) {
  bridge_.emit(event, payload, window);
}

void HeadlessShell::message_dialog(const MessageDialog& dialog, std::function<void(bool ok)> done) {
  std::cerr << "calderix-headless: dialog: " << dialog.message << "\n";
  // Nobody can answer a question here: it is declined, so nothing destructive follows, unless a
  // page test asked for questions to be accepted.
  bool accept = false;
  {
    std::lock_guard lock(mu_);
    accept = accept_questions_;
  }
  // A plain message is always acknowledged with true; a question gets true only when accept is
  // set.
  if (done) done(!dialog.confirm || accept);
}

void HeadlessShell::leave_zoom_to_page_for_tests() {
  std::lock_guard l(mu_);
  page_zoom_ = true;
}

// Chromium in front of this host is not ours to scale: either the page zooms its own content or
// the zoom is not applied at all.
bool HeadlessShell::set_zoom_impl(double) {
  std::lock_guard l(mu_);
  // True reports the zoom as taken although nothing is scaled; false tells the caller that the
  // page has to do it.
  return !page_zoom_;
}

void HeadlessShell::accept_questions_for_tests() {
  std::lock_guard lock(mu_);
  accept_questions_ = true;
}

// An empty folder turns this off again: file_dialog then cancels save dialogs as before.
void HeadlessShell::answer_save_dialogs_for_tests(std::string folder) {
  std::lock_guard lock(mu_);
  save_folder_ = std::move(folder);
}

void HeadlessShell::drop_files_for_tests(const std::vector<std::string>& paths) {
  Json list = Json::array();
  for (const auto& p : paths) list.push_back(p);
  emit(kDragDropEvent, Json{{"paths", std::move(list)}, {"position", {{"x", 0}, {"y", 0}}}}, kMainWindow);
}

void HeadlessShell::file_dialog(const FileDialog& dialog, std::function<void(std::optional<std::vector<std::string>>)> done) {
  std::string folder;
  {
    std::lock_guard lock(mu_);
    folder = save_folder_;
  }
  if (!done) return;
  if (!dialog.save || folder.empty()) return done(std::nullopt);
  const std::string proposed = std::filesystem::path(dialog.default_path).filename().string();
  // Only the last part of the proposed path is kept: folder "/tmp/out" and default
  // "/home/u/report.csv" give "/tmp/out/report.csv". A default that is empty or ends in a slash
  // gives "/tmp/out/download".
  done(std::vector<std::string>{(std::filesystem::path(folder) / (proposed.empty() ? "download" : proposed)).string()});
}

void HeadlessShell::set_clipboard_text(std::string text) {
  std::lock_guard lock(mu_);
  clipboard_ = std::move(text);
}

void HeadlessShell::notify(const Notification& note, std::function<void()>, NotifyShown shown) {
  std::cerr << "calderix-headless: notification: " << note.title << "\n";
  // The click callback is dropped, as nothing here can be clicked, but shown is still called so
  // its caller gets an answer.
  if (shown) shown(std::nullopt);
}

void HeadlessShell::on_tray_click(std::function<void(const std::string&)> handler) {
  std::lock_guard lock(mu_);
  tray_click_ = std::move(handler);
}

bool HeadlessShell::set_tray_impl(const std::optional<TrayModel>& model) {
  std::lock_guard lock(mu_);
  // Without a kept tray, removing the item succeeds and setting one is refused.
  if (!keep_tray_) return !model;  // no desktop to put an item on
  tray_ = model;
  return true;
}

void HeadlessShell::keep_tray_for_tests() {
  std::lock_guard lock(mu_);
  keep_tray_ = true;
}

namespace {

Json tray_items_json(const std::vector<TrayItem>& items) {
  Json out = Json::array();
  for (const auto& item : items) {
    // checked is null for an item with no check state, which keeps it apart from an unchecked one
    // (false). Submenus are nested by recursion.
    out.push_back(Json{{"id", item.id},
                       {"label", item.label},
                       {"enabled", item.enabled},
                       {"checked", item.checked ? Json(*item.checked) : Json()},
                       {"children", tray_items_json(item.children)}});
  }
  return out;
}

// Searches depth first, so with duplicate ids the first in menu order wins, and an empty id
// matches nothing. The result points into items: callers keep mu_ locked while they use it.
const TrayItem* find_item(const std::vector<TrayItem>& items, const std::string& id) {
  for (const auto& item : items) {
    if (!item.id.empty() && item.id == id) return &item;
    if (const auto* inner = find_item(item.children, id)) return inner;
  }
  return nullptr;
}

}  // namespace

Json HeadlessShell::tray_model_json() const {
  std::lock_guard lock(mu_);
  if (!tray_) return Json();
  return Json{{"title", tray_->title}, {"tooltip", tray_->tooltip}, {"items", tray_items_json(tray_->items)}};
}

bool HeadlessShell::choose_tray_item(const std::string& id) {
  std::function<void(const std::string&)> click;
  {
    std::lock_guard lock(mu_);
    if (!tray_ || !tray_click_) return false;
    const auto* item = find_item(tray_->items, id);
    if (!item || !item->enabled) return false;
    // Copied so that the posted click still has its handler if on_tray_click replaces it
    // meanwhile.
    click = tray_click_;
  }
  // Posted rather than called, so true means the click is queued, not that its handler has run.
  boost::asio::post(loop_, [click = std::move(click), id] { click(id); });
  return true;
}

Channel HeadlessShell::open_channel(std::string_view ref) { return bridge_.open_channel(ref); }

void HeadlessShell::run_on_main(std::function<void()> f) { boost::asio::post(loop_, std::move(f)); }
// Turns false once the stop posted by exit() has run; a task posted after that would wait in the
// queue of a loop nobody runs.
bool HeadlessShell::takes_main_tasks() const { return !loop_.stopped(); }

void HeadlessShell::exit(int code) {
  {
    std::lock_guard lock(mu_);
    // The first code wins: exit(1) followed by exit(0) still reports 1.
    if (!exit_code_) exit_code_ = code;
  }
  // Let the answer to the page go out first.
  boost::asio::post(loop_, [this] { loop_.stop(); });
}

// Only ends the loop, with 0 unless a code was set earlier; nothing here starts the program again.
void HeadlessShell::restart() { exit(0); }

}  // namespace calderix
