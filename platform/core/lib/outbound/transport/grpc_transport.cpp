/*
 * Carries a proxied byte stream as protobuf messages inside one gRPC call on an H2Stream. Outgoing
 * bytes are framed by hunks() and become the HTTP/2 request body; incoming body bytes are fed to a
 * HunkReader, which strips the framing again wherever the reads happen to cut it. GrpcStream joins
 * the two and turns a wrong HTTP status, content type or grpc-status into an exception. The order
 * matters on the way in: the answer's head is checked before its body reaches the parser, and the
 * call's status before an end is reported as eof.
 */
#include "platform/core/lib/outbound/transport/grpc_transport.h"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace ovplat::core {

namespace asio = boost::asio;

namespace {

// The data one message carries at most; gRPC servers take messages of up to 4 MiB by default.
constexpr size_t kMaxHunk = 1 << 20;
constexpr size_t kPrefix = 5;  // compressed flag, BE32 length

[[noreturn]] void malformed(const std::string& what) {
  throw boost::system::system_error(make_error_code(boost::system::errc::bad_message), "grpc transport: " + what);
}

// A protobuf varint at `p` (at most `n` bytes there): the bytes it takes, 0 when they are not
// all there yet.
size_t readVarint(const uint8_t* p, size_t n, uint64_t& value) {
  value = 0;
  for (size_t i = 0; i < n; ++i) {
    // Ten groups of 7 bits cover 64 bits, so the shift below stays at 63 or less. More input could
    // not complete a longer one, hence a throw rather than 0.
    if (i == 10) malformed("a varint past 10 bytes");
    // The lowest group comes first: AC 02 gives 0x2c + (2 << 7) = 300.
    value |= uint64_t(p[i] & 0x7f) << (7 * i);
    if (!(p[i] & 0x80)) return i + 1;
  }
  return 0;
}

// The inverse of readVarint: 1048576, the length of a full hunk, becomes 80 80 40. Zero still
// takes one byte.
void appendVarint(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out += char(0x80 | (value & 0x7f));
    value >>= 7;
  }
  out += char(value);
}

// grpc-message is percent-encoded.
std::string percentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The digits are tested first because std::stoi throws when it finds none. A % without two of
    // them after it is kept as it stands.
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

class GrpcStatusCategory : public boost::system::error_category {
public:
  const char* name() const noexcept override { return "grpc"; }
  std::string message(int code) const override {
    static const char* const names[] = {"ok", "cancelled", "unknown", "invalid argument", "deadline exceeded", "not found",
                                        "already exists", "permission denied", "resource exhausted", "failed precondition",
                                        "aborted", "out of range", "unimplemented", "internal", "unavailable", "data loss",
                                        "unauthenticated"};
    if (code == 12) return "unimplemented: the server serves no such grpc-service-name";
    // Codes outside 0 to 16 show as their number, such as "status 42".
    return code >= 0 && code < int(std::size(names)) ? names[code] : "status " + std::to_string(code);
  }
};

}  // namespace

H2Options grpcOptions(const ProxyDef& p, const std::string& serverName) {
  H2Options o;
  o.authority = serverName;
  o.path = "/" + p.grpcServiceName + "/Tun";
  o.method = "POST";
  o.scheme = p.tls ? "https" : "http";
  o.headers = {{"content-type", "application/grpc"}, {"te", "trailers"}};
  if (!p.grpcUserAgent.empty()) o.headers.emplace_back("user-agent", p.grpcUserAgent);
  // open() returns once the request is flushed; GrpcStream::checkHead later makes the test of the
  // status that open() skips.
  o.awaitAnswer = false;
  o.transport = "grpc";
  return o;
}

const boost::system::error_category& grpcStatusCategory() {
  // Error categories compare by address, so there has to be a single instance.
  static const GrpcStatusCategory category;
  return category;
}

void HunkReader::feed(const uint8_t* data, size_t n) { _raw.append(reinterpret_cast<const char*>(data), n); }

// Moves on only when the whole head is here. Until then _rawAt and the counters stay untouched,
// and the next take() parses the same bytes again with more behind them.
bool HunkReader::fieldHead() {
  const auto* p = reinterpret_cast<const uint8_t*>(_raw.data()) + _rawAt;
  // The bound keeps a varint from being read on into the next message's prefix.
  const size_t there = std::min<uint64_t>(_raw.size() - _rawAt, _messageLeft);
  // Incomplete while the message goes on past what is here; malformed when it ends inside.
  auto incomplete = [&] {
    if (there == _messageLeft) malformed("a message ends inside a field");
    return false;
  };
  uint64_t tag = 0, length = 0;
  const size_t tagBytes = readVarint(p, there, tag);
  if (tagBytes == 0) return incomplete();
  size_t head = tagBytes;
  switch (tag & 7) {
    case 0: {  // a varint field: skipped
      const size_t valueBytes = readVarint(p + head, there - head, length);
      if (valueBytes == 0) return incomplete();
      head += valueBytes;
      // The value was counted into the head, so no data is left and take() goes straight to the
      // next field.
      length = 0;
      break;
    }
    case 2: {
      const size_t lengthBytes = readVarint(p + head, there - head, length);
      if (lengthBytes == 0) return incomplete();
      head += lengthBytes;
      // head is at most `there`, which is at most _messageLeft, so the subtraction cannot wrap.
      if (length > _messageLeft - head) malformed("a field runs past its message");
      break;
    }
    default:
      malformed("a message that is not a Hunk");
  }
  _rawAt += head;
  _messageLeft -= head;
  _dataLeft = length;
  // Field 1 with wire type 2 (length-delimited): 1 << 3 | 2 = 0x0a.
  _dataIsPayload = tag == 0x0a;
  return true;
}

// The two counters say what comes next in _raw: field data while _dataLeft > 0, a message prefix
// when _messageLeft is 0, otherwise a field head. One call may cross several fields and messages,
// and a field larger than `room` is resumed by the next call.
size_t HunkReader::take(uint8_t* into, size_t room) {
  size_t out = 0;
  while (out < room) {
    const size_t there = _raw.size() - _rawAt;
    if (_dataLeft > 0) {
      if (there == 0) break;
      const size_t k = std::min<uint64_t>({room - out, _dataLeft, there});
      if (_dataIsPayload) {
        std::memcpy(into + out, _raw.data() + _rawAt, k);
        out += k;
      }
      _rawAt += k;
      _dataLeft -= k;
      _messageLeft -= k;
    } else if (_messageLeft == 0) {
      if (there < kPrefix) break;
      const auto* p = reinterpret_cast<const uint8_t*>(_raw.data()) + _rawAt;
      if (p[0] != 0) malformed("a compressed message (none was asked for)");
      // An empty message leaves this at 0, so the loop expects another prefix next.
      _messageLeft = uint64_t(p[1]) << 24 | uint64_t(p[2]) << 16 | uint64_t(p[3]) << 8 | p[4];
      _rawAt += kPrefix;
    } else if (!fieldHead()) {
      break;
    }
  }
  // Erasing moves the remaining bytes down, so a partly used buffer is trimmed only after 64 KiB
  // of it are spent.
  if (_rawAt == _raw.size()) {
    _raw.clear();
    _rawAt = 0;
  } else if (_rawAt >= 65536) {
    _raw.erase(0, _rawAt);
    _rawAt = 0;
  }
  return out;
}

// "hello" becomes 00 00 00 00 07, 0a 05 and the five bytes: the prefix counts the protobuf (2 +
// 5), not itself. Empty input gives an empty string, no message at all.
std::string hunks(std::string_view bytes) {
  std::string out;
  // The framing of one hunk is at most 9 bytes (prefix 5, tag 1, length 3), so 16 for each avoids
  // a reallocation.
  out.reserve(bytes.size() + (bytes.size() / kMaxHunk + 1) * 16);
  for (size_t at = 0; at < bytes.size(); at += kMaxHunk) {
    const size_t n = std::min(kMaxHunk, bytes.size() - at);
    std::string field(1, char(0x0a));
    appendVarint(field, n);
    const uint32_t length = uint32_t(field.size() + n);
    out += char(0);
    for (int shift = 24; shift >= 0; shift -= 8) out += char(length >> shift);
    out += field;
    out.append(bytes.substr(at, n));
  }
  return out;
}

GrpcStream::GrpcStream(Stream& inner, asio::any_io_executor executor, H2Options options)
    : _h2(inner, executor, std::move(options)), _buffer(32768) {}

void GrpcStream::checkHead() {
  // Status 0 means the head has not come yet, so the check stays due for a later call.
  if (_headChecked || _h2.status() == 0) return;
  _headChecked = true;
  const std::string& path = _h2.options().path;
  if (_h2.status() != 200)
    throw boost::system::system_error(make_error_code(boost::system::errc::protocol_error),
                                      "grpc transport: the server answered " + std::to_string(_h2.status()) + " for " + path);
  // A prefix match, so "application/grpc+proto" passes too.
  if (const std::string type = _h2.answerHeader("content-type"); type.rfind("application/grpc", 0) != 0)
    throw boost::system::system_error(make_error_code(boost::system::errc::protocol_error),
                                      "grpc transport: the server answered " + (type.empty() ? "no content-type" : "\"" + type + "\"") +
                                          " for " + path + ", not gRPC");
}

void GrpcStream::ended() {
  // Comes first so that a server which fails the call halfway through a message is reported by its
  // own status, not as a malformed answer.
  checkStatus();
  if (!_reader.between()) malformed("the answer ended inside a message");
  throw boost::system::system_error(asio::error::eof);
}

void GrpcStream::checkStatus() {
  const std::string status = _h2.answerHeader("grpc-status");
  // An answer without grpc-status counts as OK here.
  if (status.empty() || status == "0") return;
  const std::string message = percentDecoded(_h2.answerHeader("grpc-message"));
  throw boost::system::system_error(boost::system::error_code(std::atoi(status.c_str()), grpcStatusCategory()),
                                    "grpc transport: the server answered grpc-status " + status +
                                        (message.empty() ? std::string() : " \"" + message + "\"") + " for " + _h2.options().path);
}

asio::awaitable<size_t> GrpcStream::readSome(asio::mutable_buffer into) {
  size_t got = 0;
  bool end = false;
  while (true) {
    // Bytes from an earlier read may still hold data, so the reader is asked before the network.
    if (const size_t n = _reader.take(static_cast<uint8_t*>(into.data()), into.size()); n > 0) co_return n;
    try {
      got = co_await _h2.readSome(asio::buffer(_buffer));
    } catch (const boost::system::system_error& e) {
      if (e.code() != asio::error::eof) throw;
      end = true;
    }
    // Before feed(), or the body of, say, a 404 page would be parsed as messages and hide the real
    // error.
    checkHead();
    // ended() always throws, so `got`, which an eof leaves unset by this read, is not fed.
    if (end) ended();
    _reader.feed(_buffer.data(), got);
  }
}

asio::awaitable<void> GrpcStream::writeAll(asio::const_buffer bytes) {
  // A call the server ended: its reason rather than a broken pipe.
  if (_h2.answerEnded()) {
    checkHead();
    checkStatus();
  }
  // Held in the coroutine's frame, so the framed bytes outlive the suspended write.
  const std::string framed = hunks(std::string_view(static_cast<const char*>(bytes.data()), bytes.size()));
  co_await _h2.writeAll(asio::buffer(framed));
}

}  // namespace ovplat::core
