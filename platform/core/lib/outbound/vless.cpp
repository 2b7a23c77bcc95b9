#include "platform/core/lib/outbound/vless.h"

#include <boost/asio/ip/address.hpp>

#include <array>
#include <cstring>
#include <stdexcept>

#include "platform/core/lib/outbound/destination_address.h"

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
  out += char(port >> 8);
  out += char(port & 0xff);
  out += destinationAddress(host);
  return out;
}

VlessStream::VlessStream(Stream& inner, const Uuid& id, uint8_t command, std::string host, uint16_t port)
    : _inner(inner), _id(id), _command(command), _host(std::move(host)), _port(port) {}

asio::awaitable<void> VlessStream::start() {
  const std::string head = requestHead(_id, _command, _host, _port);
  co_await _inner.writeAll(asio::buffer(head));
}

asio::awaitable<void> VlessStream::readExactly(uint8_t* into, size_t n) {
  while (n > 0) {
    if (_earlyAt < _early.size()) {
      const size_t k = std::min(n, _early.size() - _earlyAt);
      std::memcpy(into, _early.data() + _earlyAt, k);
      _earlyAt += k;
      into += k;
      n -= k;
      continue;
    }
    const size_t k = co_await _inner.readSome(asio::buffer(into, n));
    into += k;
    n -= k;
  }
}

asio::awaitable<void> VlessStream::readAnswerHead() {
  // Read in one go where the head comes with data: the bytes after it are kept.
  _early.resize(16384);
  size_t have = 0;
  try {
    while (have < 2) have += co_await _inner.readSome(asio::buffer(_early.data() + have, _early.size() - have));
  } catch (const boost::system::system_error& e) {
    if (e.code() != asio::error::eof) throw;
    throw boost::system::system_error(make_error_code(boost::system::errc::permission_denied),
                                      "no VLESS answer: the server refused the user or the destination");
  }
  if (_early[0] != 0) throw corrupt();
  const size_t addons = _early[1];
  _early.resize(have);
  _earlyAt = 2;
  std::vector<uint8_t> skipped(addons);
  co_await readExactly(skipped.data(), addons);
  _answered = true;
}

asio::awaitable<size_t> VlessStream::readSome(asio::mutable_buffer into) {
  if (!_answered) co_await readAnswerHead();
  if (_earlyAt < _early.size()) {
    const size_t n = std::min(into.size(), _early.size() - _earlyAt);
    std::memcpy(into.data(), _early.data() + _earlyAt, n);
    _earlyAt += n;
    if (_earlyAt == _early.size()) {
      _early.clear();
      _early.shrink_to_fit();
      _earlyAt = 0;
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
  std::array<uint8_t, 2> length{};
  co_await readExactly(length.data(), 2);
  const size_t size = size_t(length[0]) << 8 | length[1];
  std::string datagram(size, '\0');
  co_await readExactly(reinterpret_cast<uint8_t*>(datagram.data()), datagram.size());
  co_return datagram;
}

}  // namespace ovplat::core::vless
