/*
 * Runs a TLS client session over a TCP socket that the caller owns and must keep alive, since the
 * stream holds only a reference to it. The constructor settles the server name, certificate checks
 * and ALPN, all of which must be in place before handshake() runs. Only after that do readSome and
 * writeAll carry application bytes.
 */
#include "platform/core/lib/tls_stream.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "platform/core/lib/outbound.h"

namespace ovplat::core {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;

TlsStream::TlsStream(asio::ip::tcp::socket& socket, const TlsOptions& options)
    : _context(ssl::context::tls_client), _tls(socket, _context), _options(options) {
  _context.set_options(ssl::context::no_sslv2 | ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  SSL* handle = _tls.native_handle();
  boost::system::error_code ec;
  // Parsing is used purely as a test: success means the name is an IP literal. Literals get no
  // SNI, which carries host names only, and are matched against the certificate's IP entries
  // instead of its DNS names.
  asio::ip::make_address(options.serverName, ec);
  const bool isIp = !ec;
  if (!isIp && !options.serverName.empty()) SSL_set_tlsext_host_name(handle, options.serverName.c_str());
  if (!options.skipVerify) {
    _context.set_default_verify_paths();
    _tls.set_verify_mode(ssl::verify_peer);
    X509_VERIFY_PARAM* param = SSL_get0_param(handle);
    if (isIp) X509_VERIFY_PARAM_set1_ip_asc(param, options.serverName.c_str());
    else X509_VERIFY_PARAM_set1_host(param, options.serverName.c_str(), options.serverName.size());
  } else {
    _tls.set_verify_mode(ssl::verify_none);
  }
  if (!options.alpn.empty()) {
    // ALPN's wire form puts a length byte before each name, so "h2" becomes 02 'h' '2'. Names that
    // are empty or longer than 255 bytes do not fit that form and are left out.
    std::string wire;
    for (const auto& p : options.alpn)
      if (!p.empty() && p.size() < 256) wire += char(p.size()) + p;
    SSL_set_alpn_protos(handle, reinterpret_cast<const unsigned char*>(wire.data()), unsigned(wire.size()));
  }
}

asio::awaitable<void> TlsStream::handshake() {
  boost::system::error_code ec;
  co_await _tls.async_handshake(ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) {
    std::string reason = ec.message();
    // When the certificate was the cause, the verify result says why, for instance that it
    // expired, where the handshake error is only general.
    const long verify = SSL_get_verify_result(_tls.native_handle());
    if (verify != X509_V_OK) reason = std::string("certificate rejected: ") + X509_verify_cert_error_string(verify);
    throw DialError("TLS handshake with " + _options.serverName + " failed: " + reason);
  }
}

asio::awaitable<size_t> TlsStream::readSome(asio::mutable_buffer into) {
  boost::system::error_code ec;
  const size_t n = co_await _tls.async_read_some(into, asio::redirect_error(asio::use_awaitable, ec));
  // A server that closes without TLS's goodbye has still ended the stream.
  if (ec == ssl::error::stream_truncated) throw boost::system::system_error(asio::error::eof);
  if (ec) throw boost::system::system_error(ec);
  co_return n;
}

asio::awaitable<void> TlsStream::writeAll(asio::const_buffer bytes) {
  co_await asio::async_write(_tls, bytes, asio::use_awaitable);
}

// Closes the sending half of the TCP socket underneath, without a TLS close_notify; the receiving
// half stays open.
void TlsStream::shutdownSend() {
  boost::system::error_code ignored;
  _tls.next_layer().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

}  // namespace ovplat::core
