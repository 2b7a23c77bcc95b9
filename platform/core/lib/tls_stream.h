#pragma once

// TLS over an upstream socket (Trojan, HTTP proxies with tls), on OpenSSL through Boost.Asio. The certificate is
// checked against the system's trust store and the server name unless the proxy says to
// skip that.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>

#include <string>
#include <vector>

#include "platform/core/lib/stream.h"

namespace ovplat::core {

struct TlsOptions {
  std::string serverName;  // SNI and the name checked; an IP address is checked as one
  bool skipVerify = false;
  std::vector<std::string> alpn;
};

class TlsStream : public Stream {
public:
  TlsStream(boost::asio::ip::tcp::socket& socket, const TlsOptions& options);
  // Throws DialError with OpenSSL's reason when the handshake or the check fails.
  boost::asio::awaitable<void> handshake();
  boost::asio::awaitable<size_t> readSome(boost::asio::mutable_buffer into) override;
  boost::asio::awaitable<void> writeAll(boost::asio::const_buffer bytes) override;
  void shutdownSend() override;

private:
  boost::asio::ssl::context _context;
  boost::asio::ssl::stream<boost::asio::ip::tcp::socket&> _tls;
  TlsOptions _options;
};

}  // namespace ovplat::core
