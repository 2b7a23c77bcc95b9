#pragma once

// The destination name in a connection's first bytes: an HTTP request's Host, a TLS
// ClientHello's server name, or that of a QUIC Initial packet (decrypted with the keys every
// endpoint derives from the packet's own connection id).

#include <string>
#include <string_view>

namespace ovplat::core {

struct Sniffed {
  enum State { found, needMore, none } state = none;
  std::string name;  // lower case, when found
};

// The Host of a request head (its port left out); needMore while the head may still give one.
Sniffed sniffHttp(std::string_view bytes);
// The server_name of a ClientHello, which may span records and reads.
Sniffed sniffTls(std::string_view bytes);
// The server_name of the ClientHello in a QUIC version 1 Initial datagram (its first packet).
Sniffed sniffQuic(std::string_view datagram);

}  // namespace ovplat::core
