/*
 * Checks arguments in the public calls and passes accepted ones to the host's own step. A refused
 * call never reaches the host: emit, window_op and set_window_icon drop it silently, set_zoom and
 * set_tray answer false, and open_url answers a reason.
 */
#include "shell/shell.hpp"

#include <algorithm>

#include "core/process/spawn_detached.hpp"
#include "shell/listener_registry.hpp"

namespace calderix {

namespace {

bool is_png(std::span<const unsigned char> bytes) {
  static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The length test comes first so that std::equal cannot read past the span; a bare signature of
  // eight bytes with nothing after it is refused.
  return bytes.size() > sizeof kSignature && std::equal(std::begin(kSignature), std::end(kSignature), bytes.begin());
}

}  // namespace

void Shell::emit(std::string_view event, const Json& payload, std::string_view window) {
  if (!is_valid_event_name(event)) return;
  emit_impl(event, payload, window);
}

void Shell::window_op(std::string_view window, WindowOp op) {
  if (window != kMainWindow) return;
  window_op_impl(op);
}

bool Shell::set_zoom(std::string_view window, double factor) {
  // Written as a negated comparison so that NaN is refused along with zero and negative factors.
  if (window != kMainWindow || !(factor > 0.0)) return false;
  return set_zoom_impl(factor);
}

void Shell::set_window_icon(std::span<const unsigned char> png) {
  if (!is_png(png)) return;
  set_window_icon_impl(png);
}

bool Shell::set_tray(const std::optional<TrayModel>& model) {
  // An empty optional passes through, because it asks the host to remove the item.
  if (model && model->id.empty()) return false;
  return set_tray_impl(model);
}

std::optional<std::string> Shell::open_url(const std::string& url, std::chrono::milliseconds watch) {
  if (url.empty()) return std::string("nothing to open");
  return open_url_impl(url, watch);
}

std::optional<std::string> Shell::open_url_impl(const std::string& url, std::chrono::milliseconds watch) {
  return spawn_detached({"xdg-open", url}, watch);
}

}  // namespace calderix
