#pragma once

// The library's side of the bridge encoding: little-endian values, 4-byte unsigned counts
// checked against the bytes left. A malformed request is a WireError, answered as a panic.

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ovplat::native {

class WireError final : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

class WireIn final {
public:
  WireIn(const uint8_t* data, size_t size) : _data(data), _size(size) {}

  bool boolean() { return *take(1) != 0; }
  uint32_t u32() { return scalar<uint32_t>(); }
  int32_t i32() { return scalar<int32_t>(); }
  uint64_t u64() { return scalar<uint64_t>(); }
  double f64() { return scalar<double>(); }
  uint32_t count(size_t minItemSize = 1);
  std::string text();  // checked UTF-8
  std::string bytes();
  std::vector<std::string> texts();
  template <class F>
  auto optional(F read) -> std::optional<decltype(read())> {
    if (!boolean()) return std::nullopt;
    return read();
  }
  size_t remaining() const { return _size - _pos; }

private:
  const uint8_t* take(size_t n);
  template <class T>
  T scalar() {
    T v;
    std::memcpy(&v, take(sizeof v), sizeof v);
    return v;
  }
  const uint8_t* _data;
  size_t _size;
  size_t _pos = 0;
};

class WireOut final {
public:
  WireOut& action(uint8_t a) { return raw(&a, 1); }
  WireOut& boolean(bool v) {
    uint8_t b = v ? 1 : 0;
    return raw(&b, 1);
  }
  WireOut& u32(uint32_t v) { return raw(&v, 4); }
  WireOut& i32(int32_t v) { return raw(&v, 4); }
  WireOut& u64(uint64_t v) { return raw(&v, 8); }
  WireOut& count(size_t n);
  WireOut& text(std::string_view s) { return count(s.size()).raw(s.data(), s.size()); }
  WireOut& bytes(std::string_view s) { return text(s); }
  WireOut& raw(const void* p, size_t n);
  std::vector<uint8_t>& data() { return _bytes; }

private:
  std::vector<uint8_t> _bytes;
};

bool isValidUtf8(std::string_view s);

// The reply messages: success with a result, a text error, a close, a panic.
std::vector<uint8_t> successReply(WireOut result = {});
std::vector<uint8_t> errorReply(std::string_view text);
std::vector<uint8_t> closeReply();
std::vector<uint8_t> panicReply(std::string_view text);

}  // namespace ovplat::native
