// Intrusive reference counting for the framework's shared handles: one
// allocation per object, counts changed atomically.
#pragma once

#include <atomic>
#include <utility>

class utCounted {
 public:
  utCounted() = default;
  utCounted(const utCounted&) : refs_(0) {}
  utCounted& operator=(const utCounted&) { return *this; }

 protected:
  ~utCounted() = default;

 private:
  template <class T>
  friend class utCountedPtr;
  mutable std::atomic<int> refs_{0};
};

// T derives from utCounted and, when used through a base, has a virtual destructor.
template <class T>
class utCountedPtr {
 public:
  utCountedPtr() noexcept = default;
  explicit utCountedPtr(T* object) noexcept : p_(object) { acquire(); }
  utCountedPtr(const utCountedPtr& other) noexcept : p_(other.p_) { acquire(); }
  utCountedPtr(utCountedPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <class U>
  utCountedPtr(const utCountedPtr<U>& other) noexcept : p_(other.get()) {  // NOLINT: upcast
    acquire();
  }
  utCountedPtr& operator=(utCountedPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~utCountedPtr() { reset(); }

  void reset() noexcept {
    if (p_ != nullptr && p_->refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete p_;
    p_ = nullptr;
  }
  T* get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  void acquire() noexcept {
    if (p_ != nullptr) p_->refs_.fetch_add(1, std::memory_order_relaxed);
  }
  T* p_ = nullptr;
};
