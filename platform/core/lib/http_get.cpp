/*
 * Performs HTTP GET requests, directly or through a proxy, within coroutines. httpGet() parses the
 * URL and calls fetch() once per hop, all hops sharing one deadline. fetch() dials, adds TLS where
 * the URL asks for it, and lets exchange() send the request and read the answer, which is then
 * freed of chunking and gzip. Network, dial and protocol failures reach the caller as HttpError,
 * while an HTTP error status is returned like any other response.
 */
#include "platform/core/lib/http_get.h"
#include "platform/core/lib/ascii_text.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <zlib.h>

#include <charconv>
#include <chrono>
#include <memory>
#include <mutex>

#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/transport/tls_stream.h"

namespace ovplat::core {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr int kMaxRedirects = 5;
// Checked only while the end of the header has not arrived.
constexpr size_t kMaxHead = 64 * 1024;

// The bytes of one exchange, over the plain socket or the stream a proxy or TLS lays over it.
struct GetConnection {
  // Neither pointer is owned; fetch() keeps both objects alive during the exchange. When a stream
  // is set, it is used and the socket is left alone.
  tcp::socket* socket = nullptr;
  Stream* stream = nullptr;

  asio::awaitable<size_t> read(asio::mutable_buffer into) {
    if (stream) co_return co_await stream->readSome(into);
    co_return co_await socket->async_read_some(into, asio::use_awaitable);
  }
  asio::awaitable<void> write(const std::string& bytes) {
    if (stream) co_await stream->writeAll(asio::buffer(bytes));
    else co_await asio::async_write(*socket, asio::buffer(bytes), asio::use_awaitable);
  }
};

// For "4\r\nabcd\r\n0\r\n\r\n" it reads size 4, copies the bytes at 3 to 6, continues at 9, finds
// size 0 and returns "abcd".
std::string dechunk(std::string_view body) {
  std::string out;
  size_t at = 0;
  while (true) {
    const size_t eol = body.find("\r\n", at);
    if (eol == std::string_view::npos) throw HttpError("a chunked body ends early");
    std::string_view sizeText = body.substr(at, eol - at);
    // Whatever follows a semicolon is a chunk extension, which has no bearing on the size.
    if (const size_t semi = sizeText.find(';'); semi != std::string_view::npos) sizeText = sizeText.substr(0, semi);
    sizeText = trimBytes(sizeText, kBlanks, " \t\r");
    size_t size = 0;
    const auto [end, ec] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size, 16);
    // The whole text must be hexadecimal: "1a" is 26, while "1g" is refused rather than read as 1.
    if (sizeText.empty() || ec != std::errc() || end != sizeText.data() + sizeText.size()) throw HttpError("a chunked body is malformed");
    at = eol + 2;
    // Trailing header fields after the last chunk are not looked at.
    if (size == 0) return out;
    // Compared by subtraction, as adding a huge size to `at` could wrap around; `at` is never past
    // the end here.
    if (body.size() - at < size) throw HttpError("a chunked body ends early");
    out.append(body.substr(at, size));
    // Steps over the line break after the data. If the body stops there, the next search finds
    // nothing and the early end is reported.
    at += size + 2;
  }
}

// Everything the server sends up to its end (or the declared length): the head and the body.
asio::awaitable<HttpResponse> exchange(GetConnection& connection, const std::string& request, size_t maxBody) {
  co_await connection.write(request);
  std::string raw;
  size_t headEnd = std::string::npos;
  std::optional<size_t> length;
  char buffer[16384];
  while (true) {
    size_t n = 0;
    bool ended = false;
    try {
      n = co_await connection.read(asio::buffer(buffer));
    } catch (const boost::system::system_error& e) {
      // Many servers close without the TLS goodbye, so a truncated stream ends the answer just as
      // a normal end of file does.
      if (e.code() != asio::error::eof && e.code() != asio::ssl::error::stream_truncated) throw;
      ended = true;
    }
    if (ended) break;
    raw.append(buffer, n);
    if (headEnd == std::string::npos) {
      // Searched in everything received so far, since the blank line may be split over two reads.
      headEnd = raw.find("\r\n\r\n");
      if (headEnd == std::string::npos && raw.size() > kMaxHead) throw HttpError("the answer's header is too large");
      if (headEnd != std::string::npos) {
        const std::string head = lowerCopy(raw.substr(0, headEnd));
        if (const size_t at = head.find("\r\ncontent-length:"); at != std::string::npos) {
          size_t value = 0;
          // 17 is the length of "\r\ncontent-length:". When the field is the last one, no line
          // break follows and substr() stops at the end of the head.
          const std::string_view text = trimBytes(std::string_view(head).substr(at + 17, head.find("\r\n", at + 2) - at - 17), kBlanks, " \t\r");
          // A value that does not parse leaves the length unset, and the answer is read until the
          // server closes.
          if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc()) length = value;
        }
      }
    }
    if (headEnd != std::string::npos) {
      // The 4 is the blank line that ends the header. This limits the bytes as sent; gunzip()
      // applies the same limit again to the unpacked ones.
      if (raw.size() - headEnd - 4 > maxBody) throw HttpError("the answer is larger than " + std::to_string(maxBody >> 20) + " MB");
      // With a declared length the answer is complete here, without waiting for the server to
      // close.
      if (length && raw.size() - headEnd - 4 >= *length) break;
    }
  }
  if (headEnd == std::string::npos) throw HttpError(raw.empty() ? "the server closed without answering" : "the answer has no complete header");
  HttpResponse response;
  const std::string_view head(raw.data(), headEnd);
  const size_t firstEnd = head.find("\r\n");
  const std::string_view statusLine = head.substr(0, firstEnd);
  // "HTTP/1.1 200" is the shortest accepted line: 12 characters with the status at 9 to 11.
  if (statusLine.substr(0, 5) != "HTTP/" || statusLine.size() < 12) throw HttpError("the answer is not HTTP");
  if (std::from_chars(statusLine.data() + 9, statusLine.data() + 12, response.status).ec != std::errc())
    throw HttpError("the answer's status is malformed");
  size_t at = firstEnd == std::string_view::npos ? head.size() : firstEnd + 2;
  while (at < head.size()) {
    const size_t end = std::min(head.find("\r\n", at), head.size());
    const std::string_view line = head.substr(at, end - at);
    // Lines without a colon are passed over; when a field repeats, the last value stays.
    if (const size_t colon = line.find(':'); colon != std::string_view::npos)
      response.headers[lowerCopy(std::string(trimBytes(line.substr(0, colon), kBlanks, " \t\r")))] = std::string(trimBytes(line.substr(colon + 1), kBlanks, " \t\r"));
    at = end + 2;
  }
  std::string_view body = std::string_view(raw).substr(headEnd + 4);
  // Bytes received past the declared length are dropped.
  if (length && body.size() > *length) body = body.substr(0, *length);
  // Chunking is undone before gzip because it was applied last, around the already compressed
  // bytes.
  if (lowerCopy(response.headers["transfer-encoding"]).find("chunked") != std::string::npos) response.body = dechunk(body);
  else response.body = std::string(body);
  const std::string encoding = lowerCopy(response.headers["content-encoding"]);
  if (encoding == "gzip" || encoding == "x-gzip") response.body = gunzip(response.body, maxBody);
  else if (!encoding.empty() && encoding != "identity") throw HttpError("the answer's encoding \"" + encoding + "\" is not understood");
  co_return response;
}

asio::awaitable<HttpResponse> fetch(asio::any_io_executor executor, const HttpUrl& url, const ProxyDef* proxy,
                                    const HttpOptions& options, std::chrono::steady_clock::time_point until) {
  // Shared with the deadline's handler, which may still be queued when this coroutine has
  // finished.
  auto socket = std::make_shared<tcp::socket>(executor);
  // The deadline closes the socket, which ends whatever step is waiting.
  auto expired = std::make_shared<bool>(false);
  asio::steady_timer deadline(executor, until);
  deadline.async_wait([socket, expired](const boost::system::error_code& ec) {
    // An error here means the timer was cancelled because the exchange ended first.
    if (ec) return;
    *expired = true;
    boost::system::error_code ignored;
    socket->close(ignored);
  });
  // "Connection: close" lets exchange() take the end of the connection as the end of a body
  // without a length. Only gzip is offered because no other compression is unpacked.
  std::string request = "GET " + url.target + " HTTP/1.1\r\nHost: " + url.authority +
                        "\r\nAccept: */*\r\nAccept-Encoding: gzip\r\nConnection: close\r\n";
  for (const auto& [name, value] : options.headers) request += name + ": " + value + "\r\n";
  request += "\r\n";
  std::unique_ptr<Stream> tunnel;
  std::unique_ptr<TlsStream> straightTls;
  std::unique_ptr<LayeredTlsStream> layeredTls;  // over `tunnel`, so after it
  Stream* over = nullptr;
  HttpResponse response;
  // Kept as text so that every outcome passes the deadline check below before anything is thrown.
  std::string failure;
  GetConnection connection;
  try {
    // connectHost replaces the dialled host only without a proxy; TLS and the Host header still
    // use the names from the URL.
    tunnel = co_await dial(*socket, proxy, proxy || options.connectHost.empty() ? url.host : options.connectHost, url.port);
    // Inside the upstream's own stream when it transforms the bytes, else over the socket.
    if (url.tls && tunnel) {
      layeredTls = std::make_unique<LayeredTlsStream>(*tunnel, TlsOptions{url.host, options.skipCertVerify, {}});
      co_await layeredTls->handshake();
    } else if (url.tls) {
      straightTls = std::make_unique<TlsStream>(*socket, TlsOptions{url.host, options.skipCertVerify, {}});
      co_await straightTls->handshake();
    }
    // Picks the outermost layer. It stays null for plain HTTP without a tunnel, and the exchange
    // then uses the bare socket.
    over = layeredTls ? static_cast<Stream*>(layeredTls.get()) : straightTls ? static_cast<Stream*>(straightTls.get()) : tunnel.get();
    connection = GetConnection{socket.get(), over};
    response = co_await exchange(connection, request, options.maxBody);
  } catch (const HttpError& e) {
    failure = e.what();
  } catch (const DialError& e) {
    failure = e.what();
  } catch (const boost::system::system_error& e) {
    failure = e.code().message();
  }
  deadline.cancel();
  // Comes before `failure`, because closing the socket at the deadline also produces an error,
  // which would hide the real cause.
  if (*expired) throw HttpError("timed out");
  if (!failure.empty()) throw HttpError(failure);
  co_return response;
}

}  // namespace

namespace {
std::mutex gAgentMutex;
std::string gAgent;
}  // namespace

void setDownloadAgent(std::string agent) {
  std::lock_guard lock(gAgentMutex);
  gAgent = std::move(agent);
}

// Returns a copy made under the lock, so a later setDownloadAgent() cannot change it in the
// caller's hands.
std::string downloadAgent() {
  std::lock_guard lock(gAgentMutex);
  return gAgent.empty() ? std::string("HarbexCore") : gAgent;
}

HttpUrl parseHttpUrl(const std::string& text) {
  HttpUrl url;
  std::string_view rest = text;
  // The scheme is matched in lower case only.
  if (rest.substr(0, 7) == "http://") rest.remove_prefix(7);
  else if (rest.substr(0, 8) == "https://") {
    rest.remove_prefix(8);
    url.tls = true;
  } else {
    throw HttpError("\"" + text.substr(0, 64) + "\" is not an http or https URL");
  }
  // A query or fragment may follow the host directly, so the authority ends at whichever of the
  // three comes first.
  const size_t slash = rest.find_first_of("/?#");
  url.authority = std::string(rest.substr(0, slash));
  url.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  // The fragment is never sent. "host?x=1#y" gives the target "/?x=1", and "host#y" gives "/".
  if (const size_t hash = url.target.find('#'); hash != std::string::npos) url.target.erase(hash);
  if (url.target.empty() || url.target.front() != '/') url.target.insert(0, "/");
  std::string_view hostPort = url.authority;
  // User information before the last "@" is no part of the host to dial.
  if (const size_t at = hostPort.rfind('@'); at != std::string_view::npos) hostPort.remove_prefix(at + 1);
  url.port = url.tls ? 443 : 80;
  std::string_view portText;
  if (!hostPort.empty() && hostPort.front() == '[') {
    const size_t close = hostPort.find(']');
    if (close == std::string_view::npos) throw HttpError("the URL's IPv6 host is not closed");
    // The brackets are dropped here, while the authority keeps them for the Host header.
    url.host = std::string(hostPort.substr(1, close - 1));
    if (close + 1 < hostPort.size() && hostPort[close + 1] == ':') portText = hostPort.substr(close + 2);
  } else {
    const size_t colon = hostPort.rfind(':');
    url.host = std::string(hostPort.substr(0, colon));
    if (colon != std::string_view::npos) portText = hostPort.substr(colon + 1);
  }
  if (url.host.empty()) throw HttpError("the URL has no host");
  // An empty port, as in "host:", keeps the scheme's default of 443 or 80.
  if (!portText.empty()) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
    if (ec != std::errc() || end != portText.data() + portText.size() || value == 0 || value > 65535)
      throw HttpError("the URL's port is not 1 to 65535");
    url.port = uint16_t(value);
  }
  return url;
}

// The arguments are taken by value since they must outlive the caller's statement while the
// coroutine is suspended.
asio::awaitable<HttpResponse> httpGet(asio::any_io_executor executor, std::string url, std::optional<ProxyDef> proxy,
                                      HttpOptions options) {
  // Fixed once, so redirects do not extend the time allowed.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
  for (int hop = 0;; ++hop) {
    const HttpUrl parsed = parseHttpUrl(url);
    HttpResponse response = co_await fetch(executor, parsed, proxy ? &*proxy : nullptr, options, until);
    const bool redirect = response.status == 301 || response.status == 302 || response.status == 303 ||
                          response.status == 307 || response.status == 308;
    // A redirect without a location, or one the caller does not want followed, is returned as the
    // answer.
    if (!redirect || !options.followRedirects || !response.headers.count("location")) co_return response;
    // Hops count from 0, so five redirects are followed and the sixth throws.
    if (hop == kMaxRedirects) throw HttpError("more than " + std::to_string(kMaxRedirects) + " redirects");
    options.connectHost.clear();  // it stood for the first URL's host only
    const std::string location = response.headers["location"];
    if (location.rfind("http://", 0) == 0 || location.rfind("https://", 0) == 0) url = location;
    else if (!location.empty() && location.front() == '/') url = (parsed.tls ? "https://" : "http://") + parsed.authority + location;
    else throw HttpError("a redirect to \"" + location.substr(0, 64) + "\" is not understood");
  }
}

std::string gunzip(std::string_view bytes, size_t limit) {
  z_stream z{};
  // 15 allows the largest window, and adding 32 makes zlib recognise a gzip or zlib header by
  // itself.
  if (inflateInit2(&z, 15 + 32) != Z_OK) throw HttpError("cannot start decompressing");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = uInt(bytes.size());
  std::string out;
  char buffer[65536];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    // Empty input ends here too, as inflate() can make no progress on it.
    if (rc != Z_OK && rc != Z_STREAM_END) {
      inflateEnd(&z);
      throw HttpError("the gzip body is damaged");
    }
    out.append(buffer, sizeof buffer - z.avail_out);
    // Tested after each buffer, so a small body that unpacks enormously is stopped at most 64 KB
    // past the limit.
    if (out.size() > limit) {
      inflateEnd(&z);
      throw HttpError("the answer inflates past " + std::to_string(limit >> 20) + " MB");
    }
    // All input is used, yet the stream has not ended. A full output buffer is excluded because
    // more output may still be waiting inside zlib.
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
      inflateEnd(&z);
      throw HttpError("the gzip body ends early");
    }
  }
  inflateEnd(&z);
  return out;
}

}  // namespace ovplat::core
