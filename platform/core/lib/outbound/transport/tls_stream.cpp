#include "platform/core/lib/outbound/transport/tls_stream.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <dirent.h>

#include "platform/core/lib/outbound/outbound.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <string_view>

namespace ovplat::core {

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;

namespace {

// Whether `folder` holds certificates by their subject's hash ("1a2b3c4d.0"), as
// c_rehash and update-ca-certificates write them.
bool holdsHashedCertificates(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return false;
  bool found = false;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() >= 10 && name[8] == '.' &&
        std::all_of(name.begin(), name.begin() + 8, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }) &&
        std::all_of(name.begin() + 9, name.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
      found = true;
      break;
    }
  }
  closedir(dir);
  return found;
}

// The system's trust store. Its folder of hashed certificates alone when there is one: a
// check reads only the certificates its chain names, where the bundle file is read whole
// (about a megabyte of parsed certificates for every context). SSL_CERT_FILE, or a system
// without such a folder, keeps OpenSSL's defaults (the file and the folder).
void trustSystemStore(SSL_CTX* context) {
  const char* file = std::getenv(X509_get_default_cert_file_env());
  const char* dir = std::getenv(X509_get_default_cert_dir_env());
  const std::string folder = dir ? dir : X509_get_default_cert_dir();
  if (!file && folder.find(':') == std::string::npos && holdsHashedCertificates(folder)) {
    X509_LOOKUP* lookup = X509_STORE_add_lookup(SSL_CTX_get_cert_store(context), X509_LOOKUP_hash_dir());
    if (lookup && X509_LOOKUP_add_dir(lookup, folder.c_str(), X509_FILETYPE_PEM) == 1) return;
  }
  SSL_CTX_set_default_verify_paths(context);
}

// The server name (SNI, unless an address), the certificate check against the system's trust
// store and that name (unless skipped) and the ALPN offer.
void prepareContext(ssl::context& context, bool skipVerify) {
  context.set_options(ssl::context::no_sslv2 | ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  if (!skipVerify) trustSystemStore(context.native_handle());
}

void prepareHandle(SSL* handle, const TlsOptions& options) {
  boost::system::error_code ec;
  asio::ip::make_address(options.serverName, ec);
  const bool isIp = !ec;
  if (!isIp && !options.serverName.empty()) SSL_set_tlsext_host_name(handle, options.serverName.c_str());
  if (!options.skipVerify) {
    SSL_set_verify(handle, SSL_VERIFY_PEER, nullptr);
    X509_VERIFY_PARAM* param = SSL_get0_param(handle);
    if (isIp) X509_VERIFY_PARAM_set1_ip_asc(param, options.serverName.c_str());
    else X509_VERIFY_PARAM_set1_host(param, options.serverName.c_str(), options.serverName.size());
  } else {
    SSL_set_verify(handle, SSL_VERIFY_NONE, nullptr);
  }
  if (!options.alpn.empty()) {
    std::string wire;
    for (const auto& p : options.alpn)
      if (!p.empty() && p.size() < 256) wire += char(p.size()) + p;
    SSL_set_alpn_protos(handle, reinterpret_cast<const unsigned char*>(wire.data()), unsigned(wire.size()));
  }
}

void prepare(ssl::context& context, SSL* handle, const TlsOptions& options) {
  prepareContext(context, options.skipVerify);
  prepareHandle(handle, options);
}

// A context shared by the streams that trust the same store (the one SSL_CERT_FILE and
// SSL_CERT_DIR name at the time) or skip the check: one of its own costs a stream more than
// the rest of it. It goes when its last stream ends, so a later one reads the store again.
std::shared_ptr<ssl::context> sharedContext(bool skipVerify) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<ssl::context>> contexts;
  std::string key = "-";
  if (!skipVerify) {
    const char* file = std::getenv("SSL_CERT_FILE");
    const char* dir = std::getenv("SSL_CERT_DIR");
    key = std::string("+") + (file ? file : "") + '\n' + (dir ? dir : "");
  }
  const std::lock_guard lock(mutex);
  std::weak_ptr<ssl::context>& kept = contexts[key];
  if (auto context = kept.lock()) return context;
  auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
  prepareContext(*context, skipVerify);
  kept = context;
  return context;
}

// A memory BIO whose empty reads ask to be retried (more is to come), not an end.
BIO* emptyBio() {
  BIO* bio = BIO_new(BIO_s_mem());
  if (bio) BIO_set_mem_eof_return(bio, -1);
  return bio;
}

std::string handshakeFailure(SSL* handle, const std::string& reason) {
  const long verify = SSL_get_verify_result(handle);
  if (verify != X509_V_OK) return std::string("certificate rejected: ") + X509_verify_cert_error_string(verify);
  return reason;
}

DialCause handshakeCause(SSL* handle) {
  return SSL_get_verify_result(handle) != X509_V_OK ? DialCause::certificate : DialCause::tls;
}

}  // namespace

TlsStream::TlsStream(asio::ip::tcp::socket& socket, const TlsOptions& options)
    : _context(ssl::context::tls_client), _tls(socket, _context), _options(options) {
  prepare(_context, _tls.native_handle(), options);
}

std::string TlsStream::alpn() {
  const unsigned char* name = nullptr;
  unsigned length = 0;
  SSL_get0_alpn_selected(_tls.native_handle(), &name, &length);
  return name ? std::string(reinterpret_cast<const char*>(name), length) : std::string();
}

asio::awaitable<void> TlsStream::handshake() {
  boost::system::error_code ec;
  co_await _tls.async_handshake(ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, ec));
  if (ec)
    throw DialError("TLS handshake with " + _options.serverName + " failed: " + handshakeFailure(_tls.native_handle(), ec.message()),
                    handshakeCause(_tls.native_handle()));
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

void TlsStream::shutdownSend() {
  boost::system::error_code ignored;
  _tls.next_layer().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

LayeredTlsStream::LayeredTlsStream(Stream& inner, const TlsOptions& options)
    : _inner(inner), _context(sharedContext(options.skipVerify)), _options(options) {
  _ssl = SSL_new(_context->native_handle());
  if (!_ssl || !(_incoming = emptyBio()) || !(_outgoing = emptyBio())) {
    BIO_free(_incoming);
    SSL_free(_ssl);
    throw DialError("cannot set up TLS");
  }
  SSL_set_bio(_ssl, _incoming, _outgoing);
  SSL_set_connect_state(_ssl);
  // The record buffers go back whenever they are empty: an idle stream holds none.
  SSL_set_mode(_ssl, SSL_MODE_RELEASE_BUFFERS);
  prepareHandle(_ssl, options);
}

LayeredTlsStream::~LayeredTlsStream() {
  SSL_free(_ssl);  // with its BIOs
}

asio::awaitable<void> LayeredTlsStream::flush() {
  if (_flushing) co_return;
  _flushing = true;
  std::unique_ptr<char[]> out(new char[16 * 1024]);
  int n = 0;
  // Declared out here: GCC 12 mishandles locals of a try block that spans co_await.
  bool failed = false;
  boost::system::error_code error;
  while ((n = BIO_read(_outgoing, out.get(), 16 * 1024)) > 0) {
    try {
      co_await _inner.writeAll(asio::buffer(out.get(), size_t(n)));
    } catch (const boost::system::system_error& e) {
      failed = true;
      error = e.code();
    }
    if (failed) break;
  }
  _flushing = false;
  if (failed) throw boost::system::system_error(error);
  // Drained: a fresh BIO, so the memory of a burst goes back.
  if (BIO_ctrl_pending(_outgoing) == 0)
    if (BIO* fresh = emptyBio()) {
      SSL_set0_wbio(_ssl, fresh);
      _outgoing = fresh;
    }
}

asio::awaitable<void> LayeredTlsStream::fill() {
  constexpr size_t kFill = 16 * 1024;
  if (!_buffer) _buffer.reset(new char[kFill]);
  const size_t n = co_await _inner.readSome(asio::buffer(_buffer.get(), kFill));
  if (BIO_write(_incoming, _buffer.get(), int(n)) != int(n)) throw std::bad_alloc();
}

bool LayeredTlsStream::readable() const {
  // Bytes opened or received but not yet read: the next read has them.
  return SSL_pending(_ssl) > 0 || BIO_ctrl_pending(_incoming) > 0 || _inner.readable();
}

void LayeredTlsStream::releaseIdle() {
  if (BIO_ctrl_pending(_incoming) == 0)
    if (BIO* fresh = emptyBio()) {
      SSL_set0_rbio(_ssl, fresh);
      _incoming = fresh;
    }
  _buffer.reset();
  // Records that held no data (tickets) leave TLS's read buffer in place: it goes back too.
  (void)SSL_free_buffers(_ssl);
}

asio::awaitable<void> LayeredTlsStream::waitReadable() {
  while (true) {
    if (SSL_pending(_ssl) > 0) co_return;
    if (BIO_ctrl_pending(_incoming) > 0) {
      // Records received: opened here, so records without data (session tickets) are not
      // mistaken for data, and a part of a record waits for the rest like nothing at all.
      char byte = 0;
      const int result = SSL_peek(_ssl, &byte, 1);
      const int error = SSL_get_error(_ssl, result);
      co_await flush();  // TLS may answer as it reads (key updates)
      if (result > 0 || error != SSL_ERROR_WANT_READ) co_return;  // data, or an end the read tells
    }
    releaseIdle();
    co_await _inner.waitReadable();
    // What came is handed to TLS here: the reader's buffer is taken only for data.
    co_await fill();
  }
}

asio::awaitable<void> LayeredTlsStream::handshake() {
  std::string failure;
  int result = 0;
  while (failure.empty()) {
    result = SSL_do_handshake(_ssl);
    const int error = SSL_get_error(_ssl, result);
    try {
      co_await flush();
      if (result == 1) break;
      if (error != SSL_ERROR_WANT_READ) failure = handshakeFailure(_ssl, "TLS error " + std::to_string(error));
      else co_await fill();
    } catch (const boost::system::system_error& e) {
      failure = e.code() == asio::error::eof ? "the server ended the connection" : e.code().message();
    }
  }
  if (!failure.empty()) throw DialError("TLS handshake with " + _options.serverName + " failed: " + failure, handshakeCause(_ssl));
  releaseIdle();
}

asio::awaitable<size_t> LayeredTlsStream::readSome(asio::mutable_buffer into) {
  int result = 0, error = 0;
  while (true) {
    result = SSL_read(_ssl, into.data(), int(std::min<size_t>(into.size(), 1 << 30)));
    if (result > 0) co_return size_t(result);
    error = SSL_get_error(_ssl, result);
    co_await flush();  // TLS may answer as it reads (key updates)
    if (error == SSL_ERROR_ZERO_RETURN) throw boost::system::system_error(asio::error::eof);
    if (error != SSL_ERROR_WANT_READ) throw boost::system::system_error(make_error_code(boost::system::errc::protocol_error));
    if (!_inner.readable()) {
      releaseIdle();  // nothing held while the upstream is quiet
      co_await _inner.waitReadable();
    }
    co_await fill();
  }
}

asio::awaitable<void> LayeredTlsStream::writeAll(asio::const_buffer bytes) {
  const char* at = static_cast<const char*>(bytes.data());
  size_t left = bytes.size();
  int result = 0;
  while (left > 0) {
    result = SSL_write(_ssl, at, int(std::min<size_t>(left, 16 * 1024)));
    if (result <= 0 && SSL_get_error(_ssl, result) != SSL_ERROR_WANT_WRITE)
      throw boost::system::system_error(make_error_code(boost::system::errc::protocol_error));
    if (result > 0) {
      at += result;
      left -= size_t(result);
    }
    co_await flush();
  }
}

}  // namespace ovplat::core
