#pragma once

// The connections the core carries and the byte counters behind the traffic figures. Runs on
// the core's event loop, except the byte counts, which tunnels relaying on other loops add
// (atomic), and closing, which goes to the loop serving the connection's sockets.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/lib/control/methods.h"
#include "platform/core/lib/route/rules.h"
#include "platform/core/lib/outbound/transport/stream.h"

namespace ovplat::core {

// Why the core did not carry a connection: the record's "failure", a kind ("other" when the
// core itself cannot carry the route) and the reason.
struct ConnectionFailure {
  std::string kind;
  std::string message;
};

// The moments of a connection's set-up, in µs after it was accepted; none until reached.
struct ConnectionTiming {
  std::optional<int64_t> dnsStart, dnsEnd, routed, dialStart, connected, tls, dialEnd;
};

// How a connection ended: "local" or "remote" (who closed first), "core" (closed from the
// program or by a reset), "timeout", "reset", "error", or "failed" (never carried).
struct ConnectionEnd {
  std::string reason;
  std::string message;
};

// One tracked connection: the client's socket, the upstream socket and what routed it. A UDP flow
// (one destination of a SOCKS5 association) has neither socket open.
struct Connection {
  std::string id;
  std::string type;  // inbound kind: "HTTP", "HTTPS" (CONNECT), "Socks4" or "Socks5"
  std::string network = "tcp";  // "udp" for a SOCKS5 UDP association
  std::string user;  // the local credentials' user the client gave
  std::optional<ProcessInfo> process;  // looked up when a rule asks, or always by configuration
  bool processLooked = false;
  std::vector<int64_t> dnsQueries;  // the "dns" events that resolved the host
  std::string sourceIP, sourcePort;
  std::string host;  // empty when the client asked for an address
  std::string sniffedHost;  // a name the sniffer read that routes it while its address is dialled
  std::string destinationIP, destinationPort;
  std::vector<std::string> chains;  // the proxy first, then the groups that chose it, outward
  std::string rule, rulePayload;
  std::optional<size_t> ruleIndex;
  std::string start;  // ISO-8601, UTC
  bool proxied = false;  // carried by an upstream proxy, not DIRECT
  std::optional<ConnectionFailure> failure;  // a route the core cannot carry, or a failed dial
  std::chrono::steady_clock::time_point acceptedAt = std::chrono::steady_clock::now();
  ConnectionTiming timing;
  bool carried = false;  // its bytes were handed to the relay
  std::atomic<bool> closedByCore{false};  // set on the tracker's loop before its sockets close
  std::optional<ConnectionEnd> end;  // with closedAt, once the tracker heard it closed
  std::string closedAt;
  std::atomic<uint64_t> upload{0}, download{0};  // added by the loop relaying it
  bool announced = false;  // a "request" event told the program of it
  uint64_t reportedUpload = 0, reportedDownload = 0;  // as the last "requestTraffic" event gave them
  boost::asio::ip::tcp::socket client;
  boost::asio::ip::tcp::socket remote;
  std::unique_ptr<Stream> tunnel;  // over `remote` when the upstream transforms the bytes; after it, so destroyed first
  std::function<void()> onClose;  // what else ends with it (a UDP flow's place in its association)

  explicit Connection(boost::asio::ip::tcp::socket clientSocket);
  // Sets `moment` to now, in µs after accepted.
  void mark(std::optional<int64_t>& moment) const;
  // A name lookup for it starts or ends.
  void dnsStarted() { if (!timing.dnsStart) mark(timing.dnsStart); }
  void dnsEnded() { mark(timing.dnsEnd); }
  void close();
  Json toJson() const;
};

struct TrafficFigures {
  uint64_t up = 0, down = 0;
};

class Tracker {
public:
  explicit Tracker(boost::asio::any_io_executor executor);
  // The loop it runs on: closed() is called there.
  boost::asio::any_io_executor executor() { return _timer.get_executor(); }

  std::shared_ptr<Connection> open(boost::asio::ip::tcp::socket client);
  // Where the program hears of connections: a "request" event when one is routed, and each
  // second a "requestTraffic" event with the byte counts that changed and the connections
  // that closed since.
  void setEventSink(std::function<void(Json)> sink) { _sink = std::move(sink); }
  // The connection has its route: the program hears of it once.
  void announce(Connection& c);
  // It failed (a dial, or an upstream that refused it once carried): the record takes the
  // failure, and a connection already announced is told again in a "request" event with it.
  void fail(Connection& c, ConnectionFailure failure);
  // It is over: its closing record carries its end (`end` as the relay saw it; "core" when
  // the program closed it and "failed" when it was never carried win over it).
  void closed(const std::string& id, std::optional<ConnectionEnd> end = std::nullopt);
  // From any thread.
  void countUp(Connection& c, size_t n);
  void countDown(Connection& c, size_t n);

  // {"downloadTotal", "uploadTotal", "connections": [connection records]}.
  Json list() const;
  size_t count() const { return _open.size(); }
  bool close(const std::string& id);
  void closeAll();

  // Bytes in the last whole second, and since start or the last reset.
  TrafficFigures current(bool onlyProxy) const { return onlyProxy ? _rateProxy : _rate; }
  TrafficFigures total(bool onlyProxy) const { return onlyProxy ? _totalProxy.load() : _total.load(); }
  void reset();

private:
  void tick();
  static void closeOnItsLoop(const std::shared_ptr<Connection>& c);
  void reportTraffic();

  struct Counters {
    std::atomic<uint64_t> up{0}, down{0};
    TrafficFigures load() const { return {up.load(std::memory_order_relaxed), down.load(std::memory_order_relaxed)}; }
    void clear() {
      up = 0;
      down = 0;
    }
  };

  boost::asio::steady_timer _timer;
  std::map<std::string, std::shared_ptr<Connection>> _open;
  Counters _total, _totalProxy;
  TrafficFigures _rate, _rateProxy, _lastTotal, _lastTotalProxy;
  std::function<void(Json)> _sink;
  Json _closedSinceReport = Json::array();  // the announced connections that ended, final counts
  static constexpr size_t kBurst = 64;  // open at once: their end gives the heap's free pages back
  bool _burst = false;
};

std::string newConnectionId();
std::string nowIso8601();
std::string iso8601(std::chrono::system_clock::time_point time);

}  // namespace ovplat::core
