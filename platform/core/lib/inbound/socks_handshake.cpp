/*
 * Serves the SOCKS side of a Session: it reads a SOCKS4, 4a or 5 request from conn->client, checks
 * it and answers in the same protocol. A CONNECT dials through open() and leaves its result in
 * plan, BIND waits for one incoming peer and runs the relay itself, and UDP ASSOCIATE runs a
 * datagram loop until the control connection ends. The UDP coroutines share one UdpAssociation,
 * whose flows map ties a destination to its record and its way out; closing its sockets is how
 * they stop each other. Failed reads in the two handshakes throw and pass to their caller.
 */
#include "platform/core/lib/inbound/socks_handshake.h"

// First: it includes what Boost.Asio 1.74's coroutines need before they are seen.
#include "platform/core/lib/inbound/mixed_session.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <array>

#include "platform/core/lib/inbound/http_handshake.h"
#include "platform/core/lib/inbound/http_head.h"
#include "platform/core/lib/outbound/kind.h"
#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/destination_address.h"
#include "platform/core/lib/relay/socket_mark.h"

namespace ovplat::core::mixed {

// ATYP, address and port of a SOCKS5 header.
std::string socksEndpoint(const asio::ip::address& address, uint16_t port) {
  asio::ip::address a = address;
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  std::string out;
  if (a.is_v4()) {
    out += '\x01';
    for (const auto b : a.to_v4().to_bytes()) out += char(b);
  } else {
    out += '\x04';
    for (const auto b : a.to_v6().to_bytes()) out += char(b);
  }
  out += char(port >> 8);
  out += char(port & 0xff);
  return out;
}

// Reads a NUL-terminated field one byte at a time, because its length is unknown and whatever
// follows the NUL belongs to the next field or to the tunnelled stream. An empty field gives an
// empty string; nullopt means that 255 bytes went by and the next was still no NUL.
asio::awaitable<std::optional<std::string>> Session::readField() {
  std::string out;
  char c = 0;
  while (true) {
    co_await asio::async_read(conn->client, asio::buffer(&c, 1), asio::use_awaitable);
    if (c == '\0') co_return out;
    if (out.size() == 255) co_return std::nullopt;
    out += c;
  }
}

// The version byte is not read here: the first byte taken is already the command. User and, in the
// 4a form, host name follow as NUL-terminated fields and must be read in that order. The plan is
// set last, after a granted reply has been written, so a refusal or a failed write leaves none.
asio::awaitable<void> Session::socks4() {
  conn->type = "Socks4";
  std::array<uint8_t, 7> head{};  // command, port, address
  co_await asio::async_read(conn->client, asio::buffer(head), asio::use_awaitable);
  // Echoes the port and address bytes of the request behind the code: 0x5a grants, 0x5b refuses.
  auto reply = [&](uint8_t code) -> asio::awaitable<void> {
    const std::array<uint8_t, 8> r = {0x00, code, head[1], head[2], head[3], head[4], head[5], head[6]};
    co_await asio::async_write(conn->client, asio::buffer(r), asio::use_awaitable);
  };
  const std::optional<std::string> user = co_await readField();
  // High byte first: 0x01 and 0xbb give 1 << 8 | 187 = 443.
  const uint16_t port = uint16_t(head[1] << 8 | head[2]);
  std::optional<std::string> host = asio::ip::address_v4({head[3], head[4], head[5], head[6]}).to_string();
  // 0.0.0.x with x > 0: the name follows (the 4a form).
  if (user && head[3] == 0 && head[4] == 0 && head[5] == 0 && head[6] != 0) host = co_await readField();
  handshakeDone();
  // An empty, NUL-holding or over-long name (or user) is refused before routing.
  if (!user || !host || !validHostName(*host)) {
    log.info("[TCP] " + conn->sourceIP + ":" + conn->sourcePort + " refused: a malformed SOCKS4 request");
    co_await reply(0x5b);
    co_return;
  }
  // SOCKS4 carries no password: with credentials configured it is refused.
  if (head[0] != 0x01 || !router.config().authentication.empty()) {
    // Both causes share the reply 0x5b, but the log line about passwords is only true of a
    // CONNECT, hence the second look at the command.
    if (head[0] == 0x01) log.info("[TCP] " + conn->sourceIP + ":" + conn->sourcePort + " refused: SOCKS4 carries no password");
    co_await reply(0x5b);
    co_return;
  }
  conn->user = *user;
  const bool opened = co_await open(*host, port);
  co_await reply(opened ? 0x5a : 0x5b);
  if (opened) plan = Plan{*host, port, {}, false, false};
}

// Runs the phases in wire order: method choice, optional user and password, then the request with
// an address whose length depends on its type. Each read takes exactly the bytes its field has, so
// nothing of the client's later stream is swallowed. The commands part ways only after the whole
// request has been read.
asio::awaitable<void> Session::socks5() {
  conn->type = "Socks5";
  tcp::socket& s = conn->client;
  std::array<uint8_t, 255> methods{};
  std::array<uint8_t, 1> count{};
  co_await asio::async_read(s, asio::buffer(count), asio::use_awaitable);
  co_await asio::async_read(s, asio::buffer(methods.data(), count[0]), asio::use_awaitable);
  const bool needAuth = !router.config().authentication.empty();
  // One method is acceptable at a time: user and password when credentials are configured,
  // otherwise none at all. A client that offers only 0x02 to a core without credentials is
  // therefore turned away.
  const uint8_t wanted = needAuth ? 0x02 : 0x00;
  // The search stops at count[0] because the rest of the array is zero, which is also the code for
  // no authentication; searching it whole would find a method the client never offered. A count of
  // 0 finds nothing and gets 0xff.
  const bool offered = std::find(methods.begin(), methods.begin() + count[0], wanted) != methods.begin() + count[0];
  const std::array<uint8_t, 2> choice = {0x05, offered ? wanted : uint8_t(0xff)};
  co_await asio::async_write(s, asio::buffer(choice), asio::use_awaitable);
  if (!offered) co_return;
  if (needAuth) {
    std::array<uint8_t, 2> head{};
    co_await asio::async_read(s, asio::buffer(head), asio::use_awaitable);
    std::string user(head[1], '\0');
    co_await asio::async_read(s, asio::buffer(user), asio::use_awaitable);
    std::array<uint8_t, 1> plen{};
    co_await asio::async_read(s, asio::buffer(plen), asio::use_awaitable);
    std::string password(plen[0], '\0');
    co_await asio::async_read(s, asio::buffer(password), asio::use_awaitable);
    bool ok = false;
    // A wrong sub-negotiation version fails without asking authorized, but only after user and
    // password were read, so the status byte answers a complete message.
    if (head[0] == 0x01) ok = co_await authorized(user, password);
    if (ok) conn->user = user;
    else log.info("[TCP] " + conn->sourceIP + ":" + conn->sourcePort + " gave no valid SOCKS5 credentials");
    const std::array<uint8_t, 2> status = {0x01, ok ? uint8_t(0) : uint8_t(1)};
    co_await asio::async_write(s, asio::buffer(status), asio::use_awaitable);
    if (!ok) co_return;
  }
  std::array<uint8_t, 4> request{};
  co_await asio::async_read(s, asio::buffer(request), asio::use_awaitable);
  auto reply = [&](uint8_t code) -> asio::awaitable<void> {
    const std::array<uint8_t, 10> r = {0x05, code, 0x00, 0x01, 0, 0, 0, 0, 0, 0};
    co_await asio::async_write(s, asio::buffer(r), asio::use_awaitable);
  };
  std::string host;
  if (request[3] == 0x01) {
    std::array<uint8_t, 4> b{};
    co_await asio::async_read(s, asio::buffer(b), asio::use_awaitable);
    host = asio::ip::address_v4(b).to_string();
  } else if (request[3] == 0x04) {
    std::array<uint8_t, 16> b{};
    co_await asio::async_read(s, asio::buffer(b), asio::use_awaitable);
    host = asio::ip::address_v6(b).to_string();
  } else if (request[3] == 0x03) {
    std::array<uint8_t, 1> n{};
    // The length is a single byte, so a name has at most 255 bytes; a length of 0 leaves host
    // empty, for validHostName to judge below.
    co_await asio::async_read(s, asio::buffer(n), asio::use_awaitable);
    host.resize(n[0]);
    co_await asio::async_read(s, asio::buffer(host), asio::use_awaitable);
  } else {
    co_await reply(0x08);  // address type not supported
    co_return;
  }
  std::array<uint8_t, 2> p{};
  co_await asio::async_read(s, asio::buffer(p), asio::use_awaitable);
  const uint16_t port = uint16_t(p[0] << 8 | p[1]);
  handshakeDone();
  // An empty, NUL-holding or over-long name is refused before routing: host unreachable.
  if (request[3] == 0x03 && !validHostName(host)) {
    log.info("[TCP] " + conn->sourceIP + ":" + conn->sourcePort + " refused: a malformed SOCKS5 host name");
    co_await reply(0x04);
    co_return;
  }
  // The address in the request plays no part in an association: each datagram names its own
  // destination.
  if (request[0] == 0x05 && request[1] == 0x03) {
    co_await udpAssociate();
    co_return;
  }
  if (request[0] == 0x05 && request[1] == 0x02) {
    co_await bind(host, port);
    co_return;
  }
  if (request[0] != 0x05 || request[1] != 0x01) {
    co_await reply(0x07);  // command not supported
    co_return;
  }
  // Awaited into a variable, never inside a condition: GCC 12 miscompiles some co_await
  // expressions in conditions (the HTTP path crashed that way).
  if (sniffing(host, port)) {
    // The client's first bytes come only after the reply: it is granted first, and a refusal
    // or a failed dial then closes the connection.
    co_await reply(0x00);
    // The dial goes to the host sniffed returns, and early moves into the plan with it. No error
    // reply is possible on this path if open fails, since 0x00 has already been sent.
    std::string early;
    const std::string to = co_await sniffed(host, port, early);
    const bool reached = co_await open(to, port);
    if (reached) plan = Plan{to, port, std::move(early), false, true};
    co_return;
  }
  const bool opened = co_await open(host, port);
  if (!opened) {
    // Tells a refusal by rule (0x02) from a failed dial (0x05) by the first entry of conn->chains,
    // so it relies on open having filled the chains before it returns false.
    co_await reply(conn->chains.front() == "REJECT" || conn->chains.front() == "REJECT-DROP" ? 0x02 : 0x05);
    co_return;
  }
  co_await reply(0x00);
  plan = Plan{host, port, {}, false, true};
}

// Sends two replies on success: the first names the address that is listening, the second the peer
// that connected. The listener is either the upstream proxy's, through kind->bindRequest and
// bindReply, or a local acceptor when the route is direct. Both ways end with the peer's
// connection in conn->remote and relay called from here, without a plan.
asio::awaitable<void> Session::bind(const std::string& asked, uint16_t port) {
  auto self = shared_from_this();
  const std::string host = unfake(asked);
  std::optional<Resolution> resolved;
  const Route route = co_await routeFor(host, port, resolved, *conn);
  if (route.reject) {
    if (log.enabled(LogLevel::info)) log.info(describe(host, port) + " BIND rejected by " + chainText(conn->chains) + " (" + ruleText(*conn) + ")");
    co_await socksReply(0x02, {});
    co_return;
  }
  std::optional<ProxyDef> upstream;
  if (route.proxy) upstream = *route.proxy;
  // A route with earlier hops is refused, because the code below dials the upstream's server
  // straight from here.
  if (upstream && !route.via.empty()) {
    log.warning(describe(host, port) + " BIND refused: " + upstream->name + " is the last hop of a chain, which cannot bind");
    co_await socksReply(0x07, {});
    co_return;
  }
  // kind stays null for a direct route; with an upstream, both an unknown type and a type without
  // bindRequest are refused before anything is opened.
  const UpstreamKind* kind = upstream ? findKind(upstream->type) : nullptr;
  if (upstream && !(kind && kind->bindRequest)) {
    log.warning(describe(host, port) + " BIND refused: " + upstream->name + " (" + upstream->type + ") cannot bind");
    co_await socksReply(0x07, {});
    co_return;
  }
  if (log.enabled(LogLevel::info)) log.info(describe(host, port) + " BIND via " + chainText(conn->chains) + " (" + ruleText(*conn) + ")");
  // While the port waits, the client ending the control connection ends the wait.
  auto waiting = std::make_shared<bool>(true);
  // Shared with the watcher below, which can outlive this coroutine's locals; on the upstream path
  // the acceptor is never opened.
  auto acceptor = std::make_shared<tcp::acceptor>(conn->client.get_executor());
  asio::co_spawn(
      conn->client.get_executor(),
      [self, waiting, acceptor]() -> asio::awaitable<void> {
        char byte = 0;
        boost::system::error_code ended;
        // Peeking leaves the byte in the socket. The watcher may still be pending when the relay
        // starts, and a plain receive would then take the first byte of the client's stream.
        co_await self->conn->client.async_receive(asio::buffer(&byte, 1), tcp::socket::message_peek,
                                                   asio::redirect_error(asio::use_awaitable, ended));
        // Once the wait is over, conn->remote carries the relayed connection and must not be
        // closed from here.
        if (!*waiting) co_return;
        boost::system::error_code ignored;
        // Closes whichever side is being waited on: the acceptor on a direct route, the upstream
        // connection otherwise. The pending operation then fails and the waiting coroutine goes on
        // to its error path.
        acceptor->close(ignored);
        self->conn->remote.close(ignored);
      },
      asio::detached);
  // Errors are kept as text because C++ allows no co_await inside a catch handler; the replies are
  // sent after the try blocks, and an empty string means no failure.
  std::string failure;
  std::string peer;
  if (upstream) {
    const bool found = co_await resolveServer(*upstream, *conn, host, port);
    if (!found) {
      co_await socksReply(0x04, {});
      co_return;
    }
    SocksEndpoint first, second;
    // A failed dial keeps this 0x05, while an upstream that refused passes its own code on to the
    // client.
    uint8_t code = 0x05;
    try {
      co_await connectTo(conn->remote, upstream->server, upstream->port);
      first = co_await kind->bindRequest(conn->remote, *upstream, host, port);
    } catch (const UpstreamRefusal& e) {
      failure = e.what();
      code = e.code;
    } catch (const std::exception& e) {  // a failed dial, or the upstream gone
      failure = e.what();
    }
    if (!failure.empty()) {
      log.warning(describe(host, port) + " BIND via " + upstream->name + " failed: " + failure);
      co_await socksReply(code, {});
      co_return;
    }
    // The client has to hand this address to its peer, so it must be the one the upstream listens
    // on, not a local one.
    co_await socksReply(0x00, socksAddress(first.host, first.port));
    try {
      second = co_await kind->bindReply(conn->remote, *upstream);
    } catch (const std::exception& e) {
      failure = e.what();
      code = 0x01;
    }
    *waiting = false;
    if (!failure.empty()) {
      log.warning(describe(host, port) + " BIND via " + upstream->name + " failed: " + failure);
      co_await socksReply(code, {});
      co_return;
    }
    peer = socksAddress(second.host, second.port);
    conn->destinationIP = second.host;
  } else {
    boost::system::error_code ec;
    // Listening on the address the client reached this core by gives an address known to be
    // reachable from the client's side; port 0 lets the system choose a free port.
    const tcp::endpoint local = conn->client.local_endpoint(ec);
    // Each step runs only if the ones before it worked, so ec still holds the first error when it
    // is logged.
    if (!ec) acceptor->open(local.protocol(), ec);
    if (!ec) acceptor->bind(tcp::endpoint(local.address(), 0), ec);
    if (!ec) acceptor->listen(1, ec);
    if (ec) {
      log.warning(describe(host, port) + " BIND failed: " + ec.message());
      co_await socksReply(0x01, {});
      co_return;
    }
    // The port is read back from the acceptor, as it was bound with 0.
    co_await socksReply(0x00, socksEndpoint(acceptor->local_endpoint().address(), acceptor->local_endpoint().port()));
    // The host the client named, when it named an address, is the only one let in.
    const auto expected = asio::ip::make_address(host, ec);
    const bool anyone = ec || expected.is_unspecified();
    tcp::endpoint from;
    // A peer from another address is closed and the wait goes on; only an accepted peer or a
    // failed accept, such as the watcher closing the acceptor, ends the loop.
    while (failure.empty()) {
      try {
        conn->remote = co_await acceptor->async_accept(asio::use_awaitable);
      } catch (const boost::system::system_error& e) {
        failure = e.code().message();
      }
      if (!failure.empty()) break;
      from = conn->remote.remote_endpoint(ec);
      if (!ec && (anyone || from.address() == expected)) break;
      conn->remote.close(ec);
    }
    *waiting = false;
    // One peer is all a BIND takes, so the port stops listening before the second reply goes out.
    acceptor->close(ec);
    if (!failure.empty()) {
      co_await socksReply(0x01, {});
      co_return;
    }
    peer = socksEndpoint(from.address(), from.port());
    conn->destinationIP = from.address().to_string();
  }
  co_await socksReply(0x00, peer);
  co_await relay({});
}

asio::awaitable<void> Session::socksReply(uint8_t code, std::string address) {
  if (address.empty()) address = std::string("\x01\0\0\0\0\0\0", 7);
  std::string r = {'\x05', char(code), '\x00'};
  r += address;
  co_await asio::async_write(conn->client, asio::buffer(r), asio::use_awaitable);
}

// Runs the client-to-destination direction in its own loop and starts coroutines for the rest: one
// per direct socket for answers, one watching the control connection, and one per upstream from
// openFlow. The end of the control connection closes a->relay, which breaks the receive below and
// leads to the cleanup at the end.
asio::awaitable<void> Session::udpAssociate() {
  conn->network = "udp";
  auto self = shared_from_this();
  const auto executor = conn->client.get_executor();
  boost::system::error_code ec;
  const tcp::endpoint local = conn->client.local_endpoint(ec);
  const tcp::endpoint peer = conn->client.remote_endpoint(ec);
  if (ec) co_return;
  auto a = std::make_shared<UdpAssociation>();
  // The relay socket sits on the address the client already reached, with a port of the system's
  // choice that the reply then announces.
  a->relay = std::make_shared<udp::socket>(executor, udp::endpoint(local.address(), 0));
  a->out4 = std::make_shared<udp::socket>(executor, udp::endpoint(udp::v4(), 0));
  a->out6 = std::make_shared<udp::socket>(executor);
  // Opened with an error code instead of an exception, so a host without IPv6 still gets an
  // association; the users of out6 check is_open first.
  a->out6->open(udp::v6(), ec);
  if (!ec) a->out6->bind(udp::endpoint(udp::v6(), 0), ec);
  markOpened(*a->out4);
  markOpened(*a->out6);
  std::string bound("\x05\x00\x00", 3);
  bound += socksEndpoint(a->relay->local_endpoint().address(), a->relay->local_endpoint().port());
  co_await asio::async_write(conn->client, asio::buffer(bound), asio::use_awaitable);
  // The control connection carries no payload, so its own entry ends here; openFlow opens a record
  // for each destination instead.
  tracker.closed(conn->id);
  // Answers from direct destinations, back to the client.
  for (const auto& out : {a->out4, a->out6}) {
    if (!out->is_open()) continue;
    asio::co_spawn(
        executor,
        [self, out, a]() -> asio::awaitable<void> {
          std::vector<char> buffer(65535);
          udp::endpoint from;
          size_t n = 0;
          std::string datagram;
          try {
            while (true) {
              n = co_await out->async_receive_from(asio::buffer(buffer), from, asio::use_awaitable);
              if (!a->client) continue;
              // Two reserved bytes and the fragment number, all zero, then the sender's address:
              // the header a client expects before the payload.
              datagram = std::string("\0\0\0", 3) + socksEndpoint(from.address(), from.port());
              datagram.append(buffer.data(), n);
              co_await a->relay->async_send_to(asio::buffer(datagram), *a->client, asio::use_awaitable);
              // Flows are keyed by the host the client asked for, while an answer is known only by
              // its endpoint, so the flow has to be searched for.
              for (const auto& [key, flow] : a->flows)
                if (flow.record && flow.direct == from) self->tracker.countDown(*flow.record, n);
            }
          } catch (const boost::system::system_error&) {
          }
        },
        asio::detached);
  }
  // The control connection: when it ends, so does the association.
  asio::co_spawn(
      executor,
      [self, a]() -> asio::awaitable<void> {
        char sink[256];
        // What the client sends here is discarded; the read serves to notice the end of the
        // connection, which throws.
        try {
          while (true) co_await self->conn->client.async_read_some(asio::buffer(sink), asio::use_awaitable);
        } catch (const boost::system::system_error&) {
        }
        boost::system::error_code ignored;
        a->relay->close(ignored);
      },
      asio::detached);
  std::vector<char> buffer(65535);
  udp::endpoint from;
  // Declared out here: GCC 12 mishandles locals of a try block that spans co_await.
  size_t n = 0, headerSize = 0, payload = 0;
  std::string host, key;
  uint16_t port = 0;
  UdpFlow flow;
  std::shared_ptr<udp::socket> out;
  bool failed = false;
  try {
    while (true) {
      n = co_await a->relay->async_receive_from(asio::buffer(buffer), from, asio::use_awaitable);
      // Only the host of the control connection may use the association.
      if (from.address() != peer.address() || (a->client && from != *a->client)) continue;
      // The control connection does not tell the client's UDP port, so the first datagram from its
      // host fixes it. From then on only that exact endpoint is heard, and answers go there.
      a->client = from;
      // Four bytes are the least that hold the reserved pair, the fragment number and an address
      // type; the reserved pair must be zero.
      if (n < 4 || buffer[0] != 0 || buffer[1] != 0) continue;
      if (buffer[2] != 0) {
        // Fragments are not reassembled: said once per association.
        if (!a->fragmentsLogged) log.warning("[UDP] " + from.address().to_string() + ":" + std::to_string(from.port()) +
                                             " sent a fragmented SOCKS5 datagram (fragment " + std::to_string(uint8_t(buffer[2])) +
                                             "): refused, fragments are not reassembled");
        a->fragmentsLogged = true;
        continue;
      }
      // Parsing starts behind the three fixed bytes, so the payload begins at 3 + headerSize. For
      // an IPv4 destination headerSize is 1 + 4 + 2 = 7, and a datagram of 110 bytes carries 100
      // from offset 10.
      if (!parseSocksAddress(std::string_view(buffer.data() + 3, n - 3), host, port, headerSize)) continue;
      if (!validHostName(host)) continue;
      key = authorityText(host, port);
      if (!a->flows.count(key))
        co_await openFlow(a, host, port, key, std::string(buffer.data() + 3 + headerSize, n - 3 - headerSize));
      // A copy, not a reference: while a send below is awaited, another coroutine may erase the
      // entry. An entry without a record marks a destination that got no way out, and further
      // datagrams to it are dropped without routing again.
      flow = a->flows.count(key) ? a->flows[key] : UdpFlow{};
      if (!flow.record) continue;
      payload = n - 3 - headerSize;
      if (flow.direct) {
        out = flow.direct->address().is_v4() ? a->out4 : a->out6;
        if (!out->is_open()) continue;
        co_await out->async_send_to(asio::buffer(buffer.data() + 3 + headerSize, payload), *flow.direct, asio::use_awaitable);
      } else {
        // Remembered for answerThrough, which falls back on it when an answer's sender matches no
        // flow of this upstream.
        a->lastFlow[flow.upstream.get()] = key;
        failed = false;
        try {
          co_await flow.upstream->send(host, port, asio::buffer(buffer.data() + 3 + headerSize, payload));
        } catch (const boost::system::system_error&) {
          failed = true;
        }
        // Its answers' loop ends the flows through it; the next datagram opens it again.
        if (failed) flow.upstream->close();
        if (failed) continue;
      }
      // Reached only after a send that did not fail, and counts the payload without the SOCKS
      // header.
      tracker.countUp(*flow.record, payload);
    }
  } catch (const boost::system::system_error&) {
  }
  boost::system::error_code ignored;
  a->relay->close(ignored);
  // Closing the direct sockets and the upstreams makes the pending receives of the answer loops
  // fail; those coroutines hold the association and would otherwise keep it alive.
  a->out4->close(ignored);
  a->out6->close(ignored);
  for (auto& [name, upstream] : a->upstreams) upstream->close();
  // Records are closed before the map is emptied; the answer loops that end later then find no
  // flow left and close none twice.
  for (auto& [k, f] : a->flows)
    if (f.record) tracker.closed(f.record->id);
  a->flows.clear();
}

// Routes a new destination and stores the outcome under key even when there is no way out, so the
// caller finds an entry afterwards. The key stays that of the address the client wrote, though
// sniffedDatagram and unfake may yield another host for routing; later datagrams carry the
// client's form and must match.
asio::awaitable<void> Session::openFlow(std::shared_ptr<UdpAssociation> a, const std::string& asked, uint16_t port, std::string key,
                                        std::string first) {
  const auto executor = conn->client.get_executor();
  // The tracker takes a socket, and a UDP flow has none of its own, so it gets an unconnected one.
  std::shared_ptr<Connection> record = tracker.open(tcp::socket(executor));
  record->type = conn->type;
  record->network = "udp";
  record->user = conn->user;
  record->sourceIP = a->client->address().to_string();
  record->sourcePort = std::to_string(a->client->port());
  const std::string host = unfake(sniffedDatagram(asked, port, first, *record));
  std::optional<Resolution> resolved;
  const std::optional<Route> route = co_await routeUdp(host, port, resolved, *record);
  UdpFlow flow;
  if (!route) {
    // Dropped, said so.
  } else if (route->proxy) {
    const std::string name = route->proxy->name;
    // Destinations routed to the same proxy share one upstream and one answer loop; only the first
    // of them opens it.
    if (const auto it = a->upstreams.find(name); it != a->upstreams.end()) flow.upstream = it->second;
    if (!flow.upstream) {
      flow.upstream = co_await openUdpUpstream(*route, *record, host, port);
      if (flow.upstream) {
        a->upstreams[name] = flow.upstream;
        answerThrough(a, name, flow.upstream);
      }
    }
  } else {
    const bool found = co_await resolveDirect(host, port, resolved, *record);
    if (found) {
      // Taking the front relies on resolveDirect returning true only with at least one address.
      record->destinationIP = resolved->addresses.front().to_string();
      flow.direct = udp::endpoint(resolved->addresses.front(), port);
    }
  }
  if (flow.direct || flow.upstream) {
    if (log.enabled(LogLevel::info)) log.info(describe(host, port) + " via " + chainText(record->chains) + " (" + ruleText(*record) + ")");
    flow.record = record;
    // Closed from the program: the flow ends, and the next datagram routes again.
    std::weak_ptr<UdpAssociation> weak = a;
    Tracker* t = &tracker;
    // The weak pointer avoids a cycle, since the association holds the flow, the flow its record,
    // and the record this callback. The work is posted to the executor, so the flows map is not
    // changed from within the call that closes the record.
    record->onClose = [weak, key, t, id = record->id, executor] {
      asio::post(executor, [weak, key, t, id] {
        t->closed(id);
        const auto a = weak.lock();
        if (!a) return;
        const auto it = a->flows.find(key);
        // By the time this runs the key may belong to a newer flow, so the id decides whether the
        // entry is still the one being closed.
        if (it != a->flows.end() && it->second.record && it->second.record->id == id) a->flows.erase(it);
      });
    };
  } else {
    tracker.closed(record->id);
  }
  a->flows[key] = flow;
}

// Carries answers from one upstream to the client until the receive fails, then removes all that
// refers to that upstream. It is the counterpart of the send in udpAssociate, which closes the
// upstream on a failed send and leaves the tidying to this loop.
void Session::answerThrough(std::shared_ptr<UdpAssociation> a, std::string name, std::shared_ptr<UdpOutbound> upstream) {
  auto self = shared_from_this();
  asio::co_spawn(
      conn->client.get_executor(),
      [self, a, name, upstream]() -> asio::awaitable<void> {
        std::vector<char> buffer(65535);
        std::string host, datagram;
        uint16_t port = 0;
        size_t n = 0;
        try {
          while (true) {
            n = co_await upstream->receive(asio::buffer(buffer), host, port);
            if (!a->client) continue;
            datagram = std::string("\0\0\0", 3) + socksAddress(host, port);
            datagram.append(buffer.data(), n);
            co_await a->relay->async_send_to(asio::buffer(datagram), *a->client, asio::use_awaitable);
            // The answer's sender names its flow, unless the upstream named it otherwise (an
            // address for a name): then the flow last sent through it.
            auto it = a->flows.find(authorityText(host, port));
            // A flow found under the sender's name still has to use this upstream; otherwise the
            // bytes would be counted on a flow that goes another way.
            if (it == a->flows.end() || it->second.upstream != upstream) {
              const auto last = a->lastFlow.find(upstream.get());
              it = last == a->lastFlow.end() ? a->flows.end() : a->flows.find(last->second);
            }
            if (it != a->flows.end() && it->second.record) self->tracker.countDown(*it->second.record, n);
          }
        } catch (const boost::system::system_error&) {
        } catch (const std::invalid_argument&) {
        }
        upstream->close();
        // The name may already stand for a newer upstream, which must stay in the map.
        if (const auto it = a->upstreams.find(name); it != a->upstreams.end() && it->second == upstream) a->upstreams.erase(it);
        // The key is a bare pointer, and a later upstream could be allocated at the same address
        // and inherit the stale entry.
        a->lastFlow.erase(upstream.get());
        for (auto it = a->flows.begin(); it != a->flows.end();) {
          if (it->second.upstream != upstream) {
            ++it;
            continue;
          }
          if (it->second.record) self->tracker.closed(it->second.record->id);
          // Erasing yields the next valid iterator, so the loop advances only where it keeps an
          // entry.
          it = a->flows.erase(it);
        }
      },
      asio::detached);
}
}  // namespace ovplat::core::mixed
