#include "support/fake_shell.hpp"

namespace calderix::testing {

void FakeShell::emit_impl(std::string_view event, const Json& payload, std::string_view window) {
  std::lock_guard l(mu_);
  events_.push_back({std::string(event), payload, std::string(window)});
}
void FakeShell::window_op_impl(WindowOp op) {
  std::lock_guard l(mu_);
  window_ops_.emplace_back(std::string(kMainWindow), op);
}
bool FakeShell::set_zoom_impl(double) { return true; }
void FakeShell::set_window_icon_impl(std::span<const unsigned char> png) {
  std::lock_guard l(mu_);
  window_icons_.push_back(png.size());
}
void FakeShell::message_dialog(const MessageDialog& dialog, std::function<void(bool ok)> done) {
  bool answer;
  {
    std::lock_guard l(mu_);
    dialogs_.push_back(dialog);
    answer = dialog_answer_;
  }
  if (done) done(dialog.confirm ? answer : true);
}
void FakeShell::file_dialog(const FileDialog& dialog,
                            std::function<void(std::optional<std::vector<std::string>>)> done) {
  std::optional<std::vector<std::string>> answer;
  {
    std::lock_guard l(mu_);
    file_dialogs_.push_back(dialog);
    answer = file_answer_;
  }
  if (done) done(answer);
}
void FakeShell::set_clipboard_text(std::string text) {
  std::lock_guard l(mu_);
  clipboard_.push_back(std::move(text));
}
void FakeShell::notify(const Notification& note, std::function<void()> on_click, NotifyShown shown) {
  std::optional<std::string> failure;
  {
    std::lock_guard l(mu_);
    notifications_.push_back(note);
    notification_clicks_.push_back(std::move(on_click));
    failure = notify_failure_;
  }
  if (shown) shown(std::move(failure));
}
bool FakeShell::set_tray_impl(const std::optional<TrayModel>& model) {
  std::lock_guard l(mu_);
  if (refuse_tray_ && model) return false;
  tray_ = model;
  return true;
}
void FakeShell::on_tray_click(std::function<void(const std::string& id)> handler) {
  std::lock_guard l(mu_);
  tray_handler_ = std::move(handler);
}
std::optional<std::string> FakeShell::open_url_impl(const std::string& url, std::chrono::milliseconds /*watch*/) {
  std::lock_guard l(mu_);
  urls_.push_back(url);
  return open_failure_;
}
void FakeShell::run_on_main(std::function<void()> f) { f(); }
void FakeShell::exit(int code) {
  std::lock_guard l(mu_);
  exit_code_ = code;
}
void FakeShell::restart() {
  std::lock_guard l(mu_);
  ++restarts_;
}

Channel FakeShell::open_channel(std::string_view ref) {
  auto id = parse_channel_ref(ref);
  if (!id) return {};
  return Channel(*id, [this](std::int64_t callback, Json item) {
    std::lock_guard l(mu_);
    channel_items_.emplace_back(callback, std::move(item));
  });
}
std::vector<std::pair<std::int64_t, Json>> FakeShell::channel_items() const {
  std::lock_guard l(mu_);
  return channel_items_;
}

std::vector<FakeShell::Event> FakeShell::events() const {
  std::lock_guard l(mu_);
  return events_;
}
std::vector<FakeShell::Event> FakeShell::events_named(std::string_view name) const {
  std::lock_guard l(mu_);
  std::vector<Event> out;
  for (const auto& e : events_)
    if (e.name == name) out.push_back(e);
  return out;
}
std::vector<std::pair<std::string, WindowOp>> FakeShell::window_ops() const {
  std::lock_guard l(mu_);
  return window_ops_;
}
std::vector<MessageDialog> FakeShell::dialogs() const {
  std::lock_guard l(mu_);
  return dialogs_;
}
std::vector<FileDialog> FakeShell::file_dialogs() const {
  std::lock_guard l(mu_);
  return file_dialogs_;
}
std::vector<std::string> FakeShell::clipboard() const {
  std::lock_guard l(mu_);
  return clipboard_;
}
std::vector<Notification> FakeShell::notifications() const {
  std::lock_guard l(mu_);
  return notifications_;
}
std::optional<TrayModel> FakeShell::tray() const {
  std::lock_guard l(mu_);
  return tray_;
}
std::vector<std::string> FakeShell::opened_urls() const {
  std::lock_guard l(mu_);
  return urls_;
}
std::vector<std::size_t> FakeShell::window_icons() const {
  std::lock_guard l(mu_);
  return window_icons_;
}
std::optional<int> FakeShell::exit_code() const {
  std::lock_guard l(mu_);
  return exit_code_;
}
int FakeShell::restarts() const {
  std::lock_guard l(mu_);
  return restarts_;
}
void FakeShell::click_notification(std::size_t index) {
  std::function<void()> f;
  {
    std::lock_guard l(mu_);
    if (index < notification_clicks_.size()) f = notification_clicks_[index];
  }
  if (f) f();
}
void FakeShell::click_tray(const std::string& id) {
  std::function<void(const std::string&)> f;
  {
    std::lock_guard l(mu_);
    f = tray_handler_;
  }
  if (f) f(id);
}

}  // namespace calderix::testing
