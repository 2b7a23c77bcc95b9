/*
 * Carries a byte stream inside an HTTP upgrade exchange or TLS-shaped records. The first write
 * sends the opening with payload inside it, and the first read takes off the server's answer
 * before it delivers anything. Input passes through _in, whose unread part lies between _inStart
 * and _inEnd, so payload that arrived together with the answer is delivered first. The two
 * directions keep separate state, _sent and _answered. The TLS form is framing only: no keys are
 * agreed and nothing is encrypted here.
 */
#include "platform/core/lib/outbound/shadowsocks/plugins/obfs.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/core/lib/base64.h"
#include "platform/core/lib/outbound/transport/read_ahead.h"

namespace ovplat::core {

namespace asio = boost::asio;

namespace {

// What the user reads when the server's answer is not the dressing, or it ends before one.
constexpr const char* kMismatch = "obfs mode/host or password mismatch";

// Keeps the original error code for callers that test it, and adds the text for the user.
boost::system::system_error mismatch(boost::system::error_code code) { return boost::system::system_error(code, kMismatch); }
boost::system::system_error mismatch() { return mismatch(make_error_code(boost::system::errc::bad_message)); }

// Big-endian; only the low 16 bits are kept, so larger values need their upper bytes written
// separately, as clientHello() does.
void put16(std::string& out, size_t value) {
  out += char(value >> 8);
  out += char(value);
}

std::string randomBytes(size_t n) {
  std::string out(n, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(n));
  return out;
}

// Two digits make one byte, and an odd last digit would be dropped. It runs while the constants
// below are initialized.
std::string unhexText(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// The ClientHello's fixed parts, as the plugin's own client sends them.
const std::string kCiphers = unhexText(
    "0038c02cc030009fcca9cca8ccaac02bc02f009ec024c028006bc023c0270067c00ac0140039c009c0130033009d009c003d003c0035002f00ff");
const std::string kTailExtensions = unhexText(
    "000b000403010002"                // ec_point_formats
    "000a000a0008001d001700190018"    // supported_groups: x25519, P-256, P-521, P-384
    "000d0020001e060106020603050105020503040104020403030103020303020102020203"  // signature_algorithms
    "00160000"                        // encrypt_then_mac
    "00170000");                      // extended_master_secret

std::string clientHello(const std::string& host, std::string_view payload) {
  // The explicit length is needed because a string built from the bare literal would stop at its
  // leading zero byte.
  std::string extensions("\x00\x23", 2);  // SessionTicket
  put16(extensions, payload.size());
  extensions += payload;
  extensions += std::string("\x00\x00", 2);  // SNI
  // The extension holds a 2-byte list length, a type byte, a 2-byte name length and the name. For
  // an 11-byte host the three lengths written are 16, 14 and 11.
  put16(extensions, host.size() + 5);
  put16(extensions, host.size() + 3);
  extensions += '\0';
  put16(extensions, host.size());
  extensions += host;
  extensions += kTailExtensions;

  std::string body = "\x03\x03";
  // The 4 bytes of time and the 28 random ones make up the hello's 32-byte random field; a 32-byte
  // session id follows with its length in front.
  const uint32_t now = uint32_t(std::time(nullptr));
  for (int shift : {24, 16, 8, 0}) body += char(now >> shift);
  body += randomBytes(28);
  body += '\x20';
  body += randomBytes(32);
  // kCiphers starts with its own length, 0x0038 for 56 bytes, so none is written here.
  body += kCiphers;
  body += std::string("\x01\x00", 2);
  put16(body, extensions.size());
  body += extensions;

  std::string record = std::string("\x16\x03\x01", 3);
  // The 4 added bytes are the handshake header: the type and a 3-byte length, whose top byte is
  // written apart from the lower two.
  put16(record, body.size() + 4);
  record += '\x01';
  record += char(body.size() >> 16);
  put16(record, body.size());
  return record + body;
}

std::string httpRequest(const ObfsOptions& o, size_t bodySize) {
  std::string curlMinor = randomBytes(2);
  // Gives versions from 7.30.0 to 7.79.9, drawn anew for each request.
  const std::string agent =
      "curl/7." + std::to_string(30 + uint8_t(curlMinor[0]) % 50) + "." + std::to_string(uint8_t(curlMinor[1]) % 10);
  return "GET / HTTP/1.1\r\nHost: " + o.host + (o.port == 80 ? "" : ":" + std::to_string(o.port)) + "\r\nUser-Agent: " + agent +
         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + base64Encode(randomBytes(16)) +
         "\r\nContent-Length: " + std::to_string(bodySize) + "\r\n\r\n";
}

// The server's hello: 96 bytes (its length fields do not add up, so skipped whole), then its
// ChangeCipherSpec.
constexpr size_t kServerHello = 96;
constexpr uint8_t kChangeCipherSpec[] = {0x14, 0x03, 0x03, 0x00, 0x01, 0x01};
constexpr size_t kMaxAnswerHead = 8192;

}  // namespace

ObfsStream::ObfsStream(Stream& inner, ObfsOptions options) : _inner(inner), _options(std::move(options)) {}

// Makes at least n unread bytes available in _in, or gives false when the stream ends first.
// Callers take their pointers into _in after this call, not before it.
asio::awaitable<bool> ObfsStream::fill(size_t n) { co_return co_await fillReadAhead(_inner, _in, _inStart, _inEnd, n); }

// Cuts the data into records of at most kMaxRecord bytes: 20000 bytes become one of 16384 and one
// of 3616. Empty input adds no record.
void ObfsStream::appendRecords(const uint8_t* data, size_t n) {
  while (n > 0) {
    const size_t part = std::min(n, kMaxRecord);
    const uint8_t head[5] = {0x17, 0x03, 0x03, uint8_t(part >> 8), uint8_t(part)};
    _out.insert(_out.end(), head, head + 5);
    _out.insert(_out.end(), data, data + part);
    data += part;
    n -= part;
  }
}

asio::awaitable<void> ObfsStream::writeAll(asio::const_buffer bytes) {
  const auto* p = static_cast<const uint8_t*>(bytes.data());
  size_t n = bytes.size();
  _out.clear();
  if (!_sent) {
    // Set before the write is awaited, so the opening is built only once even if sending it fails.
    // An empty first write still sends it.
    _sent = true;
    if (_options.mode == ObfsMode::http) {
      const std::string head = httpRequest(_options, n);
      _out.assign(head.begin(), head.end());
      _out.insert(_out.end(), p, p + n);
      n = 0;
    } else {
      // The hello's record, of 212 bytes beside the host and the payload, within one record.
      const size_t first = std::min(n, kMaxRecord - 212 - _options.host.size());
      const std::string hello = clientHello(_options.host, std::string_view(reinterpret_cast<const char*>(p), first));
      _out.assign(hello.begin(), hello.end());
      p += first;
      n -= first;
    }
  }
  if (_options.mode == ObfsMode::tls) appendRecords(p, n);
  else _out.insert(_out.end(), p, p + n);
  if (!_out.empty()) co_await _inner.writeAll(asio::buffer(_out));
  // Swapping with an empty vector gives the memory back, which clear() would not do, so an idle
  // stream holds no output buffer.
  std::vector<uint8_t>().swap(_out);
}

asio::awaitable<void> ObfsStream::readAnswer() {
  // Declared out here: GCC 12 mishandles locals of a try block that spans co_await.
  bool ok = false;
  try {
    if (_options.mode == ObfsMode::http) {
      size_t end = std::string_view::npos;
      while (end == std::string_view::npos) {
        // Asks for one byte more than is held, so each round waits for new input. The search then
        // covers the whole buffer again, since the blank line may be split between two reads.
        if (_inEnd - _inStart >= kMaxAnswerHead || !co_await fill(_inEnd - _inStart + 1)) break;
        end = std::string_view(reinterpret_cast<const char*>(_in.data() + _inStart), _inEnd - _inStart).find("\r\n\r\n");
      }
      // Any 101 head: its Sec-WebSocket-Accept is random.
      ok = end != std::string_view::npos &&
           std::string_view(reinterpret_cast<const char*>(_in.data() + _inStart), end).rfind("HTTP/1.1 101", 0) == 0;
      // Only the head is consumed; payload bytes behind it stay in _in for readSome().
      if (ok) _inStart += end + 4;
    } else if (co_await fill(kServerHello + sizeof kChangeCipherSpec)) {
      const uint8_t* h = _in.data() + _inStart;
      // Checks the record type, the major version and the handshake type of a ServerHello, then
      // the ChangeCipherSpec at offset 96. All 102 bytes have to be there before any of them is
      // consumed.
      ok = h[0] == 0x16 && h[1] == 0x03 && h[5] == 0x02 &&
           std::memcmp(h + kServerHello, kChangeCipherSpec, sizeof kChangeCipherSpec) == 0;
      if (ok) _inStart += kServerHello + sizeof kChangeCipherSpec;
    } else {
      // Caught right below and thrown again with the same code.
      throw mismatch(asio::error::eof);
    }
  } catch (const boost::system::system_error& e) {
    throw mismatch(e.code());
  }
  // Nothing received at all is reported as an end of stream, and unexpected bytes as a bad
  // message.
  if (!ok) throw mismatch(_inEnd == _inStart ? make_error_code(asio::error::eof) : make_error_code(boost::system::errc::bad_message));
  _answered = true;
}

asio::awaitable<size_t> ObfsStream::readSome(asio::mutable_buffer into) {
  if (!_answered) co_await readAnswer();
  if (_options.mode == ObfsMode::http) {
    // Bytes read ahead go out before the inner stream is read again; otherwise the payload would
    // be delivered out of order.
    if (_inStart < _inEnd) {
      const size_t n = std::min(into.size(), _inEnd - _inStart);
      std::memcpy(into.data(), _in.data() + _inStart, n);
      _inStart += n;
      co_return n;
    }
    co_return co_await _inner.readSome(into);
  }
  // A loop, so that records of length zero are passed over instead of being returned as an empty
  // read.
  while (_recordLeft == 0) {
    if (!co_await fill(5)) throw boost::system::system_error(asio::error::eof);
    const uint8_t* h = _in.data() + _inStart;
    // The first payload comes in a handshake record, the rest in application data.
    if ((h[0] != 0x16 && h[0] != 0x17) || h[1] != 0x03 || h[2] != 0x03) throw mismatch();
    _recordLeft = size_t(h[3]) << 8 | h[4];
    _inStart += 5;
  }
  // An end inside a record's body is an error, while an end before a complete header counts as the
  // ordinary end of the stream.
  if (_inStart == _inEnd && !co_await fill(1)) throw boost::system::system_error(make_error_code(boost::system::errc::bad_message));
  // A record is handed on as it arrives, without waiting for the whole: with 1000 bytes left in
  // it, 300 buffered and room for 4096, this returns 300 and leaves 700 for later calls.
  const size_t n = std::min({into.size(), _recordLeft, _inEnd - _inStart});
  std::memcpy(into.data(), _in.data() + _inStart, n);
  _inStart += n;
  _recordLeft -= n;
  co_return n;
}

asio::awaitable<void> ObfsStream::waitReadable() {
  // Without this a caller could wait on the network for bytes that are already in _in.
  if (_inStart < _inEnd) co_return;
  co_await _inner.waitReadable();
}

bool ObfsStream::readable() const { return _inStart < _inEnd || _inner.readable(); }

}  // namespace ovplat::core
