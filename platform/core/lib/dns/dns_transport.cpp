/*
 * Carries one DNS query to an encrypted name server and hands back the raw answer message,
 * unparsed. Both coroutines take the server and their strings by value, so that nothing they use
 * across a co_await can dangle. A failure inside a try block is kept as text and thrown after it
 * as DnsTransportError. The TLS exchange runs its own timer beside the steps and looks at that
 * first, while the HTTPS one leaves the time limit to httpGet.
 */
#include "platform/core/lib/dns/dns_transport.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <memory>

#include "platform/core/lib/http_get.h"
#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/relay/socket_mark.h"
#include "platform/core/lib/outbound/transport/tls_stream.h"

namespace ovplat::core {

namespace asio = boost::asio;
using asio::ip::tcp;

asio::awaitable<std::string> exchangeOverHttps(asio::any_io_executor executor, NameServer server, std::string query,
                                               int64_t timeoutMs, std::string connectHost) {
  const bool v6 = server.host.find(':') != std::string::npos;
  std::string url = "https://" + (v6 ? "[" + server.host + "]" : server.host) + ":" + std::to_string(server.port) + server.path;
  // The path may bring a query part of its own: "/dns-query" gets "?dns=", "/q?id=1" gets "&dns=".
  url += (server.path.find('?') == std::string::npos ? "?dns=" : "&dns=") + base64UrlEncode(query);
  HttpOptions options;
  options.timeoutMs = timeoutMs;
  options.maxBody = 65535;
  options.skipCertVerify = server.skipCertVerify;
  options.connectHost = std::move(connectHost);
  options.headers["Accept"] = "application/dns-message";
  HttpResponse response;
  std::string failure;
  try {
    response = co_await httpGet(executor, std::move(url), std::nullopt, std::move(options));
  } catch (const HttpError& e) {
    failure = e.what();
  }
  // The text "timed out" is matched so that both transports word a timeout alike; if httpGet
  // worded it otherwise, that text would be passed on as it is.
  if (!failure.empty()) throw DnsTransportError(failure == "timed out" ? "no answer within " + std::to_string(timeoutMs) + " ms" : failure);
  if (response.status != 200) throw DnsTransportError("the server answered status " + std::to_string(response.status));
  co_return response.body;
}

asio::awaitable<std::string> exchangeOverTls(asio::any_io_executor executor, NameServer server, std::string query,
                                             int64_t timeoutMs, std::string connectHost) {
  auto socket = std::make_shared<tcp::socket>(executor);
  // The deadline closes the socket, which ends whatever step is waiting.
  auto expired = std::make_shared<bool>(false);
  asio::steady_timer deadline(executor, std::chrono::milliseconds(timeoutMs));
  // The handler holds its own references, since a cancelled wait still calls it, perhaps after the
  // coroutine has ended.
  deadline.async_wait([socket, expired](const boost::system::error_code& ec) {
    if (ec) return;
    *expired = true;
    boost::system::error_code ignored;
    socket->close(ignored);
  });
  // The length goes high byte first: a query of 300 bytes is preceded by 1 and 44.
  std::string framed = {char(query.size() >> 8), char(query.size() & 0xff)};
  framed += query;
  std::string answer, failure;
  // Declared out here: GCC 12 mishandles locals of a try block that spans co_await.
  std::unique_ptr<TlsStream> tls;
  char buffer[4096];
  size_t want = 0, n = 0;
  std::string received;
  tcp::resolver resolver(executor);
  tcp::resolver::results_type endpoints;
  std::vector<tcp::endpoint> candidates;
  const std::string dialled = connectHost.empty() ? server.host : connectHost;
  try {
    endpoints = co_await resolver.async_resolve(dialled, std::to_string(server.port), asio::use_awaitable);
    for (const auto& entry : endpoints) candidates.push_back(entry.endpoint());
    co_await connectMarked(*socket, candidates);
    tls = std::make_unique<TlsStream>(*socket, TlsOptions{server.host, server.skipCertVerify, {"dot"}});
    co_await tls->handshake();
    co_await tls->writeAll(asio::buffer(framed));
    // One read may bring only part of the length or of the message, and want stays 0 until both
    // length bytes are in. Once 1 and 44 have arrived, want is 300 and reading goes on until 302
    // bytes are there.
    while (received.size() < 2 || received.size() < 2 + want) {
      n = co_await tls->readSome(asio::buffer(buffer));
      received.append(buffer, n);
      if (received.size() >= 2) want = size_t(uint8_t(received[0])) << 8 | uint8_t(received[1]);
    }
    answer = received.substr(2, want);
  } catch (const DialError& e) {
    failure = e.what();
  } catch (const boost::system::system_error& e) {
    failure = e.code() == asio::error::eof ? std::string("the server closed without answering") : e.code().message();
  }
  deadline.cancel();
  // Tested before failure: closing the socket makes the waiting step fail as well, and that error
  // would hide the timeout.
  if (*expired) throw DnsTransportError("no answer within " + std::to_string(timeoutMs) + " ms");
  if (!failure.empty()) throw DnsTransportError(failure);
  co_return answer;
}

}  // namespace ovplat::core
