/*
 * Prepares outbound sockets and connects them. The settings are process-wide: an atomic mark and a
 * mutex-guarded options struct, read afresh for each socket, so a change reaches only sockets
 * opened later. connectMarked filters the endpoints and picks one of two dialling strategies; both
 * open a socket, pass it to markSocket and only then connect.
 */
#include "platform/core/lib/relay/socket_mark.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>

namespace ovplat::core {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {
std::atomic<uint32_t> gMark{0};
std::mutex gMutex;
OutboundSocketOptions gOptions;
}  // namespace

void setOutboundMark(uint32_t mark) { gMark.store(mark); }
uint32_t outboundMark() { return gMark.load(); }

void setOutboundOptions(OutboundSocketOptions options) {
  std::lock_guard lock(gMutex);
  gOptions = std::move(options);
}

OutboundSocketOptions outboundOptions() {
  std::lock_guard lock(gMutex);
  return gOptions;
}

std::string socketOptionError(int level, int name, const void* value, unsigned length) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return std::strerror(errno);
  const int result = ::setsockopt(fd, level, name, value, socklen_t(length));
  // Saved at once, since close() may overwrite errno.
  const int error = errno;
  ::close(fd);
  return result == 0 ? std::string() : std::strerror(error);
}

std::string bindToDeviceError(const std::string& name) {
  if (name.empty()) return {};
  // IFNAMSIZ counts the terminating null, so a name of exactly that length is already too long.
  if (name.size() >= IFNAMSIZ) return "no interface has a name that long";
  return socketOptionError(SOL_SOCKET, SO_BINDTODEVICE, name.c_str(), unsigned(name.size()));
}

void markSocket(int fd) {
  if (fd < 0) return;
  const OutboundSocketOptions o = outboundOptions();
  // A nonzero gMark wins: with gMark 0 and o.mark 5 the socket gets 5, with gMark 7 it gets 7.
  const uint32_t mark = gMark.load() != 0 ? gMark.load() : o.mark;
  // Fails only without CAP_NET_ADMIN, when TUN mode cannot run either.
  if (mark != 0) (void)::setsockopt(fd, SOL_SOCKET, SO_MARK, &mark, sizeof mark);
  // Checked when the configuration was applied.
  if (!o.interfaceName.empty())
    (void)::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, o.interfaceName.c_str(), socklen_t(o.interfaceName.size()));
  int type = 0;
  socklen_t length = sizeof type;
  // Datagram sockets stop here with mark and interface set; what follows is for TCP only.
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) return;
  if (o.keepAliveOff) {
    const int off = 0;
    (void)::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &off, sizeof off);
  } else if (o.keepAliveIdle > 0 || o.keepAliveInterval > 0) {
    // Probing has to be switched on for the two timings to matter; a timing left at 0 keeps the
    // system's value.
    const int on = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    if (o.keepAliveIdle > 0) (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &o.keepAliveIdle, sizeof o.keepAliveIdle);
    if (o.keepAliveInterval > 0) (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &o.keepAliveInterval, sizeof o.keepAliveInterval);
  }
}

namespace {

asio::awaitable<void> connectInTurn(tcp::socket& socket, const std::vector<tcp::endpoint>& endpoints) {
  // Thrown as it stands when the list is empty, since the loop then never assigns ec.
  boost::system::error_code ec = asio::error::host_not_found;
  for (const auto& endpoint : endpoints) {
    boost::system::error_code ignored;
    // A failed attempt leaves the socket open, and open() refuses a socket that is already open.
    socket.close(ignored);
    socket.open(endpoint.protocol(), ec);
    if (ec) continue;
    // Must come before the connect, which picks the route and sends the first packet.
    markSocket(socket.native_handle());
    co_await socket.async_connect(endpoint, asio::redirect_error(asio::use_awaitable, ec));
    if (!ec) co_return;
  }
  throw boost::system::system_error(ec);
}

// Every endpoint at once: the first on `socket` itself (so that closing it ends the race), the
// others on sockets of their own; the first to connect ends up in `socket`.
asio::awaitable<void> connectAtOnce(tcp::socket& socket, const std::vector<tcp::endpoint>& endpoints) {
  // Shared by the coroutine and the connect handlers, because the losers' handlers run after the
  // coroutine has moved on. The timer never expires by itself: cancelling it is the signal that
  // the race is decided.
  struct Race {
    explicit Race(const asio::any_io_executor& e) : done(e, asio::steady_timer::time_point::max()) {}
    size_t left = 0;
    std::optional<size_t> winner;  // index into `sockets`; 0 is `socket`
    bool abandoned = false;        // `socket` was closed by the caller
    boost::system::error_code last = asio::error::host_not_found;
    std::vector<std::shared_ptr<tcp::socket>> sockets;
    asio::steady_timer done;
  };
  auto race = std::make_shared<Race>(socket.get_executor());
  boost::system::error_code ec;
  socket.close(ec);
  for (size_t i = 0; i < endpoints.size(); ++i) {
    // Index 0 wraps the caller's socket with a deleter that does nothing, so the race never
    // destroys it.
    std::shared_ptr<tcp::socket> s = i == 0 ? std::shared_ptr<tcp::socket>(&socket, [](tcp::socket*) {})
                                            : std::make_shared<tcp::socket>(socket.get_executor());
    // Added before open() can fail, so indexes match the endpoints: if endpoint 1 fails to open,
    // winner 2 still means sockets[2].
    race->sockets.push_back(s);
    s->open(endpoints[i].protocol(), ec);
    if (ec) {
      race->last = ec;
      continue;
    }
    markSocket(s->native_handle());
    ++race->left;
    s->async_connect(endpoints[i], [race, i](const boost::system::error_code& result) {
      if (!result && !race->winner && !race->abandoned) {
        race->winner = i;
        race->done.cancel();
      } else if (result) {
        // With no winner yet, an abort of attempt 0 means the caller closed `socket`. Once there
        // is a winner, the abort comes from the cleanup below and is ignored.
        if (i == 0 && result == asio::error::operation_aborted && !race->winner) race->abandoned = true;
        if (result != asio::error::operation_aborted) race->last = result;
      }
      if (--race->left == 0 || race->abandoned) race->done.cancel();
    });
  }
  // If no socket could be opened, no handler exists to cancel the timer and the wait would never
  // end.
  if (race->left > 0) co_await race->done.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  // The losers (and the first socket when another won) are closed; their handlers still run.
  for (size_t i = 1; i < race->sockets.size(); ++i)
    if (!race->winner || *race->winner != i) race->sockets[i]->close(ec);
  if (race->abandoned) throw boost::system::system_error(asio::error::operation_aborted);
  if (!race->winner) throw boost::system::system_error(race->last);
  if (*race->winner != 0) {
    // Ends the first attempt if it is still pending, before the winner takes its place.
    socket.close(ec);
    socket = std::move(*race->sockets[*race->winner]);
  }
  race->sockets.front().reset();  // `socket` is the caller's
}

}  // namespace

asio::awaitable<void> connectMarked(tcp::socket& socket, const std::vector<tcp::endpoint>& endpoints) {
  const OutboundSocketOptions o = outboundOptions();
  std::vector<tcp::endpoint> usable;
  for (const auto& e : endpoints)
    if (o.ipv6 || !e.address().is_v6() || e.address().to_v6().is_v4_mapped()) usable.push_back(e);
  // An empty input list is let through, and connectInTurn reports it as host_not_found.
  if (usable.empty() && !endpoints.empty()) throw boost::system::system_error(asio::error::address_family_not_supported);
  if (o.concurrent && usable.size() > 1) co_await connectAtOnce(socket, usable);
  else co_await connectInTurn(socket, usable);
}

}  // namespace ovplat::core
