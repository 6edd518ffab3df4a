// A Shell that records every call, for tests.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "shell/shell.hpp"

namespace calderix::testing {

class FakeShell final : public Shell {
 public:
  struct Event {
    std::string name;
    Json payload;
    std::string window;
  };

  void message_dialog(const MessageDialog& dialog, std::function<void(bool ok)> done) override;
  void file_dialog(const FileDialog& dialog,
                   std::function<void(std::optional<std::vector<std::string>>)> done) override;
  void set_clipboard_text(std::string text) override;
  void notify(const Notification& note, std::function<void()> on_click, NotifyShown shown) override;
  void on_tray_click(std::function<void(const std::string& id)> handler) override;
  void run_on_main(std::function<void()> f) override;
  void exit(int code) override;
  void restart() override;
  Channel open_channel(std::string_view ref) override;

  // What was asked, in order.
  std::vector<Event> events() const;
  std::vector<Event> events_named(std::string_view name) const;
  std::vector<std::pair<std::string, WindowOp>> window_ops() const;
  std::vector<MessageDialog> dialogs() const;
  std::vector<FileDialog> file_dialogs() const;
  std::vector<std::string> clipboard() const;
  std::vector<Notification> notifications() const;
  std::optional<TrayModel> tray() const;
  std::vector<std::string> opened_urls() const;
  // Sizes of the window pictures set, in order.
  std::vector<std::size_t> window_icons() const;
  std::optional<int> exit_code() const;
  int restarts() const;
  // Channel items sent so far ({index, message} or {index, end}), with their callback numbers.
  std::vector<std::pair<std::int64_t, Json>> channel_items() const;

  // Answers the dialogs will give.
  void answer_dialogs(bool ok) { std::lock_guard l(mu_); dialog_answer_ = ok; }
  void answer_file_dialogs(std::optional<std::vector<std::string>> paths) { std::lock_guard l(mu_); file_answer_ = std::move(paths); }
  void refuse_tray(bool refuse) { std::lock_guard l(mu_); refuse_tray_ = refuse; }
  // As a program whose main loop has ended: it takes no more main-thread work.
  void end_main_loop() { main_loop_ended_ = true; }
  bool takes_main_tasks() const override { return !main_loop_ended_; }
  // The reason open_url will give, or none for success.
  void fail_open_url(std::optional<std::string> reason) { std::lock_guard l(mu_); open_failure_ = std::move(reason); }
  // The reason notify will report, or none for a notification shown.
  void fail_notify(std::optional<std::string> reason) { std::lock_guard l(mu_); notify_failure_ = std::move(reason); }
  // Simulates a click on a notification or a menu-bar item.
  void click_notification(std::size_t index);
  void click_tray(const std::string& id);

 private:
  void emit_impl(std::string_view event, const Json& payload, std::string_view window) override;
  void window_op_impl(WindowOp op) override;
  bool set_zoom_impl(double factor) override;
  void set_window_icon_impl(std::span<const unsigned char> png) override;
  bool set_tray_impl(const std::optional<TrayModel>& model) override;
  std::optional<std::string> open_url_impl(const std::string& url, std::chrono::milliseconds watch) override;

  mutable std::mutex mu_;
  std::vector<Event> events_;
  std::vector<std::pair<std::string, WindowOp>> window_ops_;
  std::vector<MessageDialog> dialogs_;
  std::vector<FileDialog> file_dialogs_;
  std::vector<std::string> clipboard_;
  std::vector<Notification> notifications_;
  std::vector<std::function<void()>> notification_clicks_;
  std::optional<TrayModel> tray_;
  std::function<void(const std::string&)> tray_handler_;
  std::vector<std::string> urls_;
  std::optional<std::string> open_failure_;
  std::optional<std::string> notify_failure_;
  std::vector<std::size_t> window_icons_;
  std::optional<int> exit_code_;
  int restarts_ = 0;
  std::vector<std::pair<std::int64_t, Json>> channel_items_;
  bool dialog_answer_ = true;
  std::optional<std::vector<std::string>> file_answer_;
  bool refuse_tray_ = false;
  std::atomic<bool> main_loop_ended_{false};
};

}  // namespace calderix::testing
