#pragma once

#include <type_traits>

namespace Util {

// A value that may be absent: optional arguments (seeds, counts, precisions)
// and the results of the text conversions, whose set flag says whether they
// succeeded. An absent value still holds a value (T{} unless one was stored
// before Clear), but callers read it only when IsSet.
template <typename T>
class Optional {
 public:
  constexpr Optional() = default;
  constexpr Optional(const T& value) : value_(value), set_(true) {}  // NOLINT: implicit by design

  // A numeric record of another type, converted when set; an unset record
  // converts to an unset one holding zero.
  template <typename U>
  requires(std::is_arithmetic_v<T>&& std::is_arithmetic_v<U> &&
           !std::is_same_v<T, U>) constexpr explicit Optional(const Optional<U>& other)
      : value_(other.IsSet() ? static_cast<T>(other.Value()) : T{}), set_(other.IsSet()) {}

  constexpr bool IsSet() const { return set_; }
  constexpr const T& Value() const { return value_; }

  // Stores the flag without touching the value and returns it.
  constexpr bool SetFlag(bool set) {
    set_ = set;
    return set;
  }
  constexpr void Clear() { set_ = false; }

  // Two absent values are equal whatever they hold; a present value equals
  // only a present value that is equal to it.
  friend constexpr bool operator==(const Optional& a, const Optional& b) {
    if (!a.set_ || !b.set_) return a.set_ == b.set_;
    return a.value_ == b.value_;
  }
  friend constexpr bool operator!=(const T& value, const Optional& o) {
    return !o.set_ || !(o.value_ == value);
  }

 private:
  T value_{};
  bool set_ = false;
};

}  // namespace Util
