#include "platform/core/lib/control/delay_test.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <chrono>
#include <memory>

#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/chain.h"

namespace ovplat::core {

namespace asio = boost::asio;

namespace {

// Sends `request` and reads the answer's head: with `whole` to its blank line (a HEAD answer has
// no body, so the connection can carry another), else its first 12 bytes ("HTTP/1.1 204").
asio::awaitable<std::string> exchange(Stream* tunnel, asio::ip::tcp::socket& socket, std::string request, bool whole) {
  if (tunnel) co_await tunnel->writeAll(asio::buffer(request));
  else co_await asio::async_write(socket, asio::buffer(request), asio::use_awaitable);
  std::string got;
  char piece[512];
  // An answer shorter than 12 bytes ends with its connection: what came is what is judged.
  while (whole ? got.find("\r\n\r\n") == std::string::npos : got.size() < 12) {
    if (got.size() > 64 * 1024) break;
    const size_t want = whole ? sizeof piece : 12 - got.size();
    boost::system::error_code ec;
    size_t n = 0;
    if (tunnel) {
      try {
        n = co_await tunnel->readSome(asio::buffer(piece, want));
      } catch (const std::exception&) {
        if (got.empty() || whole) throw;
        break;
      }
    } else {
      n = co_await socket.async_read_some(asio::buffer(piece, want), asio::redirect_error(asio::use_awaitable, ec));
      if (ec && (got.empty() || whole)) throw boost::system::system_error(ec);
      if (ec) break;
    }
    got.append(piece, n);
  }
  co_return got;
}

}  // namespace

int64_t toldDelay(std::optional<int64_t> delay, bool timedOut) {
  if (delay) return *delay;
  return timedOut ? kDelayTimedOut : kDelayFailed;
}

asio::awaitable<DelayOutcome> measureDelay(asio::any_io_executor executor, std::optional<ProxyDef> proxy, std::string url,
                                           int64_t timeoutMs, bool unified) {
  std::vector<ProxyDef> hops;
  if (proxy) hops.push_back(std::move(*proxy));
  co_return co_await measureDelayChain(executor, std::move(hops), std::move(url), timeoutMs, nullptr, unified);
}

asio::awaitable<DelayOutcome> measureDelayChain(asio::any_io_executor executor, std::vector<ProxyDef> hops, std::string url,
                                                int64_t timeoutMs, const StatusSet* expected, bool unified) {
  DelayOutcome outcome;
  constexpr std::string_view scheme = "http://";
  if (url.compare(0, scheme.size(), scheme) != 0) co_return outcome;  // TLS test URLs: not yet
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
      if (value <= 0 || value > 65535) co_return outcome;
      port = uint16_t(value);
    } catch (const std::exception&) {
      co_return outcome;
    }
  }
  auto socket = std::make_shared<asio::ip::tcp::socket>(executor);
  // The deadline closes the socket, which ends whatever step is waiting; whatever fails after it
  // fired failed for want of time.
  auto fired = std::make_shared<bool>(false);
  asio::steady_timer deadline(executor, std::chrono::milliseconds(timeoutMs));
  deadline.async_wait([socket, fired](const boost::system::error_code& ec) {
    if (!ec) {
      *fired = true;
      boost::system::error_code ignored;
      socket->close(ignored);
    }
  });
  auto start = std::chrono::steady_clock::now();
  const std::string head = "HEAD " + path + " HTTP/1.1\r\nHost: " + authority + "\r\n";
  try {
    const std::unique_ptr<Stream> tunnel = co_await dialChain(*socket, hops, host, port);
    std::string answer;
    if (unified) {
      // The first answer opens the way; the second, on the same connection, is what is timed.
      // A server that does not keep the connection leaves the first timing standing.
      answer = co_await exchange(tunnel.get(), *socket, head + "\r\n", true);
      if (answer.compare(0, 5, "HTTP/") == 0) {
        const auto second = std::chrono::steady_clock::now();
        try {
          std::string again = co_await exchange(tunnel.get(), *socket, head + "Connection: close\r\n\r\n", false);
          if (again.compare(0, 5, "HTTP/") == 0) {
            answer = std::move(again);
            start = second;
          }
        } catch (const std::exception&) {
        }
      }
    } else {
      answer = co_await exchange(tunnel.get(), *socket, head + "Connection: close\r\n\r\n", false);
    }
    if (answer.compare(0, 5, "HTTP/") != 0) {
      outcome.error = "the answer is not HTTP";
      outcome.timedOut = *fired;
      co_return outcome;
    }
    if (expected) {
      const std::string status = answer.size() >= 12 ? answer.substr(9, 3) : std::string();
      const int code = status.size() == 3 && std::all_of(status.begin(), status.end(), [](char c) { return c >= '0' && c <= '9'; })
                           ? std::stoi(status)
                           : 0;
      if (!expected->accepts(code)) {
        outcome.error = "the answer's status " + status + " is not an expected one";
        co_return outcome;
      }
    }
  } catch (const std::exception& e) {
    // Past the deadline the step failed because its socket was closed: the time is the reason.
    outcome.error = *fired ? "no answer within " + std::to_string(timeoutMs) + " ms: " + e.what() : std::string(e.what());
    outcome.timedOut = *fired;
    co_return outcome;
  }
  deadline.cancel();
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (elapsed > std::chrono::milliseconds(timeoutMs)) {
    outcome.timedOut = true;
    co_return outcome;
  }
  // Whole milliseconds, rounded up: a test that answered is never reported as 0, which the
  // program reads as a failure (a loopback answer takes well under a millisecond).
  outcome.delay = std::max<int64_t>(1, std::chrono::ceil<std::chrono::milliseconds>(elapsed).count());
  co_return outcome;
}

asio::awaitable<DelayOutcome> measureDelayThrough(asio::any_io_executor executor, const Router& router, std::string name,
                                                  std::string url, int64_t timeoutMs, const StatusSet* expected) {
  const Route route = router.routeTo(name);
  if (route.reject) co_return DelayOutcome{std::nullopt, false, name + " leads to a refusal"};
  std::vector<ProxyDef> hops = hopsOf(route);
  const bool unified = router.config().general.unifiedDelay;
  co_return co_await measureDelayChain(executor, std::move(hops), std::move(url), timeoutMs, expected, unified);
}

}  // namespace ovplat::core
