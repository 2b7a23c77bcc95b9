#include "platform/core/lib/outbound/destination_address.h"

#include <boost/asio/ip/address.hpp>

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

}  // namespace ovplat::core
