#pragma once
// Outcomes carried back as values. A failure carries the exact text that a command answers.

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace platform {

class Status {
 public:
  static Status Ok() { return Status(); }
  static Status Error(std::string message) { return Status(std::move(message)); }

  bool ok() const { return !message_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Only meaningful when !ok().
  const std::string& error() const { return *message_; }

 private:
  Status() = default;
  explicit Status(std::string message) : message_(std::move(message)) {}
  std::optional<std::string> message_;
};

template <class T>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit on purpose
  static Result Error(std::string message) { return Result(std::in_place_index<1>, std::move(message)); }
  Result(Status failed) : v_(std::in_place_index<1>, failed.error()) {}  // NOLINT: from a failed Status only

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const std::string& error() const { return std::get<1>(v_); }
  Status status() const { return ok() ? Status::Ok() : Status::Error(error()); }

 private:
  template <std::size_t I>
  Result(std::in_place_index_t<I> i, std::string message) : v_(i, std::move(message)) {}
  std::variant<T, std::string> v_;
};

}  // namespace platform
