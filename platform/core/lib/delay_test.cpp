/*
 * Times one HEAD request from the start of dialling until the first five bytes of the answer have
 * arrived. measureDelay() and measureDelayThrough() only work out the list of hops;
 * measureDelayChain() splits the URL, dials, sends and measures. One timer bounds the whole
 * exchange by closing the socket, so a timeout surfaces as an error in whichever step is waiting.
 */
#include "platform/core/lib/delay_test.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <chrono>
#include <memory>

#include "platform/core/lib/outbound.h"
#include "platform/core/lib/outbound/chain.h"

namespace ovplat::core {

namespace asio = boost::asio;

asio::awaitable<std::optional<int64_t>> measureDelay(asio::any_io_executor executor, std::optional<ProxyDef> proxy,
                                                     std::string url, int64_t timeoutMs) {
  std::vector<ProxyDef> hops;
  if (proxy) hops.push_back(std::move(*proxy));
  co_return co_await measureDelayChain(executor, std::move(hops), std::move(url), timeoutMs, nullptr);
}

asio::awaitable<std::optional<int64_t>> measureDelayChain(asio::any_io_executor executor, std::vector<ProxyDef> hops,
                                                          std::string url, int64_t timeoutMs, std::string* error) {
  if (error) error->clear();
  constexpr std::string_view scheme = "http://";
  if (url.compare(0, scheme.size(), scheme) != 0) co_return std::nullopt;  // TLS test URLs: not yet
  const std::string rest = url.substr(scheme.size());
  const size_t slash = rest.find('/');
  const std::string authority = rest.substr(0, slash);
  const std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
  std::string host = authority;
  uint16_t port = 80;
  if (const size_t colon = authority.rfind(':'); colon != std::string::npos && authority.find(']') == std::string::npos) {
    host = authority.substr(0, colon);
    try {
      const int value = std::stoi(authority.substr(colon + 1));
      // stoi accepts negative and large numbers, so the range is checked before the value is
      // narrowed to 16 bits.
      if (value <= 0 || value > 65535) co_return std::nullopt;
      port = uint16_t(value);
    } catch (const std::exception&) {
      co_return std::nullopt;
    }
  }
  // Shared with the timer's handler, which can still run after this coroutine has ended.
  auto socket = std::make_shared<asio::ip::tcp::socket>(executor);
  // The deadline closes the socket, which ends whatever step is waiting.
  asio::steady_timer deadline(executor, std::chrono::milliseconds(timeoutMs));
  deadline.async_wait([socket](const boost::system::error_code& ec) {
    if (!ec) {
      boost::system::error_code ignored;
      socket->close(ignored);
    }
  });
  const auto start = std::chrono::steady_clock::now();
  try {
    // A null result means there is no wrapping stream, and the request goes over the socket
    // itself.
    const std::unique_ptr<Stream> tunnel = co_await dialChain(*socket, hops, host, port);
    const std::string request = "HEAD " + path + " HTTP/1.1\r\nHost: " + authority + "\r\nConnection: close\r\n\r\n";
    // Five bytes are enough to recognise "HTTP/"; both branches below wait until all five are
    // there.
    char first[5];
    size_t got = 0;
    if (tunnel) {
      co_await tunnel->writeAll(asio::buffer(request));
      while (got < sizeof first) got += co_await tunnel->readSome(asio::buffer(first + got, sizeof first - got));
    } else {
      co_await asio::async_write(*socket, asio::buffer(request), asio::use_awaitable);
      co_await asio::async_read(*socket, asio::buffer(first), asio::use_awaitable);
    }
    if (std::string_view(first, 5) != "HTTP/") {
      if (error) *error = "the answer is not HTTP";
      co_return std::nullopt;
    }
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    co_return std::nullopt;
  }
  // The cancelled wait completes with an error, so the handler leaves the socket alone.
  deadline.cancel();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // An answer can arrive just as the deadline passes, before its handler has run; it still counts
  // as too late.
  if (elapsed > std::chrono::milliseconds(timeoutMs)) co_return std::nullopt;
  // Whole milliseconds, rounded up: a test that answered is never reported as 0, which the
  // client reads as "no result" (a loopback answer takes well under a millisecond).
  co_return std::max<int64_t>(1, std::chrono::ceil<std::chrono::milliseconds>(elapsed).count());
}

asio::awaitable<std::optional<int64_t>> measureDelayThrough(asio::any_io_executor executor, const Router& router,
                                                            std::string name, std::string url, int64_t timeoutMs, std::string* error) {
  // The route is looked up when the test starts, so a later change of the group's choice does not
  // affect a running test.
  const Route route = router.routeTo(name);
  if (route.reject) {
    if (error) *error = name + " leads to a refusal";
    co_return std::nullopt;
  }
  std::vector<ProxyDef> hops = hopsOf(route);
  co_return co_await measureDelayChain(executor, std::move(hops), std::move(url), timeoutMs, error);
}

}  // namespace ovplat::core
