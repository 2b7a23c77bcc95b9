/*
 * Puts a request head in front of the outgoing bytes and strips the server's answer head from the
 * incoming ones, after which payload passes through unchanged. start() has to run before writeAll
 * or writePacket, because both write straight to the inner stream and the head must be first on
 * the wire. While _answered is false, reads go through readAnswerHead(), which may pull payload
 * into _in along with the head. readSome() hands out that remainder and then reads the inner
 * stream directly, whereas readPacket() keeps framing datagrams out of _in.
 */
#include "platform/core/lib/outbound/vless/vless.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ip/address.hpp>

#include <cstring>
#include <stdexcept>

#include "platform/core/lib/outbound/destination_address.h"
#include "platform/core/lib/outbound/transport/read_ahead.h"

namespace ovplat::core::vless {

namespace asio = boost::asio;

namespace {

boost::system::system_error corrupt() { return boost::system::system_error(make_error_code(boost::system::errc::bad_message)); }

}  // namespace

std::string requestHead(const Uuid& id, uint8_t command, const std::string& host, uint16_t port) {
  std::string out(1, '\0');
  out.append(reinterpret_cast<const char*>(id.data()), id.size());
  out += '\0';  // no addons: no flow
  out += char(command);
  // The port goes high byte first: 443 becomes 0x01 0xbb.
  out += char(port >> 8);
  out += char(port & 0xff);
  out += destinationAddress(host, kV2AddressCodes);
  return out;
}

VlessStream::VlessStream(Stream& inner, const Uuid& id, uint8_t command, std::string host, uint16_t port)
    : _inner(inner), _id(id), _command(command), _host(std::move(host)), _port(port) {}

asio::awaitable<void> VlessStream::start() {
  const std::string head = requestHead(_id, _command, _host, _port);
  co_await _inner.writeAll(asio::buffer(head));
}

asio::awaitable<void> VlessStream::readAnswerHead() {
  // An end before these two bytes is reported as a refusal; an end later, inside the addons, is a
  // plain eof.
  bool whole = co_await fillReadAhead(_inner, _in, _start, _end, 2);
  if (!whole)
    throw boost::system::system_error(make_error_code(boost::system::errc::permission_denied),
                                      "no VLESS answer: the server refused the user or the destination");
  if (_in[_start] != 0) throw corrupt();
  const size_t head = 2 + size_t(_in[_start + 1]);  // the version, the addons' length, the addons
  whole = co_await fillReadAhead(_inner, _in, _start, _end, head);
  if (!whole) throw boost::system::system_error(asio::error::eof);
  _start += head;
  _answered = true;
  if (_start == _end) {
    // The head alone: the read-ahead goes back until more comes.
    _in = {};
    _start = _end = 0;
  }
}

asio::awaitable<void> VlessStream::waitReadable() {
  // An answer head that arrives without payload leaves the buffer empty, so the loop waits again
  // instead of reporting readable data that is not there.
  while (_start == _end) {
    co_await _inner.waitReadable();
    if (_answered) co_return;
    co_await readAnswerHead();
  }
}

asio::awaitable<size_t> VlessStream::readSome(asio::mutable_buffer into) {
  if (!_answered) co_await readAnswerHead();
  if (_start < _end) {
    const size_t n = std::min(into.size(), _end - _start);
    std::memcpy(into.data(), _in.data() + _start, n);
    _start += n;
    if (_start == _end) {
      // Read past the head once; from here the bytes come as they are, into the caller's buffer.
      _in = {};
      _start = _end = 0;
    }
    co_return n;
  }
  co_return co_await _inner.readSome(into);
}

asio::awaitable<void> VlessStream::writePacket(std::string_view datagram) {
  if (datagram.size() > kMaxDatagram) throw std::invalid_argument("a datagram of " + std::to_string(datagram.size()) + " bytes is more than VLESS carries whole");
  std::string framed;
  framed += char(datagram.size() >> 8);
  framed += char(datagram.size() & 0xff);
  framed.append(datagram);
  co_await _inner.writeAll(asio::buffer(framed));
}

asio::awaitable<std::string> VlessStream::readPacket() {
  if (!_answered) co_await readAnswerHead();
  // _start stays put until the length and the body are both buffered, so a frame is consumed
  // whole: bytes 0x01 0x2c ask for 300 bytes and advance _start by 302.
  bool whole = co_await fillReadAhead(_inner, _in, _start, _end, 2);
  const size_t size = whole ? size_t(_in[_start]) << 8 | _in[_start + 1] : 0;
  if (whole) whole = co_await fillReadAhead(_inner, _in, _start, _end, 2 + size);
  if (!whole) throw boost::system::system_error(asio::error::eof);
  std::string datagram(reinterpret_cast<const char*>(_in.data()) + _start + 2, size);
  _start += 2 + size;
  co_return datagram;
}

}  // namespace ovplat::core::vless
