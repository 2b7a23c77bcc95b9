#pragma once

// Encrypted DNS exchanges: one query and its answer over HTTPS (GET with the query in the
// "dns" parameter) or over TLS (the TCP form: each message after its two-byte length). The
// server's certificate is checked against the system's trust store unless the server says to
// skip that.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <stdexcept>
#include <string>

#include "platform/core/lib/config/config.h"

namespace ovplat::core {

class DnsTransportError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The answer message to `query`, within `timeoutMs`. Throws DnsTransportError. `connectHost`,
// when given, is the address dialled in place of the server's name (which stays the name the
// certificate is checked against).
boost::asio::awaitable<std::string> exchangeOverHttps(boost::asio::any_io_executor executor, NameServer server,
                                                      std::string query, int64_t timeoutMs, std::string connectHost = "");
boost::asio::awaitable<std::string> exchangeOverTls(boost::asio::any_io_executor executor, NameServer server,
                                                    std::string query, int64_t timeoutMs, std::string connectHost = "");

}  // namespace ovplat::core
