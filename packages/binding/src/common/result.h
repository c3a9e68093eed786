#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

#include "common/error.h"

namespace imgbind {

// Tag that lets Result<T, E> be built from an error even when T and E could convert.
template <class E>
struct Failure {
  E error;
};

template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
  return {std::forward<E>(error)};
}

// Either a value or an error. Failures travel as values; nothing in the module throws
// across the JavaScript boundary.
template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  template <class F, class = std::enable_if_t<std::is_constructible_v<E, F&&>>>
  Result(Failure<F> failure) : state_(std::in_place_index<1>, std::move(failure.error)) {}

  // A result whose error converts into E (a core Error into a binding error).
  template <class F,
            class = std::enable_if_t<!std::is_same_v<F, E> && std::is_constructible_v<E, F&&>>>
  Result(Result<T, F>&& other)
      : state_(other.ok() ? State(std::in_place_index<0>, std::move(other).value())
                          : State(std::in_place_index<1>, std::move(other).error())) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }

  E& error() & {
    assert(!ok());
    return std::get<1>(state_);
  }
  E&& error() && {
    assert(!ok());
    return std::get<1>(std::move(state_));
  }
  Failure<E> take_failure() { return Failure<E>{std::move(error())}; }

 private:
  using State = std::variant<T, E>;
  State state_;
};

// Result of an operation that yields nothing but may fail.
struct Unit {};
template <class E = Error>
using VoidResult = Result<Unit, E>;

}  // namespace imgbind

// Propagates the error of `expr` out of the enclosing function; binds its value to `lhs`.
#define IMGBIND_CONCAT_INNER(a, b) a##b
#define IMGBIND_CONCAT(a, b) IMGBIND_CONCAT_INNER(a, b)
#define IMGBIND_ASSIGN_OR_RETURN(lhs, expr) \
  IMGBIND_ASSIGN_OR_RETURN_IMPL(IMGBIND_CONCAT(imgbind_result_, __LINE__), lhs, expr)
#define IMGBIND_ASSIGN_OR_RETURN_IMPL(tmp, lhs, expr) \
  auto tmp = (expr);                                  \
  if (!tmp.ok()) return tmp.take_failure();           \
  lhs = std::move(tmp).value()
#define IMGBIND_RETURN_IF_ERROR(expr)                                 \
  do {                                                                \
    auto imgbind_status_ = (expr);                                    \
    if (!imgbind_status_.ok()) return imgbind_status_.take_failure(); \
  } while (0)
