#include "cloudwatch/widget_pins.hpp"

#include <atomic>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <condition_variable>
#include <mutex>

#include "cloudwatch/widget_pin_checks.hpp"
#include "cloudwatch/widget_pin_files.hpp"
#include "core/codec/codec.hpp"
#include "shell/shell.hpp"

namespace calderix::cloudwatch {

namespace {

// The running refresh: its pins, its interval, its abort and whether it has ended.
struct Running {
  WidgetPinsConfig config;
  std::shared_ptr<asio::cancellation_signal> abort;
  std::shared_ptr<std::atomic<bool>> ended;
};

}  // namespace

struct WidgetPinsState::Shared {
  Runtime& runtime;
  Shell& shell;
  WidgetPinsOptions options;
  asio::strand<asio::any_io_executor> strand;

  std::mutex config_mu;  // taken before status_mu
  std::optional<Running> running;

  mutable std::mutex status_mu;
  std::vector<WidgetPinStatus> status;
  std::uint64_t passes = 0;  // under status_mu
  mutable std::condition_variable_any passes_cv;

  // Held while a pass or a clearing publishes; a pass of an older generation publishes nothing.
  std::mutex publish_mu;
  std::uint64_t generation = 0;

  Shared(Runtime& rt, Shell& sh, WidgetPinsOptions opts)
      : runtime(rt), shell(sh), options(std::move(opts)), strand(asio::make_strand(rt.executor())) {}

  void emit_status(const std::vector<WidgetPinStatus>& list) {
    try {
      shell.emit("widget-pins-status", codec::write(list));
    } catch (...) {
    }
  }

  // A refresh of the task of this generation: files, statuses and the event, or nothing when
  // a newer configuration replaced it.
  bool publish(std::uint64_t of_generation, PinSnapshots snapshots) {
    std::lock_guard lock(publish_mu);
    if (generation != of_generation) return false;
    write_metric_pins_snapshot(snapshots.metrics);
    write_alarm_pins_snapshot(snapshots.alarms);
    {
      std::lock_guard status_lock(status_mu);
      status = snapshots.statuses;
      ++passes;
    }
    emit_status(snapshots.statuses);
    passes_cv.notify_all();
    return true;
  }
};

WidgetPinsState::WidgetPinsState(Runtime& runtime, Shell& shell, WidgetPinsOptions options)
    : shared_(std::make_shared<Shared>(runtime, shell, std::move(options))) {}

WidgetPinsState::~WidgetPinsState() {
  std::lock_guard lock(shared_->config_mu);
  if (shared_->running) {
    auto abort = shared_->running->abort;
    asio::post(shared_->strand, [abort] { abort->emit(asio::cancellation_type::all); });
  }
}

std::optional<std::string> WidgetPinsState::configure(WidgetPinsConfig config) {
  if (auto refusal = check_widget_pins_config(config)) return refusal;
  std::lock_guard lock(shared_->config_mu);
  if (shared_->running && shared_->running->config == config && !shared_->running->ended->load()) {
    return std::nullopt;
  }
  if (shared_->running) {
    auto abort = std::move(shared_->running->abort);
    shared_->running.reset();
    asio::post(shared_->strand, [abort] { abort->emit(asio::cancellation_type::all); });
  }
  std::uint64_t generation = 0;
  {
    std::lock_guard publish(shared_->publish_mu);
    generation = ++shared_->generation;
    if (config.pins.empty()) {
      {
        std::lock_guard status_lock(shared_->status_mu);
        shared_->status.clear();
      }
      shared_->emit_status({});
      const std::int64_t now = shared_->options.clock->now_ms();
      write_metric_pins_snapshot(MetricPinsSnapshot{1, now, 0, {}});
      write_alarm_pins_snapshot(AlarmPinsSnapshot{1, now, 0, {}});
      return std::nullopt;
    }
  }
  auto abort = std::make_shared<asio::cancellation_signal>();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  shared_->running = Running{config, abort, ended};
  std::weak_ptr<Shared> owner = shared_;
  PublishPins publish = [owner, generation](PinSnapshots snapshots) {
    auto shared = owner.lock();
    return shared && shared->publish(generation, std::move(snapshots));
  };
  asio::co_spawn(shared_->strand,
                 run_widget_pins_refresh(shared_->options, config.pins, config.interval_seconds, std::move(publish),
                                         ended),
                 // The handler keeps the signal alive for as long as the task may use its slot.
                 asio::bind_cancellation_slot(abort->slot(), [abort](std::exception_ptr) {}));
  return std::nullopt;
}

std::vector<WidgetPinStatus> WidgetPinsState::status() const {
  std::lock_guard lock(shared_->status_mu);
  return shared_->status;
}

std::uint64_t WidgetPinsState::passes() const {
  std::lock_guard lock(shared_->status_mu);
  return shared_->passes;
}

bool WidgetPinsState::wait_for_passes(std::uint64_t n, std::chrono::milliseconds limit) const {
  std::unique_lock lock(shared_->status_mu);
  return shared_->passes_cv.wait_for(lock, limit, [&] { return shared_->passes >= n; });
}

}  // namespace calderix::cloudwatch
