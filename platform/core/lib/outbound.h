#pragma once

// Opening the upstream side of a connection: straight to the destination, or through a SOCKS5
// or HTTP proxy's CONNECT.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/core/lib/config.h"

namespace ovplat::core {

// A dial that failed: the text says at which step.
class DialError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Connects `socket` to host:port, through `proxy` when it is not null. Throws DialError.
boost::asio::awaitable<void> dial(boost::asio::ip::tcp::socket& socket, const ProxyDef* proxy, const std::string& host,
                                  uint16_t port);

std::string base64Encode(std::string_view bytes);
// Empty on malformed input.
std::string base64Decode(std::string_view text);

}  // namespace ovplat::core
