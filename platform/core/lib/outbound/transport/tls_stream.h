#pragma once

// TLS over an upstream socket (Trojan, HTTP proxies with tls), on OpenSSL through Boost.Asio. The certificate is
// checked against the system's trust store and the server name unless the proxy says to
// skip that.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/lib/outbound/transport/stream.h"

typedef struct ssl_st SSL;
typedef struct bio_st BIO;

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
  // The protocol the server chose from `alpn` after the handshake; empty when it chose none.
  std::string alpn();
  boost::asio::awaitable<size_t> readSome(boost::asio::mutable_buffer into) override;
  boost::asio::awaitable<void> writeAll(boost::asio::const_buffer bytes) override;
  void shutdownSend() override;

private:
  boost::asio::ssl::context _context;
  boost::asio::ssl::stream<boost::asio::ip::tcp::socket&> _tls;
  TlsOptions _options;
};

// TLS inside another stream (Trojan over its socket or another layer, an HTTPS request through
// a Shadowsocks or Trojan upstream), on OpenSSL's memory BIOs with the same checks. One reader
// at a time; writes may overlap reads. While idle it holds no record buffers.
class LayeredTlsStream : public Stream {
public:
  LayeredTlsStream(Stream& inner, const TlsOptions& options);
  ~LayeredTlsStream() override;
  LayeredTlsStream(const LayeredTlsStream&) = delete;
  LayeredTlsStream& operator=(const LayeredTlsStream&) = delete;
  // Throws DialError with OpenSSL's reason when the handshake or the check fails.
  boost::asio::awaitable<void> handshake();
  boost::asio::awaitable<size_t> readSome(boost::asio::mutable_buffer into) override;
  boost::asio::awaitable<void> writeAll(boost::asio::const_buffer bytes) override;
  boost::asio::awaitable<void> waitReadable() override;
  bool readable() const override;
  void shutdownSend() override { _inner.shutdownSend(); }
  // It keeps no I/O objects: all its waiting is the inner stream's.
  bool portable() const override { return _inner.portable(); }

private:
  // Sends what TLS has written; one sender at a time, which sends until nothing is left.
  boost::asio::awaitable<void> flush();
  // Hands TLS the next bytes from the inner stream; throws at its end.
  boost::asio::awaitable<void> fill();
  // Lets go of the read buffers (its own and TLS's) that hold nothing unread.
  void releaseIdle();

  Stream& _inner;
  std::shared_ptr<boost::asio::ssl::context> _context;
  SSL* _ssl = nullptr;
  // Memory BIOs, TLS's: the records received, not yet opened, and those to send.
  BIO* _incoming = nullptr;
  BIO* _outgoing = nullptr;
  TlsOptions _options;
  std::unique_ptr<char[]> _buffer;  // what fill reads into; none while idle
  bool _flushing = false;
};

}  // namespace ovplat::core
