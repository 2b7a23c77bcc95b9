#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace ovplat {

// Status codes of the service manager. They keep the numbers the service protocol is defined
// with, so callers can tolerate exactly the conditions it names; errno values stay below 1000
// and never collide with them.
inline constexpr int kServiceAlreadyRunning = 1056;
inline constexpr int kServiceDoesNotExist = 1060;
inline constexpr int kServiceCannotAcceptControl = 1061;
inline constexpr int kServiceNotActive = 1062;
inline constexpr int kServiceNoManagerConnection = 1063;
inline constexpr int kServiceMarkedForDelete = 1072;
inline constexpr int kServiceExists = 1073;

// The system's message for an OS error code, then " (os error ", the code and ")".
std::string osErrorText(int code);

// A failure value: an outermost text naming what failed, and the chain of its causes, the
// next inner one first. An OS error code, when the innermost cause carries one, travels along.
class Error final {
public:
  explicit Error(std::string text, std::optional<int> osCode = std::nullopt);

  static Error fromOs(int code);
  // The calling thread's errno.
  static Error fromErrno();

  // A new outermost text; the current text becomes the first cause.
  Error context(std::string outer) const&;
  Error context(std::string outer) &&;

  const std::string& text() const { return _text; }
  const std::vector<std::string>& causes() const { return _causes; }
  std::optional<int> osCode() const { return _osCode; }

  bool operator==(const Error&) const = default;

private:
  std::string _text;
  std::vector<std::string> _causes;
  std::optional<int> _osCode;
};

// A value or an Error.
template <class T>
class [[nodiscard]] Result final {
public:
  Result(T value) : _v(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : _v(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return _v.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(_v); }
  const T& value() const& { return std::get<0>(_v); }
  T&& value() && { return std::get<0>(std::move(_v)); }
  const Error& error() const { return std::get<1>(_v); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

private:
  std::variant<T, Error> _v;
};

template <>
class [[nodiscard]] Result<void> final {
public:
  Result() = default;
  Result(Error error) : _error(std::move(error)) {}

  bool ok() const { return !_error.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *_error; }

private:
  std::optional<Error> _error;
};

using Status = Result<void>;

}  // namespace ovplat
