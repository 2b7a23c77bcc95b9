#pragma once

// A client of the mixed port, from its first byte to the end of its relay. The handshakes are
// units of their own (http_handshake: CONNECT and plain requests; socks_handshake: SOCKS4/4a
// and SOCKS5 with BIND and UDP ASSOCIATE); mixed_listener holds what they share (routing,
// dialling, relaying) and the accept loop. Only those units include this.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/lib/inbound/mixed_listener.h"
#include "platform/core/lib/route/process.h"
#include "platform/core/lib/outbound/udp_outbound.h"

namespace ovplat::core::mixed {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;

// The longest HTTP head or SOCKS request read.
inline constexpr size_t kMaxHeader = 64 * 1024;

// A connection's chains as the log reads them: "outbound chosen by group < outer group".
std::string chainText(const std::vector<std::string>& chains);

// One destination of a UDP association: its own connection record and where its datagrams go.
struct UdpFlow {
  std::shared_ptr<Connection> record;  // null: its datagrams are dropped
  std::optional<udp::endpoint> direct;
  std::shared_ptr<UdpOutbound> upstream;  // when not direct
};

struct UdpAssociation {
  std::shared_ptr<udp::socket> relay, out4, out6;
  std::optional<udp::endpoint> client;  // the first sender from the control connection's host
  std::map<std::string, UdpFlow> flows;  // by destination "host:port" as the client named it
  std::map<std::string, std::shared_ptr<UdpOutbound>> upstreams;  // by proxy name
  std::map<UdpOutbound*, std::string> lastFlow;  // the flow each upstream last carried
  bool fragmentsLogged = false;  // a fragmented datagram was refused with a log line
};

struct Session : std::enable_shared_from_this<Session> {
  Router& router;
  Tracker& tracker;
  Resolver& resolver;
  const CoreLog& log;
  std::shared_ptr<Connection> conn;
  MitmEngine* mitm = nullptr;
  RelayPool* pool = nullptr;
  std::shared_ptr<AuthThrottle> throttle;
  std::unique_ptr<ConnectionCounter::Slot> slot;  // its place among the listener's connections
  asio::steady_timer handshakeTimer;  // closes a client that has not finished its request in time
  std::optional<asio::steady_timer> authWait;  // wrong credentials waiting for their answer's turn
  int halvesOpen = 2;
  unsigned kinds = kHttpInbound | kSocksInbound;  // the handshakes the port answers
  std::string inName = "DEFAULT-MIXED";            // the inbound's name for IN-NAME rules
  bool relayed = false;  // both directions handed to their pumps
  std::atomic<bool> refusalTold{false};  // the handshake refusal is recorded once, by either pump
  std::optional<ConnectionEnd> ending;  // set by the first half of the relay to end
  // What the request asked to relay, once answered: run() relays it after the request's
  // coroutine has ended, so a tunnel holds none of the request's frames while it lasts.
  struct Plan {
    std::string host;
    uint16_t port = 0;
    std::string early;  // client bytes to send first
    bool answerHead = false;  // a plain HTTP request: its answer head is rewritten
    bool mayDecrypt = false;  // the interception may take it
  };
  std::optional<Plan> plan;
  // How the upstream socket was connected, for the interception's further connections.
  struct Dialled {
    std::optional<ProxyDef> proxy;
    std::string target;
    uint16_t port = 0;
  };
  std::optional<Dialled> dialled;
  // A connection the TUN device captured: who sent it and where to. The socket's own endpoints
  // are the device's translation, so the rules and the process lookup read these instead.
  struct Origin {
    tcp::endpoint source, destination;
    std::string inbound;  // the inbound's name for IN-NAME rules
  };
  std::optional<Origin> origin;

  Session(Router& r, Tracker& t, Resolver& d, const CoreLog& l, std::shared_ptr<Connection> c)
      : router(r), tracker(t), resolver(d), log(l), conn(std::move(c)), handshakeTimer(conn->client.get_executor()) {}

  // The request is read: the time-out no longer applies.
  void handshakeDone() { handshakeTimer.cancel(); }

  const ProcessInfo* process();

  // The route for host:port; `in` holds what the rules matched on.
  void fillInput(MatchInput& in, const std::string& name, uint16_t port);

  std::string describe(const std::string& host, uint16_t port) const;

  // Checks credentials: right ones pass at once; wrong ones are answered at the source's turn
  // (after wrong ones from the same address each waits longer, at most AuthThrottle::kMaxDelay).
  asio::awaitable<bool> authorized(const std::string& user, const std::string& password);

  // Routes host:port, resolving a name when an IP rule asks; records the route on `record` (the
  // session's connection, or a UDP flow of its association). Sets `resolved` to the addresses
  // when the name was resolved.
  asio::awaitable<Route> routeFor(const std::string& host, uint16_t port, std::optional<Resolution>& resolved, Connection& record);

  // A UDP flow's route (routeFor's), or none, with a log line, when its datagrams are dropped:
  // refused by the rules, QUIC to a host the interception decrypts (which then goes over TCP),
  // or a route the core cannot carry UDP over.
  asio::awaitable<std::optional<Route>> routeUdp(const std::string& host, uint16_t port, std::optional<Resolution>& resolved,
                                                 Connection& record);

  // An upstream named by host is dialled at the address the proxy-server nameservers give (TLS
  // still checks the name). False, with a warning, when they give none.
  asio::awaitable<bool> resolveServer(ProxyDef& upstream, Connection& record, const std::string& host, uint16_t port);

  // DIRECT's addresses for host, from the core's resolver unless `resolved` holds them already
  // (its queries recorded on `record`). False, with a warning, when there are none.
  asio::awaitable<bool> resolveDirect(const std::string& host, uint16_t port, std::optional<Resolution>& resolved, Connection& record);

  // The association `route`'s proxy carries datagrams through (reached through the route's
  // chain; only its first server resolved here); none, with a warning, when it cannot be opened.
  asio::awaitable<std::shared_ptr<UdpOutbound>> openUdpUpstream(const Route& route, Connection& record, const std::string& host,
                                                                uint16_t port);

  std::string ruleText(const Connection& c) const;

  // Routes and dials; records the route on the connection. False when refused or failed.
  // A fake address the core's DNS server handed out stands for its name.
  std::string unfake(const std::string& host) const;

  asio::awaitable<bool> open(const std::string& asked, uint16_t port);

  // A connection captured on its way to host:port (TUN, redir, tproxy): sniffed, routed, dialled
  // and relayed; one refused or not reached is reset, as by a closed port.
  asio::awaitable<void> carryCaptured(std::string host, uint16_t port);

  // Whether the sniffer reads `protocol` from the first bytes of `record`'s connection to host:port.
  bool sniffWants(SnifferSettings::Protocol protocol, const std::string& host, uint16_t port, const Connection& record);
  // Whether the sniffer reads the first bytes of a TCP connection to host:port.
  bool sniffing(const std::string& host, uint16_t port);
  // The destination to open for host:port once the sniffer has read the client's first bytes
  // (kept in `early`, sent on first): the sniffed name when it overrides the destination, host
  // otherwise (a name it read then only routes, as the connection's `sniffedHost`).
  asio::awaitable<std::string> sniffed(const std::string& host, uint16_t port, std::string& early);
  // The same for a UDP flow whose first datagram is `first` (a QUIC Initial), recorded on `record`.
  std::string sniffedDatagram(const std::string& host, uint16_t port, std::string_view first, Connection& record);

  // Upstream bytes as the client sees them: through the tunnel when there is one.
  asio::awaitable<size_t> readRemote(asio::mutable_buffer into);

  asio::awaitable<void> writeRemote(asio::const_buffer bytes);

  // One direction of the relay where a stream carries it or an answer head is rewritten first
  // (a plain HTTP request's); SocketPump carries the rest. A socket source is waited on with no
  // buffer held, so an idle tunnel holds none; a stream (which reads into the buffer it is
  // given) keeps a small one.
  asio::awaitable<void> pump(bool up, bool answerHead = false);

  // One direction ended: at its source's end the other side hears it, on a failure the whole
  // connection ends; with both, the connection is over.
  void halfEnded(bool up, const boost::system::error_code& code);
  // The upstream refused the tunnel's handshake: the record's failure and a log line, both
  // naming the proxy.
  // `hint`: what the upstream's kind says such an end means, when the error says no more itself.
  void handshakeRefused(const std::string& why, const std::string& hint);

  // Relays both ways, each on its own coroutine; returns once they run. `early` holds client
  // bytes that arrived with the request. `answerHead`: a plain HTTP request's, whose answer
  // says the connection closes after it.
  asio::awaitable<void> relay(std::string early, bool answerHead = false);

  // The socket, served from now on by `loop` (the same descriptor). False when it cannot move.
  static bool moveSocket(tcp::socket& socket, const asio::any_io_executor& loop);

  // Both directions, on the loop that serves the sockets.
  void startPumps(bool answerHead);

  // The origin's answer to a plain request, up to its final head (interim 1xx heads pass as
  // they are): its own connection headers give way to "Connection: close", since the client
  // connection ends after this one answer. What follows the head goes on as it comes.
  asio::awaitable<void> forwardAnswerHead();

  // Another socket to where the connection was dialled, the same way (no tunnel stream: only
  // those are decrypted).
  asio::awaitable<void> redial(tcp::socket& socket);

  // A tunnel to host:port: decrypted when the interception names it (and the upstream socket
  // carries the bytes as they are), relayed as it is otherwise.
  asio::awaitable<void> tunnelTo(const Plan& to);

  asio::awaitable<void> run(std::chrono::milliseconds handshakeTimeout);

  // A NUL-terminated field of a SOCKS4 request; none when it runs past 255 bytes (the rest is
  // not read).
  asio::awaitable<std::optional<std::string>> readField();

  asio::awaitable<void> socks4();

  asio::awaitable<void> socks5();

  // SOCKS5 BIND: a port that takes one connection from the destination (the client names the
  // host it expects). DIRECT listens where the client reached the core; a SOCKS5 upstream
  // binds in its place; other upstreams cannot, and are refused with "command not supported".
  // Two replies: the port to connect to, then who connected; then the bytes are relayed.
  asio::awaitable<void> bind(const std::string& asked, uint16_t port);

  // A SOCKS5 reply with the address given (0.0.0.0:0 when none).
  asio::awaitable<void> socksReply(uint8_t code, std::string address);

  // A SOCKS5 UDP association: datagrams from the client's address, each with its SOCKS5 header,
  // go where the rules send their destination (direct, or through an upstream that carries
  // UDP; dropped when refused or when the upstream cannot); answers come back with the sender's
  // address in the header. Each destination is a flow of its own in the connection list; the
  // control connection is not listed. Ends with the control connection.
  asio::awaitable<void> udpAssociate();

  // Routes the datagrams for host:port and records where they go under `key` (dropped when
  // refused or when no way there opens); a flow that carries them is listed as a connection.
  // `first` is its first datagram's payload, which the sniffer may read.
  asio::awaitable<void> openFlow(std::shared_ptr<UdpAssociation> a, const std::string& asked, uint16_t port, std::string key,
                                 std::string first);

  // Answers through `upstream`, back to the client, until that association ends; then the
  // flows through it end too.
  void answerThrough(std::shared_ptr<UdpAssociation> a, std::string name, std::shared_ptr<UdpOutbound> upstream);

  asio::awaitable<void> respond(std::string_view status, std::string_view extra = {});

  // Opens the upstream, or tells the client why not: 403 for the rules' refusal, 502 for a
  // failed dial.
  asio::awaitable<bool> openForHttp(const std::string& host, uint16_t port);

  // What a client's HTTP head asks for, read and checked off the coroutine so none of it
  // stays in the session's frame while it relays.
  struct HttpAsk {
    std::string refusal;  // the status to answer when not empty
    std::string method, host, request;  // request: the head sent on for a plain request
    uint16_t port = 0;
    bool hasCredentials = false;
    std::string user, password;
  };

  HttpAsk readAsk(std::string_view head) const;

  asio::awaitable<void> http(char first);
};

}  // namespace ovplat::core::mixed
