// An unbounded queue between tasks: any number of senders on any thread, one receiving task.
// A send never waits. The receiver's wait ends with none once every sender is gone and the
// queue is empty; a send fails once the receiver has closed the mailbox. Wake-ups are posted
// to the receiving coroutine's own executor, never run inside send(). A mailbox made with
// `Wake::continuation` defers them instead: the receiver runs on the sending thread once the
// sender's handler has returned, with no other thread woken. That suits a request and its
// answer, where the sender waits right after sending; a sender that goes on working is better
// served by the default, which lets an idle thread take the receiver at once.
//
//   auto [tx, rx] = Mailbox<std::string>::make();
//   tx.send("x");                                  // false when the receiver has closed
//   while (auto item = co_await rx->receive()) ... // none: every Sender is gone
#pragma once

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/post.hpp>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/runtime.hpp"

namespace calderix {

template <class T>
class Mailbox : public std::enable_shared_from_this<Mailbox<T>> {
 public:
  // A sending end; copies count as senders of their own.
  class Sender {
   public:
    Sender() = default;
    explicit Sender(std::shared_ptr<Mailbox> box) : box_(std::move(box)) {
      if (box_) box_->add_sender();
    }
    Sender(const Sender& other) : Sender(other.box_) {}
    Sender(Sender&& other) noexcept : box_(std::move(other.box_)) {}
    Sender& operator=(Sender other) {
      std::swap(box_, other.box_);
      return *this;
    }
    ~Sender() { reset(); }
    void reset() {
      if (auto box = std::move(box_)) box->drop_sender();
    }
    bool send(T item) const { return box_ && box_->push(std::move(item)); }
    // The receiver has closed the mailbox: every send fails from now on.
    bool receiver_closed() const { return !box_ || box_->closed(); }
    explicit operator bool() const { return box_ != nullptr; }

   private:
    std::shared_ptr<Mailbox> box_;
  };

  enum class Wake { post, continuation };

  static std::pair<Sender, std::shared_ptr<Mailbox>> make(Wake wake = Wake::post) {
    auto box = std::shared_ptr<Mailbox>(new Mailbox());
    box->wake_ = wake;
    return {Sender(box), box};
  }

  // The next item; none when every sender is gone and nothing is left, or when the wait is
  // cancelled (a deadline raced against it). One receiver at a time.
  Task<std::optional<T>> receive() {
    auto initiation = [self = this->shared_from_this()](auto handler) {
      using Handler = decltype(handler);
      auto slot = asio::get_associated_cancellation_slot(handler);
      std::unique_lock lock(self->mu_);
      if (!self->items_.empty() || self->senders_ == 0 || self->closed_) {
        auto item = self->take_locked();
        lock.unlock();
        deliver(self->wake_, std::move(handler), std::move(item));
        return;
      }
      if (slot.is_connected()) {
        slot.assign([weak = std::weak_ptr<Mailbox>(self)](asio::cancellation_type) {
          if (auto box = weak.lock()) box->cancel_wait();
        });
      }
      auto shared = std::make_shared<Handler>(std::move(handler));
      self->waiter_ = [shared, wake = self->wake_](std::optional<T> item) mutable {
        deliver(wake, std::move(*shared), std::move(item));
      };
    };
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>, void(std::optional<T>)>(
        initiation, asio::use_awaitable);
  }

  // Moves every item queued now to the end of `out`, without waiting (none once closed). For a
  // receiver that has just taken one item and would rather handle what else has come with it.
  template <class Out>
  void take_ready(Out& out) {
    std::lock_guard lock(mu_);
    if (closed_) return;
    for (T& item : items_) out.push_back(std::move(item));
    items_.clear();
  }

  // The receiver is done: later sends fail, queued items are dropped, a waiting receive ends.
  void close() {
    std::deque<T> dropped;
    std::function<void(std::optional<T>)> waiter;
    {
      std::lock_guard lock(mu_);
      closed_ = true;
      dropped.swap(items_);
      waiter.swap(waiter_);
    }
    if (waiter) waiter(std::nullopt);
  }

  bool closed() const {
    std::lock_guard lock(mu_);
    return closed_;
  }
  std::size_t size() const {
    std::lock_guard lock(mu_);
    return items_.size();
  }

 private:
  Mailbox() = default;

  template <class Handler>
  static void deliver(Wake wake, Handler handler, std::optional<T> item) {
    auto ex = asio::get_associated_executor(handler);
    auto wake_up = [handler = std::move(handler), item = std::move(item)]() mutable {
      // Cleared on the waiting coroutine's executor, where a cancellation would be emitted.
      auto slot = asio::get_associated_cancellation_slot(handler);
      if (slot.is_connected()) slot.clear();
      handler(std::move(item));
    };
    if (wake == Wake::continuation) {
      asio::defer(ex, std::move(wake_up));
    } else {
      asio::post(ex, std::move(wake_up));
    }
  }

  std::optional<T> take_locked() {
    if (closed_ || items_.empty()) return std::nullopt;
    std::optional<T> item(std::move(items_.front()));
    items_.pop_front();
    return item;
  }

  bool push(T item) {
    std::function<void(std::optional<T>)> waiter;
    {
      std::lock_guard lock(mu_);
      if (closed_) return false;
      if (waiter_) {
        waiter.swap(waiter_);
      } else {
        items_.push_back(std::move(item));
        return true;
      }
    }
    waiter(std::move(item));
    return true;
  }

  void cancel_wait() {
    std::function<void(std::optional<T>)> waiter;
    {
      std::lock_guard lock(mu_);
      waiter.swap(waiter_);
    }
    if (waiter) waiter(std::nullopt);
  }

  void add_sender() {
    std::lock_guard lock(mu_);
    ++senders_;
  }
  void drop_sender() {
    std::function<void(std::optional<T>)> waiter;
    {
      std::lock_guard lock(mu_);
      if (--senders_ == 0) waiter.swap(waiter_);
    }
    if (waiter) waiter(std::nullopt);
  }

  mutable std::mutex mu_;
  std::deque<T> items_;
  std::function<void(std::optional<T>)> waiter_;
  std::size_t senders_ = 0;
  bool closed_ = false;
  Wake wake_ = Wake::post;
};

}  // namespace calderix
