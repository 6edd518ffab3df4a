// An owning pointer to a GObject: holds one reference and drops it when it goes, so a GObject the
// shell keeps lives exactly as long as its holder.
#pragma once

#include <glib-object.h>

#include <utility>

namespace calderix {

template <class T>
class GObjectPtr {
 public:
  GObjectPtr() = default;
  // Takes over a reference the caller owns (what a *_new function answers).
  explicit GObjectPtr(T* owned) : p_(owned) {}
  ~GObjectPtr() { reset(); }
  GObjectPtr(const GObjectPtr&) = delete;
  GObjectPtr& operator=(const GObjectPtr&) = delete;
  GObjectPtr(GObjectPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  GObjectPtr& operator=(GObjectPtr&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }

  // Adds a reference of its own to an object someone else owns.
  static GObjectPtr ref(T* borrowed) {
    if (borrowed) g_object_ref(borrowed);
    return GObjectPtr(borrowed);
  }

  void reset(T* owned = nullptr) {
    if (p_) g_object_unref(p_);
    p_ = owned;
  }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

}  // namespace calderix
