#pragma once

// A small HTTP/1.1 client for the core's own downloads (providers, rule sets) and probes:
// GET over plain TCP or TLS, straight or through an upstream proxy, following redirects, with
// chunked and gzip bodies decoded.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/core/lib/config/config.h"

namespace ovplat::core {

// A download that failed: the text says why.
class HttpError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct HttpUrl {
  bool tls = false;
  std::string host;  // without brackets for IPv6
  uint16_t port = 0;
  std::string target;  // path and query, "/" at least
  std::string authority;  // as written, for the Host header
};
// Throws HttpError on what is not an http:// or https:// URL with a host.
HttpUrl parseHttpUrl(const std::string& url);

struct HttpResponse {
  int status = 0;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;                            // decoded
};

struct HttpOptions {
  int64_t timeoutMs = 30000;  // for the whole exchange, redirects included
  size_t maxBody = 32 * 1024 * 1024;
  std::map<std::string, std::string> headers;  // extra request headers
  bool skipCertVerify = false;
  bool followRedirects = true;  // false: a redirect is answered as it is
  std::string connectHost;  // dialled in place of the URL's host when straight (Host and TLS name stay)
};

// GET `url` through `proxy` (none: straight). Redirects (301, 302, 303, 307, 308) are followed
// up to 5 times; any status is answered, the caller decides. Throws HttpError.
boost::asio::awaitable<HttpResponse> httpGet(boost::asio::any_io_executor executor, std::string url,
                                             std::optional<ProxyDef> proxy, HttpOptions options);

// The User-Agent of the core's own downloads (providers, rule sets, geodata): the
// configuration's "global-ua", or the core's name when that is empty.
void setDownloadAgent(std::string agent);
std::string downloadAgent();

// gunzip; throws HttpError on a damaged stream or one that inflates past `limit`.
std::string gunzip(std::string_view bytes, size_t limit);

}  // namespace ovplat::core
