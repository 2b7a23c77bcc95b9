#include "platform/native/wire.h"

#include "platform/native/utf8.h"

#include <bit>
#include <limits>

namespace ovplat::native {

static_assert(std::endian::native == std::endian::little);

const uint8_t* WireIn::take(size_t n) {
  if (n > remaining())
    throw WireError("truncated request: " + std::to_string(n) + " bytes needed, " + std::to_string(remaining()) + " left");
  const uint8_t* at = _data + _pos;
  _pos += n;
  return at;
}

uint32_t WireIn::count(size_t minItemSize) {
  const uint32_t n = u32();
  if (n > uint32_t(std::numeric_limits<int32_t>::max())) throw WireError("count beyond 2147483647");
  if (minItemSize && n > remaining() / minItemSize)
    throw WireError("count " + std::to_string(n) + " exceeds the " + std::to_string(remaining()) + " bytes left");
  return n;
}

std::string WireIn::bytes() {
  const uint32_t n = count();
  const uint8_t* p = take(n);
  return std::string(reinterpret_cast<const char*>(p), n);
}

std::string WireIn::text() {
  std::string s = bytes();
  if (!isValidUtf8(s)) throw WireError("malformed UTF-8 in a text");
  return s;
}

std::vector<std::string> WireIn::texts() {
  const uint32_t n = count(4);
  std::vector<std::string> out;
  out.reserve(n);
  for (uint32_t i = 0; i < n; ++i) out.push_back(text());
  return out;
}

WireOut& WireOut::count(size_t n) {
  if (n > size_t(std::numeric_limits<int32_t>::max())) throw WireError("count beyond 2147483647");
  return u32(uint32_t(n));
}

WireOut& WireOut::raw(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  _bytes.insert(_bytes.end(), b, b + n);
  return *this;
}

bool isValidUtf8(std::string_view s) {
  return isWellFormedUtf8(reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()));
}

std::vector<uint8_t> successReply(WireOut result) {
  std::vector<uint8_t> out;
  out.reserve(result.data().size() + 1);
  out.push_back(0);
  out.insert(out.end(), result.data().begin(), result.data().end());
  return out;
}

std::vector<uint8_t> errorReply(std::string_view text) {
  WireOut w;
  w.action(1).text(text);
  return std::move(w.data());
}

std::vector<uint8_t> closeReply() { return {2}; }

std::vector<uint8_t> panicReply(std::string_view text) {
  WireOut w;
  w.action(3).text(text);
  return std::move(w.data());
}

}  // namespace ovplat::native
