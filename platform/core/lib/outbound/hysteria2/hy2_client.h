#pragma once

// A Hysteria 2 client: one QUIC connection per upstream (per event loop), authenticated once
// with an HTTP/3 POST /auth, then carrying TCP connections on bidirectional streams and UDP
// sessions in datagrams. Used from the loop it was made on.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/lib/outbound/hysteria2/hy2_wire.h"
#include "platform/core/lib/outbound/proxy_def.h"
#include "platform/core/lib/outbound/quic/quic_connection.h"

struct nghttp3_conn;

namespace ovplat::core {

struct Hysteria2Settings {
  std::string obfs, obfsPassword;  // "salamander" or none
  uint64_t up = 0, down = 0;       // bytes per second; 0: not given
  std::vector<uint16_t> ports;     // hops among them when more than one
  std::chrono::seconds hopInterval{30};
};

namespace hysteria2 {

// "30 Mbps", "100" (Mbps), "1 Gbps", "500 kbps": bytes per second. Throws std::invalid_argument.
uint64_t parseRate(const std::string& text);
// "443,8443-8450": the ports in order. Throws std::invalid_argument.
std::vector<uint16_t> parsePorts(const std::string& text);

class Client : public std::enable_shared_from_this<Client> {
public:
  Client(boost::asio::any_io_executor executor, ProxyDef proxy);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The connection up and authenticated; once, later callers wait. Throws DialError.
  boost::asio::awaitable<void> ready();
  bool dead() const;
  // Whether the server relays UDP (after ready()).
  bool udpAllowed() const { return _udp; }

  // A TCP connection to host:port, its reply read. Throws DialError (the server's refusal).
  boost::asio::awaitable<std::unique_ptr<Stream>> openTcp(const std::string& host, uint16_t port);

  // A UDP session: `deliver` is called with every whole packet the server sends for it.
  uint32_t addSession(std::function<void(UdpMessage)> deliver);
  void removeSession(uint32_t id);
  // Sends one packet, fragmented as the datagram limit requires; false when it cannot go.
  bool sendUdp(uint32_t session, const std::string& address, std::string_view payload);

private:
  boost::asio::awaitable<void> start();
  boost::asio::awaitable<void> authenticate();
  boost::asio::awaitable<void> flushH3();
  boost::asio::awaitable<void> readControl(std::unique_ptr<quic::QuicStream> stream);
  void fail(const std::string& why, int cause);
  void received(std::string_view datagram);

  enum class State { fresh, starting, up, dead };
  boost::asio::any_io_executor _executor;
  ProxyDef _proxy;
  std::shared_ptr<quic::Connection> _quic;
  State _state = State::fresh;
  std::string _failure;
  int _cause = 0;
  boost::asio::steady_timer _readyWait;
  // HTTP/3, for the authentication: our control and QPACK streams (held open for the
  // connection's life), the request.
  nghttp3_conn* _h3 = nullptr;
  std::map<int64_t, quic::QuicStream*> _h3Streams;
  std::unique_ptr<quic::QuicStream> _control, _encoder, _decoder;
  bool _flushing = false, _flushAgain = false;
  int _status = 0;
  bool _headersDone = false;
  bool _udp = false;
  std::string _serverRx;
  // UDP sessions
  std::map<uint32_t, std::function<void(UdpMessage)>> _sessions;
  uint32_t _nextSession = 1;
  uint16_t _nextPacket = 0;
  Reassembler _reassembler;
};

// The live client of `proxy` on the loop of `executor` (a new one when none or it died).
std::shared_ptr<Client> clientFor(const boost::asio::any_io_executor& executor, const ProxyDef& proxy);

}  // namespace hysteria2
}  // namespace ovplat::core
