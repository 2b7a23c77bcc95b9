#pragma once

// A QUIC client connection (ngtcp2 with GnuTLS, TLS 1.3) driven from the core's event loop: one
// non-blocking UDP socket, the library's timer on a steady_timer, datagrams (RFC 9221). The
// upstream kinds over QUIC keep one connection per upstream and open their streams on it; a
// connection that closed is replaced by a new one (Pool).
//
// Everything here runs on the loop of the executor it was made with: streams and the
// connection are used from that loop only.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/query.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/lib/outbound/transport/stream.h"

namespace ovplat::core::quic {

// How the server's certificate is checked.
struct TlsCheck {
  std::string serverName;  // SNI and the name checked; an IP address is checked as one
  bool sendName = true;     // false: no SNI, the name still checked
  bool skipVerify = false;  // no chain or name check (a fingerprint is still checked)
  std::vector<std::string> alpn;
  // SHA-256 of the leaf certificate's DER, hex (colons allowed); when set it is the check.
  std::string fingerprint;
  std::string caFile;  // PEM file of the roots trusted in place of the system's
  std::string caPem;   // PEM text of the same
};

enum class Congestion { cubic, reno, bbr, bbr2 };

// Transforms every UDP datagram the connection sends and receives (an obfuscation layer under
// QUIC). `seal` rewrites a datagram in place (it may grow by up to `overhead` bytes); `open`
// undoes it in place and returns false for a datagram to drop.
class PacketCodec {
public:
  virtual ~PacketCodec() = default;
  virtual size_t overhead() const = 0;
  virtual void seal(std::string& datagram) = 0;
  virtual bool open(std::string& datagram) = 0;
};

struct Options {
  std::string name;  // the upstream's, for messages ("<kind> upstream <name>: …")
  std::string kind;
  std::string server;           // an address or a name for the system resolver
  std::vector<uint16_t> ports;  // the first is dialled; with more, the connection hops among them
  std::chrono::seconds hopInterval{30};
  TlsCheck tls;
  Congestion congestion = Congestion::cubic;
  std::chrono::milliseconds handshakeTimeout{10000};
  std::chrono::milliseconds idleTimeout{30000};
  std::chrono::milliseconds keepAlive{10000};  // PING after this long without sending; 0: none
  uint64_t streamWindow = 8 << 20;       // bytes, per stream
  uint64_t connectionWindow = 20 << 20;  // bytes, the whole connection
  uint64_t maxIncomingBidi = 0, maxIncomingUni = 100;
  bool datagrams = true;  // offer RFC 9221 datagrams
  // 0-RTT: when a session of an earlier connection to the same upstream is held, ready()
  // returns as soon as early data may be sent (replayable by an attacker: the caller's choice).
  bool earlyData = false;
  std::shared_ptr<PacketCodec> codec;  // none: datagrams as they are
};

class Connection;

// One QUIC stream, as the core's other upstream streams: bytes in order, FIN as eof. A stream
// the connection closes under it fails its waiting calls with a system_error.
class QuicStream : public Stream {
public:
  ~QuicStream() override;
  QuicStream(const QuicStream&) = delete;
  QuicStream& operator=(const QuicStream&) = delete;

  boost::asio::awaitable<size_t> readSome(boost::asio::mutable_buffer into) override;
  // Returns once the bytes are within the stream's and the connection's flow-control limits
  // (copied into the connection's send buffer).
  boost::asio::awaitable<void> writeAll(boost::asio::const_buffer bytes) override;
  boost::asio::awaitable<void> waitReadable() override;
  bool readable() const override;
  void shutdownSend() override;

  int64_t id() const { return _id; }
  // Ends both directions at once with an application error code (RESET_STREAM, STOP_SENDING).
  void reset(uint64_t code);

private:
  friend class Connection;
  QuicStream(std::shared_ptr<Connection> connection, int64_t id);
  std::shared_ptr<Connection> _connection;
  int64_t _id;
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
  Connection(boost::asio::any_io_executor executor, Options options);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Resolves, connects and completes the handshake once; later callers wait for the first.
  // Throws DialError: handshakeTimeout (no answer in time, as an obfuscation mismatch shows),
  // tls/certificate (the check failed), or the peer's close with its code and reason.
  boost::asio::awaitable<void> ready();
  // Whether it can carry nothing more (closed by either side, idle, failed).
  bool dead() const;
  // Why it closed, in the user's terms; empty while open.
  const std::string& closeReason() const;
  // Whether the server took 0-RTT data (after ready(), with Options::earlyData).
  bool earlyDataAccepted() const;

  // A new stream once the server's stream limit allows it. Throws DialError when it is dead.
  boost::asio::awaitable<std::unique_ptr<QuicStream>> openBidi();
  boost::asio::awaitable<std::unique_ptr<QuicStream>> openUni();
  // The next stream the server opened. Throws system_error once the connection is dead.
  boost::asio::awaitable<std::unique_ptr<QuicStream>> acceptUni();
  boost::asio::awaitable<std::unique_ptr<QuicStream>> acceptBidi();

  // The largest datagram payload the peer takes now; 0 when it takes none.
  size_t maxDatagram() const;
  // Queues one datagram; false when it does not fit or datagrams are off (it is dropped:
  // datagrams are unreliable anyway).
  bool sendDatagram(std::string_view payload);
  // Called with every datagram the server sends, on the connection's loop.
  void onDatagram(std::function<void(std::string_view)> handler);

  // TLS exporter (RFC 5705 over TLS 1.3): `length` bytes for `label` and `context`. After
  // ready(). Throws DialError when the TLS library refuses.
  std::string exportKeyingMaterial(std::string_view label, std::string_view context, size_t length) const;

  // Closes it with an application error code and a reason the server sees.
  void close(uint64_t code = 0, std::string_view reason = {});

  const Options& options() const;
  boost::asio::any_io_executor executor() const;

  struct Impl;

private:
  friend class QuicStream;
  std::unique_ptr<Impl> _impl;
};

// The live connection of each upstream, per event loop: the one under `key` on the loop of
// `executor`, or a new one (not yet ready) from `make` when there is none or it died. It is
// held until it dies (its idle time-out ends an unused one) or its loop ends. T has
// `bool dead() const`; `make` returns a std::shared_ptr<T>. Called on that loop.
template <class T>
class Pool {
public:
  template <class Make>
  std::shared_ptr<T> get(const boost::asio::any_io_executor& executor, const std::string& key, Make&& make) {
    auto& slots = boost::asio::use_service<Slots>(boost::asio::query(executor, boost::asio::execution::context));
    for (auto it = slots.live.begin(); it != slots.live.end();) it = it->second->dead() ? slots.live.erase(it) : std::next(it);
    auto& slot = slots.live[key];
    if (!slot) slot = make();
    return slot;
  }

private:
  // One loop's connections, let go when the loop shuts down.
  class Slots : public boost::asio::execution_context::service {
  public:
    using key_type = Slots;
    static inline boost::asio::execution_context::id id;
    explicit Slots(boost::asio::execution_context& context) : service(context) {}
    std::map<std::string, std::shared_ptr<T>> live;

  private:
    void shutdown() override { live.clear(); }
  };
};

}  // namespace ovplat::core::quic
