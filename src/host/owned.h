// The sole owner of something the host made, which `Dispose` gives back. A value-initialised T is "none".
#pragma once

#include <utility>

namespace kv {

template <class T, auto Dispose>
class Owned {
 public:
  Owned() = default;
  explicit Owned(T value) : value_(value) {}
  Owned(Owned&& other) noexcept : value_(other.release()) {}
  Owned& operator=(Owned&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~Owned() { reset(); }

  T get() const { return value_; }
  explicit operator bool() const { return value_ != T{}; }

  // Lends the value to a call.
  operator T() const& { return value_; }
  operator T() const&& = delete;

  [[nodiscard]] T release() { return std::exchange(value_, T{}); }

  void reset(T value = T{}) {
    if (const T old = std::exchange(value_, value); old != T{}) static_cast<void>(Dispose(old));
  }

  // For a routine that hands over a new value through an out-parameter.
  T* out() {
    reset();
    return &value_;
  }

 private:
  T value_{};
};

}  // namespace kv
