// The Shell with no display: the page bridge over the loopback WebSocket, no windows, no dialogs
// (a question is answered "no", a file dialog is cancelled), the clipboard kept in memory.
// Its "main thread" is the io_context it is given, run by one thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/bridge.hpp"
#include "shell/shell.hpp"

namespace boost::asio {
class io_context;
}

namespace calderix {

class LoopbackHost;

class HeadlessShell final : public Shell {
 public:
  explicit HeadlessShell(boost::asio::io_context& main_loop);

  PageBridge& bridge() { return bridge_; }

  // Carries the bridge over this host's WebSocket: its calls in, replies and deliveries out.
  void attach(LoopbackHost& host);

  // Asked exit code (exit() stops the main loop); none while running.
  std::optional<int> exit_code() const;

  // Page tests only, off unless asked: the menu-bar item is kept in memory (instead of being
  // refused for want of a desktop), so a test can read its model and choose its items.
  void keep_tray_for_tests();
  // The item as JSON: {"title", "tooltip", "items": [{"id", "label", "enabled", "checked",
  // "children"}]}, or null when there is none.
  Json tray_model_json() const;
  // Chooses the item with that id as a click would (on the main loop); false when the menu
  // has no enabled item with that id.
  bool choose_tray_item(const std::string& id);
  // Page tests only, off unless asked: questions are answered "yes" instead of "no", so a flow
  // behind a confirmation can be driven from a page.
  void accept_questions_for_tests();
  // Page tests only, off unless asked: a save dialog answers `folder`/<the proposed file name>
  // instead of being cancelled (open dialogs are still cancelled).
  void answer_save_dialogs_for_tests(std::string folder);
  // Page tests only: files dropped on the window, as the desktop window reports them.
  void drop_files_for_tests(const std::vector<std::string>& paths);
  // Page tests only, off unless asked: the display zoom is left to the page (it zooms its own
  // content), so a flow lays out what the desktop window shows at that zoom. Off, the zoom is
  // taken and not applied, as flows written for an unzoomed page expect.
  void leave_zoom_to_page_for_tests();

  void message_dialog(const MessageDialog& dialog, std::function<void(bool ok)> done) override;
  void file_dialog(const FileDialog& dialog,
                   std::function<void(std::optional<std::vector<std::string>>)> done) override;
  void set_clipboard_text(std::string text) override;
  void notify(const Notification& note, std::function<void()> on_click, NotifyShown shown) override;
  void on_tray_click(std::function<void(const std::string& id)> handler) override;
  Channel open_channel(std::string_view ref) override;
  void run_on_main(std::function<void()> f) override;
  bool takes_main_tasks() const override;
  void exit(int code) override;
  void restart() override;

 private:
  void emit_impl(std::string_view event, const Json& payload, std::string_view window) override;
  void window_op_impl(WindowOp) override {}
  bool set_zoom_impl(double) override;
  void set_window_icon_impl(std::span<const unsigned char>) override {}
  bool set_tray_impl(const std::optional<TrayModel>& model) override;

  boost::asio::io_context& loop_;
  mutable std::mutex mu_;
  LoopbackHost* host_ = nullptr;  // guarded by mu_
  std::string clipboard_;
  std::optional<int> exit_code_;
  bool keep_tray_ = false;                                     // guarded by mu_
  bool accept_questions_ = false;                              // guarded by mu_
  std::string save_folder_;                                    // guarded by mu_
  bool page_zoom_ = false;                                     // guarded by mu_
  std::optional<TrayModel> tray_;                              // guarded by mu_
  std::function<void(const std::string& id)> tray_click_;     // guarded by mu_
  PageBridge bridge_;
};

}  // namespace calderix
