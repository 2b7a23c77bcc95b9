#pragma once

// Which program opened a connection to the core: its socket found in the kernel's socket
// tables by the two ends' addresses, then the process holding that socket.

#include <boost/asio/ip/tcp.hpp>

#include <optional>

#include "platform/core/lib/route/rules.h"

namespace ovplat::core {

// `client` is the connecting program's end, `local` the core's end of the same connection.
// None when the socket is not in the tables; the name and path are empty when the process
// holding it cannot be seen by this user (the uid is known then).
std::optional<ProcessInfo> findProcess(const boost::asio::ip::tcp::endpoint& client,
                                       const boost::asio::ip::tcp::endpoint& local);

}  // namespace ovplat::core
