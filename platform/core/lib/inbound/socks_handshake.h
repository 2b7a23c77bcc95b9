#pragma once

// The mixed port's SOCKS side: SOCKS4/4a CONNECT and SOCKS5 CONNECT, BIND and UDP ASSOCIATE
// with no-auth or user/password. The Session members it defines are declared in
// mixed_session.h; here, the address form its replies and datagram headers carry.

#include <cstdint>
#include <string>

#include <boost/asio/ip/address.hpp>

namespace ovplat::core::mixed {

// ATYP, address and port of a SOCKS5 header.
std::string socksEndpoint(const boost::asio::ip::address& address, uint16_t port);

}  // namespace ovplat::core::mixed
