#pragma once

// One TUIC v5 connection to a proxy's server, shared by its TCP streams and UDP associations:
// Authenticate sent beside the first commands once the QUIC handshake is done, a bidirectional
// stream per TCP connection (Connect and then the bytes), Packets out and in as datagrams or
// unidirectional streams, Heartbeats while anything is relayed. A dead one is replaced by the
// next dial (quic::Pool).

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "platform/core/lib/outbound/proxy_def.h"
#include "platform/core/lib/outbound/quic/quic_connection.h"
#include "platform/core/lib/outbound/transport/stream.h"
#include "platform/core/lib/outbound/tuic/tuic_codec.h"
#include "platform/core/lib/outbound/tuic/tuic_settings.h"

namespace ovplat::core::tuic {

// The answers of one association, as the session hands them over.
struct Inbox {
  explicit Inbox(boost::asio::any_io_executor executor, uint16_t assoc) : assoc(assoc), arrived(executor) {}
  uint16_t assoc;
  uint16_t nextPacket = 0;
  std::deque<Packet> queue;
  bool ended = false;  // closed here, or the connection died
  boost::asio::steady_timer arrived;  // cancelled when the queue grows or it ends
};

class Session : public std::enable_shared_from_this<Session> {
public:
  // The live session for `proxy` on the loop of `executor` (with max-open-streams, one that has
  // room for another stream), or a new one.
  static std::shared_ptr<Session> of(boost::asio::any_io_executor executor, const ProxyDef& proxy);
  Session(boost::asio::any_io_executor executor, const ProxyDef& proxy);

  bool dead() const { return _connection->dead(); }
  // The QUIC handshake done and Authenticate under way. Throws DialError.
  boost::asio::awaitable<void> ready();
  // A stream to host:port (its Connect sent). Throws DialError.
  boost::asio::awaitable<std::unique_ptr<Stream>> connect(const std::string& host, uint16_t port);

  // A new association and where its answers arrive.
  std::shared_ptr<Inbox> associate();
  boost::asio::awaitable<void> send(Inbox& inbox, const std::string& host, uint16_t port, std::string_view payload);
  // Sends its Dissociate and stops its answers.
  void dissociate(const std::shared_ptr<Inbox>& inbox);

  // Relays the session carries (streams, associations); heartbeats go while there are any.
  void relayStarted() { ++_relays; }
  void relayEnded() { --_relays; }
  size_t streams() const { return _streams; }
  const std::string& closeReason() const { return _connection->closeReason(); }
  const ProxyDef& proxy() const { return _proxy; }
  void streamEnded() { --_streams; }

private:
  boost::asio::awaitable<void> authenticate();
  boost::asio::awaitable<void> heartbeats();
  boost::asio::awaitable<void> acceptPackets();
  boost::asio::awaitable<void> readPacketStream(std::unique_ptr<quic::QuicStream> stream);
  // A command on its own unidirectional stream, ended after it.
  boost::asio::awaitable<void> sendOnStream(std::string command);
  void received(std::string_view command);
  void endInboxes();

  boost::asio::any_io_executor _executor;
  ProxyDef _proxy;
  std::shared_ptr<const TuicSettings> _settings;
  std::shared_ptr<quic::Connection> _connection;
  bool _started = false;
  size_t _relays = 0, _streams = 0;
  uint16_t _nextAssoc = 0;
  std::map<uint16_t, std::weak_ptr<Inbox>> _inboxes;
  Reassembly _fragments;
};

}  // namespace ovplat::core::tuic
