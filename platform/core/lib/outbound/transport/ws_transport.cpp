#include "platform/core/lib/outbound/transport/ws_transport.h"

#include <boost/asio/use_awaitable.hpp>

#include <cstring>

#include <openssl/rand.h>
#include <openssl/sha.h>

#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/transport/read_ahead.h"

namespace ovplat::core {

namespace asio = boost::asio;

namespace {

boost::system::system_error corrupt() { return boost::system::system_error(make_error_code(boost::system::errc::bad_message)); }

}  // namespace

WsOptions wsOptions(const ProxyDef& p, const std::string& serverName) {
  WsOptions o;
  o.path = p.wsPath.empty() ? "/" : p.wsPath;
  if (o.path.front() != '/') o.path.insert(0, "/");
  const bool defaultPort = p.port == (p.tls ? 443 : 80);
  const bool v6 = serverName.find(':') != std::string::npos;
  o.host = (v6 ? "[" + serverName + "]" : serverName) + (defaultPort ? "" : ":" + std::to_string(p.port));
  for (const auto& [name, value] : p.wsHeaders) {
    if (lowerCopy(name) == "host") o.host = value;
    else o.headers.emplace_back(name, value);
  }
  o.maxEarlyData = size_t(p.wsMaxEarlyData);
  o.earlyDataHeader = p.wsEarlyDataHeader;
  return o;
}

std::string wsAccept(const std::string& key) {
  const std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  return base64Encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

WsStream::WsStream(Stream& inner, WsOptions options) : _inner(inner), _options(std::move(options)) {}

asio::awaitable<void> WsStream::handshake() {
  if (_options.maxEarlyData == 0) co_await upgrade({});
}

asio::awaitable<void> WsStream::upgrade(std::string_view early) {
  std::string keyBytes(16, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(keyBytes.data()), 16);
  const std::string key = base64Encode(keyBytes);
  std::string path = _options.path;
  std::string request;
  const std::string earlyText = early.empty() ? std::string() : base64UrlEncode(early);
  if (!earlyText.empty() && _options.earlyDataHeader.empty()) path += earlyText;
  request = "GET " + path + " HTTP/1.1\r\nHost: " + _options.host +
            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key + "\r\nSec-WebSocket-Version: 13\r\n";
  for (const auto& [name, value] : _options.headers) request += name + ": " + value + "\r\n";
  if (!earlyText.empty() && !_options.earlyDataHeader.empty()) request += _options.earlyDataHeader + ": " + earlyText + "\r\n";
  request += "\r\n";
  co_await _inner.writeAll(asio::buffer(request));
  // The answer head; bytes after it are the first frames.
  size_t end = std::string::npos;
  while (true) {
    if (_inEnd >= 4) {
      const std::string_view seen(reinterpret_cast<const char*>(_in.data()), _inEnd);
      end = seen.find("\r\n\r\n");
      if (end != std::string_view::npos) break;
    }
    if (_inEnd >= 16384) throw DialError("websocket upgrade: the answer head is too long");
    if (!co_await fill(_inEnd + 1)) throw DialError("websocket upgrade: the server closed without an answer");
  }
  const std::string head(reinterpret_cast<const char*>(_in.data()), end);
  _inStart = end + 4;
  const std::string status = head.substr(0, head.find('\r'));
  if (status.size() < 12 || status.compare(0, 5, "HTTP/") != 0 || status.compare(9, 3, "101") != 0)
    throw DialError("websocket upgrade to " + _options.path + " refused: " + status);
  const std::string lower = lowerCopy(head);
  const auto at = lower.find("\r\nsec-websocket-accept:");
  std::string accept;
  if (at != std::string::npos) {
    size_t from = at + 23;
    while (from < head.size() && head[from] == ' ') ++from;
    accept = head.substr(from, head.find('\r', from) - from);
    while (!accept.empty() && accept.back() == ' ') accept.pop_back();
  }
  if (accept != wsAccept(key)) throw DialError("websocket upgrade: the server's Sec-WebSocket-Accept does not match");
  _upgraded = true;
}

void WsStream::appendFrame(uint8_t opcode, const uint8_t* data, size_t n) {
  const size_t at = _out.size();
  uint8_t head[14];
  size_t h = 0;
  head[h++] = uint8_t(0x80 | opcode);
  if (n < 126) {
    head[h++] = uint8_t(0x80 | n);
  } else if (n < 65536) {
    head[h++] = 0x80 | 126;
    head[h++] = uint8_t(n >> 8);
    head[h++] = uint8_t(n);
  } else {
    head[h++] = 0x80 | 127;
    for (int i = 7; i >= 0; --i) head[h++] = uint8_t(uint64_t(n) >> (8 * i));
  }
  uint8_t mask[4];
  RAND_bytes(mask, 4);
  std::memcpy(head + h, mask, 4);
  h += 4;
  _out.resize(at + h + n);
  std::memcpy(_out.data() + at, head, h);
  uint8_t* o = _out.data() + at + h;
  for (size_t i = 0; i < n; ++i) o[i] = data[i] ^ mask[i & 3];
}

asio::awaitable<void> WsStream::writeAll(asio::const_buffer bytes) {
  const auto* p = static_cast<const uint8_t*>(bytes.data());
  size_t n = bytes.size();
  if (!_upgraded) {
    const size_t early = std::min(n, _options.maxEarlyData);
    co_await upgrade(std::string_view(reinterpret_cast<const char*>(p), early));
    p += early;
    n -= early;
    if (n == 0) co_return;
  }
  _writing = true;
  _out.clear();
  appendFrame(0x2, p, n);
  if (_pongDue) {
    appendFrame(0xA, reinterpret_cast<const uint8_t*>(_pendingPong.data()), _pendingPong.size());
    _pongDue = false;
  }
  try {
    co_await _inner.writeAll(asio::buffer(_out));
  } catch (...) {
    _writing = false;
    throw;
  }
  _writing = false;
}

asio::awaitable<bool> WsStream::fill(size_t n) {
  co_return co_await fillReadAhead(_inner, _in, _inStart, _inEnd, n);
}

asio::awaitable<size_t> WsStream::readSome(asio::mutable_buffer into) {
  if (!_upgraded) throw boost::system::system_error(make_error_code(boost::system::errc::not_connected));
  while (_payloadLeft == 0) {
    if (!co_await fill(2)) throw boost::system::system_error(asio::error::eof);
    const uint8_t opcode = _in[_inStart] & 0x0f;
    const bool masked = _in[_inStart + 1] & 0x80;
    uint64_t length = _in[_inStart + 1] & 0x7f;
    size_t head = 2 + (length == 126 ? 2 : length == 127 ? 8 : 0) + (masked ? 4 : 0);
    if (!co_await fill(head)) throw corrupt();
    const uint8_t* h = _in.data() + _inStart;
    if (length == 126) length = uint64_t(h[2]) << 8 | h[3];
    else if (length == 127) {
      length = 0;
      for (int i = 0; i < 8; ++i) length = length << 8 | h[2 + i];
    }
    if (masked) throw corrupt();  // a server never masks
    _inStart += head;
    if (opcode == 0x0 || opcode == 0x1 || opcode == 0x2) {
      _payloadLeft = length;
      continue;
    }
    // Control frames: at most 125 bytes, whole.
    if (length > 125 || !co_await fill(size_t(length))) throw corrupt();
    const std::string payload(reinterpret_cast<const char*>(_in.data() + _inStart), size_t(length));
    _inStart += size_t(length);
    if (opcode == 0x8) throw boost::system::system_error(asio::error::eof);
    if (opcode == 0x9) {
      _pendingPong = payload;
      if (_writing) {
        _pongDue = true;
      } else {
        _writing = true;
        std::vector<uint8_t> saved = std::move(_out);
        _out.clear();
        appendFrame(0xA, reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
        std::vector<uint8_t> pong = std::move(_out);
        _out = std::move(saved);
        try {
          co_await _inner.writeAll(asio::buffer(pong));
        } catch (...) {
          _writing = false;
          throw;
        }
        _writing = false;
      }
    }
  }
  if (_inEnd == _inStart && !co_await fill(1)) throw corrupt();
  const size_t n = size_t(std::min<uint64_t>({into.size(), _payloadLeft, _inEnd - _inStart}));
  std::memcpy(into.data(), _in.data() + _inStart, n);
  _inStart += n;
  _payloadLeft -= n;
  co_return n;
}

}  // namespace ovplat::core
