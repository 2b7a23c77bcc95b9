#include "platform/core/lib/outbound/v2/v2_dial.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstring>
#include <deque>
#include <map>

#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/chain.h"
#include "platform/core/lib/outbound/udp_outbound.h"
#include "platform/core/lib/outbound/transport/layers.h"

namespace ovplat::core {

namespace asio = boost::asio;
using asio::ip::tcp;

std::string v2UdpRefusal(const ProxyDef& p) {
  if (!p.packetEncoding.empty())
    return "packet-encoding \"" + p.packetEncoding + "\" of proxy " + p.name + " is not spoken; only the plain one (one destination per connection)";
  return {};
}

namespace {

constexpr size_t kMaxQueued = 1024;

class V2Udp : public UdpOutbound, public std::enable_shared_from_this<V2Udp> {
public:
  V2Udp(asio::any_io_executor executor, const V2Protocol& protocol, std::vector<ProxyDef> hops)
      : _executor(executor), _protocol(protocol), _hops(std::move(hops)), _packets(protocol.packets), _arrived(executor) {}

  asio::awaitable<void> send(const std::string& host, uint16_t port, asio::const_buffer payload) override {
    if (_closed) throw boost::system::system_error(asio::error::operation_aborted);
    const std::string key = host + "|" + std::to_string(port);
    std::shared_ptr<Session> session;
    if (const auto it = _sessions.find(key); it != _sessions.end()) session = it->second;
    if (!session) {
      session = std::make_shared<Session>(_executor);
      session->host = host;
      session->port = port;
      // Listed while it opens: a datagram sent meanwhile waits for this connection rather than
      // opening another, which nothing would list and close.
      _sessions[key] = session;
      bool opened = true;
      try {
        co_await openSession(*session);
      } catch (const std::exception&) {
        opened = false;
      }
      session->state = opened && !_closed ? Session::State::open : Session::State::failed;
      session->ready.cancel();
      if (session->state == Session::State::failed) {
        boost::system::error_code ignored;
        session->socket.close(ignored);
        if (const auto it = _sessions.find(key); it != _sessions.end() && it->second == session) _sessions.erase(it);
        throw boost::system::system_error(make_error_code(boost::system::errc::connection_refused));
      }
      asio::co_spawn(_executor, read(shared_from_this(), session, key), asio::detached);
    }
    while (session->state == Session::State::opening) {
      session->ready.expires_at(asio::steady_timer::time_point::max());
      boost::system::error_code woken;
      co_await session->ready.async_wait(asio::redirect_error(asio::use_awaitable, woken));
    }
    if (session->state == Session::State::failed) throw boost::system::system_error(make_error_code(boost::system::errc::connection_refused));
    const std::string datagram(static_cast<const char*>(payload.data()), payload.size());
    try {
      co_await _packets.write(session->stack.top(), datagram);
    } catch (const std::invalid_argument&) {
      // Larger than the proxy carries whole: not sent, the flow goes on.
    }
  }

  asio::awaitable<size_t> receive(asio::mutable_buffer into, std::string& host, uint16_t& port) override {
    while (_queue.empty()) {
      if (_closed) throw boost::system::system_error(asio::error::operation_aborted);
      _arrived.expires_at(asio::steady_timer::time_point::max());
      try {
        co_await _arrived.async_wait(asio::use_awaitable);
      } catch (const boost::system::system_error&) {
      }
    }
    Answer answer = std::move(_queue.front());
    _queue.pop_front();
    host = answer.host;
    port = answer.port;
    const size_t n = std::min(into.size(), answer.payload.size());
    std::memcpy(into.data(), answer.payload.data(), n);
    co_return n;
  }

  void close() override {
    _closed = true;
    for (auto& [key, session] : _sessions) {
      boost::system::error_code ignored;
      session->socket.close(ignored);
    }
    _sessions.clear();
    _arrived.cancel();
  }

private:
  struct Session {
    explicit Session(asio::any_io_executor executor) : ready(executor), socket(executor) {}
    enum class State { opening, open, failed };
    State state = State::opening;
    asio::steady_timer ready;  // woken once it is open or has failed
    tcp::socket socket;
    StreamStack stack;  // over `socket`, so after it
    std::string host;
    uint16_t port = 0;
  };
  struct Answer {
    std::string host;
    uint16_t port;
    std::string payload;
  };

  asio::awaitable<void> openSession(Session& s) {
    // The hops before the last reach its server (none: it is dialled directly); the socket is
    // handed on only when nothing lies over it.
    const ProxyDef& last = _hops.back();
    const std::vector<ProxyDef> before(_hops.begin(), _hops.end() - 1);
    auto way = co_await dialChain(s.socket, before, last.server, last.port);
    const bool bare = !way;
    if (way) s.stack.push(std::move(way));
    else s.stack.push(std::make_unique<SocketStream>(s.socket));
    co_await openV2(s.stack, bare ? &s.socket : nullptr, _protocol, last, 0x02, s.host, s.port);
  }

  static asio::awaitable<void> read(std::shared_ptr<V2Udp> self, std::shared_ptr<Session> session, std::string key) {
    try {
      while (!self->_closed) {
        std::string datagram = co_await self->_packets.read(session->stack.top());
        // Answers the client does not take are not held without bound.
        if (self->_queue.size() >= kMaxQueued) continue;
        self->_queue.push_back({session->host, session->port, std::move(datagram)});
        self->_arrived.cancel();
      }
    } catch (const std::exception&) {
    }
    // Ended: the next datagram to this destination opens it again.
    if (const auto it = self->_sessions.find(key); it != self->_sessions.end() && it->second == session) self->_sessions.erase(it);
  }

  asio::any_io_executor _executor;
  const V2Protocol& _protocol;
  std::vector<ProxyDef> _hops;
  V2Packets _packets;
  std::map<std::string, std::shared_ptr<Session>> _sessions;
  std::deque<Answer> _queue;
  asio::steady_timer _arrived;
  bool _closed = false;
};

}  // namespace

std::shared_ptr<UdpOutbound> makeV2Udp(asio::any_io_executor executor, const V2Protocol& protocol, std::vector<ProxyDef> hops) {
  return std::make_shared<V2Udp>(executor, protocol, std::move(hops));
}

}  // namespace ovplat::core
