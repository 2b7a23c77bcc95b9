#include "platform/core/lib/outbound/destination_address.h"

#include <boost/asio/ip/address.hpp>

#include <algorithm>
#include <stdexcept>

namespace ovplat::core {

std::string destinationAddress(const std::string& host, AddressCodes codes) {
  boost::system::error_code ec;
  const auto ip = boost::asio::ip::make_address(host, ec);
  std::string out;
  if (!ec && ip.is_v4()) {
    out += codes.v4;
    const auto b = ip.to_v4().to_bytes();
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
  } else if (!ec) {
    out += codes.v6;
    const auto b = ip.to_v6().to_bytes();
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
  } else {
    if (host.empty() || host.size() > 255) throw std::invalid_argument("host name of 1 to 255 bytes needed");
    out += codes.name;
    out += char(host.size());
    out += host;
  }
  return out;
}

std::string socksAddress(const std::string& host, uint16_t port) {
  std::string out = destinationAddress(host, kSocksAddressCodes);
  out += char(port >> 8);
  out += char(port & 0xff);
  return out;
}

bool parseSocksAddress(std::string_view bytes, std::string& host, uint16_t& port, size_t& size) {
  return parseAddress(bytes, kSocksAddressCodes, host, port, size);
}

bool parseAddress(std::string_view bytes, AddressCodes codes, std::string& host, uint16_t& port, size_t& size) {
  if (bytes.empty()) return false;
  const char type = bytes[0];
  size_t length = 0;
  if (type == codes.v4) length = 4;
  else if (type == codes.v6) length = 16;
  else if (type == codes.name && bytes.size() > 1) length = 1 + uint8_t(bytes[1]);
  else return false;
  if (bytes.size() < 1 + length + 2) return false;
  if (type == codes.v4) {
    boost::asio::ip::address_v4::bytes_type b;
    std::copy_n(bytes.begin() + 1, 4, b.begin());
    host = boost::asio::ip::address_v4(b).to_string();
  } else if (type == codes.v6) {
    boost::asio::ip::address_v6::bytes_type b;
    std::copy_n(bytes.begin() + 1, 16, b.begin());
    host = boost::asio::ip::address_v6(b).to_string();
  } else {
    host = std::string(bytes.substr(2, length - 1));
    if (host.empty()) return false;
  }
  port = uint16_t(uint8_t(bytes[1 + length]) << 8 | uint8_t(bytes[2 + length]));
  size = 1 + length + 2;
  return true;
}

}  // namespace ovplat::core
