/*
 * Runs the client side of WireGuard tunnels, between a user-space TCP/IP stack and one UDP socket
 * per tunnel. A caller takes a shared tunnel from Device::of and awaits ready(), which resolves
 * the peers, opens the socket and waits for keys. Packets from the stack then pass through output,
 * route and transmit to be sealed and sent, while received completes handshakes or opens data for
 * the stack. A one-second tick and a retry timer per peer work from the time stamps in Peer.
 * Nothing here locks, so calls and handlers must not run concurrently.
 */
#include "platform/core/lib/outbound/wireguard/wg_device.h"

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/route/rules.h"
#include "platform/core/lib/outbound/udp_outbound.h"
#include "platform/core/lib/outbound/wireguard/wg_stack.h"
#include "platform/core/lib/relay/socket_mark.h"

namespace ovplat::core::wireguard {

namespace asio = boost::asio;
using asio::ip::udp;
using namespace std::chrono_literals;

namespace {

// The protocol's timers, in milliseconds.
constexpr int64_t kRekeyTimeout = 5000, kRekeyAfterTime = 120000, kRejectAfterTime = 180000, kKeepaliveTimeout = 10000;
// Rekeying starts at 2^60 messages, far below the hard stop, so the old keys can still send while
// the new handshake runs.
constexpr uint64_t kRekeyAfterMessages = 1ULL << 60, kRejectAfterMessages = ~0ULL - (1ULL << 13);
constexpr size_t kMaxQueued = 1024;  // packets held while a handshake is under way

// Read afresh at each retry, so a change also reaches a handshake already under way.
std::chrono::milliseconds gAttemptTime = 90s;

// Steady time, so a change of the wall clock neither ages keys nor stalls the timers.
int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

uint32_t randomIndex() {
  uint32_t index = 0;
  while (index == 0) RAND_bytes(reinterpret_cast<unsigned char*>(&index), sizeof index);
  return index;
}

// An IP packet's source and destination; none when it is not one.
std::optional<std::pair<asio::ip::address, asio::ip::address>> endsOf(std::string_view p) {
  // The version is the top half of the first byte: 0x45 >> 4 is 4. The size test comes first, so
  // the fixed offsets below stay inside the packet.
  if (p.size() >= 20 && (uint8_t(p[0]) >> 4) == 4) {
    asio::ip::address_v4::bytes_type s, d;
    std::memcpy(s.data(), p.data() + 12, 4);
    std::memcpy(d.data(), p.data() + 16, 4);
    return std::pair{asio::ip::address(asio::ip::address_v4(s)), asio::ip::address(asio::ip::address_v4(d))};
  }
  if (p.size() >= 40 && (uint8_t(p[0]) >> 4) == 6) {
    asio::ip::address_v6::bytes_type s, d;
    std::memcpy(s.data(), p.data() + 8, 16);
    std::memcpy(d.data(), p.data() + 24, 16);
    return std::pair{asio::ip::address(asio::ip::address_v6(s)), asio::ip::address(asio::ip::address_v6(d))};
  }
  return std::nullopt;
}

// The packet's length by its header (data messages pad to 16 bytes); 0 when malformed.
size_t ipLength(std::string_view p) {
  // The total length is big-endian and includes the header: bytes 0x05 0xDC give 5 * 256 + 220 =
  // 1500.
  if (p.size() >= 20 && (uint8_t(p[0]) >> 4) == 4) return size_t(uint8_t(p[2])) << 8 | uint8_t(p[3]);
  // IPv6 counts only what follows its 40-byte header, so a field of 20 means a packet of 60.
  if (p.size() >= 40 && (uint8_t(p[0]) >> 4) == 6) return 40 + (size_t(uint8_t(p[4])) << 8 | uint8_t(p[5]));
  return 0;
}

// Weak pointers, so the table itself keeps no tunnel alive; an entry expires with the tunnel's
// last user.
std::map<std::string, std::weak_ptr<Device>>& openDevices() {
  static std::map<std::string, std::weak_ptr<Device>> devices;
  return devices;
}

}  // namespace

void setHandshakeAttemptTime(std::chrono::milliseconds time) { gAttemptTime = time; }

bool Cidr::contains(const asio::ip::address& a) const { return inCidr(a, network, unsigned(prefix)); }

// One peer's keys, handshake and timers. Held by pointer in _peers, so its address stays valid for
// the retry handler and for coroutines that wait on it.
struct Device::Peer {
  Peer(const asio::any_io_executor& executor, const PeerSettings& s, const Key& privateKey)
      : settings(s), initiator(Identity{privateKey, noise::publicKeyOf(privateKey), s.publicKey, s.presharedKey, s.reserved}),
        retry(executor), signal(executor) {}
  PeerSettings settings;
  udp::endpoint endpoint;
  Initiator initiator;
  // Sending uses `current` alone; `previous` stays to open datagrams sealed before the last key
  // change.
  std::optional<Keypair> current, previous;
  bool handshaking = false;
  int64_t attemptStartMs = 0;
  std::string cookie;
  int64_t cookieMs = 0;
  std::deque<std::string> queued;
  // Moved by transmit only, so handshake messages do not put off the persistent keep-alive.
  int64_t lastSentMs = 0;
  // This stamp and the next hold 0 when nothing is pending, and otherwise the time of the first
  // such packet, not the latest.
  int64_t unansweredSinceMs = 0;  // data sent and nothing received since
  int64_t unacknowledgedSinceMs = 0;  // data received and nothing sent since
  std::string failure;
  // `signal` serves as a condition variable: its expiry is set to the end of time, and settle()
  // cancels it to wake the waiters.
  asio::steady_timer retry, signal;

  bool usable(const std::optional<Keypair>& k, int64_t now) const {
    // Keys created at 1000 ms are usable at 180999 and refused at 181000.
    return k && now - k->createdMs < kRejectAfterTime && k->sendCounter < kRejectAfterMessages;
  }
};

std::shared_ptr<Device> Device::of(asio::any_io_executor executor, const ProxyDef& proxy) {
  auto& devices = openDevices();
  for (auto it = devices.begin(); it != devices.end();) it = it->second.expired() ? devices.erase(it) : std::next(it);
  const std::string& key = proxy.wireguard->identity;
  // For an unknown key the lookup inserts an empty entry, whose lock() yields null; the new tunnel
  // then fills it. A tunnel that is already open keeps its own executor.
  if (auto open = devices[key].lock()) return open;
  auto device = std::make_shared<Device>(executor, proxy.wireguard);
  devices[key] = device;
  return device;
}

Device::Device(asio::any_io_executor executor, std::shared_ptr<const WireguardSettings> settings)
    : _executor(executor), _settings(std::move(settings)), _resolvedSignal(executor) {
  for (const auto& p : _settings->peers) _peers.push_back(std::make_unique<Peer>(executor, p, _settings->privateKey));
  // The callback can hold a bare `this` because the device owns the stack. What the stack puts out
  // before the socket exists is dropped in transmit.
  _stack = std::make_unique<StackInterface>(executor, _settings->ip, _settings->ipv6, _settings->mtu,
                                            [this](std::string_view packet) { output(packet); });
}

Device::~Device() {
  boost::system::error_code ignored;
  if (_socket) _socket->close(ignored);
  // Ended while the peers and the socket object still exist, as the stack's output callback
  // reaches both.
  _stack.reset();
}

asio::awaitable<void> Device::resolvePeers(const std::string& who) {
  // Only one caller resolves at a time. The others wait here, and after a failure a woken waiter
  // finds `unresolved` and tries again itself.
  if (_resolution == resolving) {
    auto keep = shared_from_this();
    boost::system::error_code ec;
    while (_resolution == resolving) co_await _resolvedSignal.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  if (_resolution == unresolved) {
    _resolution = resolving;
    // Set before the first suspension below, so that callers arriving meanwhile sleep until the
    // cancel at the end.
    _resolvedSignal.expires_at(asio::steady_timer::time_point::max());
    auto keep = shared_from_this();
    try {
      bool v6 = false;
      for (auto& peer : _peers) {
        peer->endpoint = co_await udp_parts::udpEndpoint(_executor, peer->settings.server, peer->settings.port);
        v6 = v6 || peer->endpoint.address().is_v6();
      }
      // One socket for every peer: dual-stack when any is IPv6.
      _socket = std::make_unique<udp::socket>(_executor, v6 ? udp::v6() : udp::v4());
      // An IPv6 socket carries IPv4 only with v6_only off and with IPv4 endpoints written in
      // mapped form, so both steps go together.
      if (v6) {
        _socket->set_option(asio::ip::v6_only(false));
        for (auto& peer : _peers)
          if (peer->endpoint.address().is_v4())
            peer->endpoint = udp::endpoint(asio::ip::make_address_v6(asio::ip::v4_mapped, peer->endpoint.address().to_v4()), peer->endpoint.port());
      }
      markOpened(*_socket);
      _ticker = std::make_unique<asio::steady_timer>(_executor);
      // Both loops rearm themselves from here on, and they need the socket and the ticker made
      // above.
      receiveNext();
      tick();
      _resolution = resolved;
    } catch (const DialError& e) {
      _resolveError = e.what();
      _resolution = unresolved;
    } catch (const boost::system::system_error& e) {
      _resolveError = "UDP socket: " + e.code().message();
      _resolution = unresolved;
    }
    _resolvedSignal.cancel();
  }
  if (_resolution != resolved) throw DialError("wireguard " + who + ": " + _resolveError);
}

Device::Peer* Device::route(const asio::ip::address& destination) {
  Peer* best = nullptr;
  // Below any real prefix, so a range of length 0 can match. A /24 then beats a /0, and between
  // equal lengths the first peer listed wins.
  int longest = -1;
  for (auto& peer : _peers)
    for (const auto& cidr : peer->settings.allowedIps)
      if (cidr.prefix > longest && cidr.contains(destination)) {
        longest = cidr.prefix;
        best = peer.get();
      }
  return best;
}

asio::awaitable<void> Device::ready(const asio::ip::address& destination, const std::string& who) {
  // Holds the tunnel across the suspensions below, even if the caller lets go of it.
  auto keep = shared_from_this();
  co_await resolvePeers(who);
  Peer* peer = route(destination);
  if (!peer) throw DialError("wireguard " + who + ": no peer's allowed-ips holds " + destination.to_string(), DialCause::unreachable);
  if (peer->usable(peer->current, nowMs())) co_return;
  // Does nothing when a handshake is already running, so several callers wait for the same one. It
  // can also fail at once, and then the loop below is skipped.
  startHandshake(*peer);
  boost::system::error_code ec;
  while (peer->handshaking) co_await peer->signal.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  // The cause is chosen by the opening words of the failure text, so the message in retryLater
  // must keep them or a timeout is reported as a plain handshake failure.
  if (!peer->usable(peer->current, nowMs()))
    throw DialError("wireguard " + who + ": " + (peer->failure.empty() ? std::string("no keys") : peer->failure),
                    peer->failure.starts_with("no handshake response") ? DialCause::handshakeTimeout : DialCause::handshake);
}

void Device::output(std::string_view packet) {
  const auto ends = endsOf(packet);
  if (!ends) return;
  if (Peer* peer = route(ends->second)) transmit(*peer, packet);
}

// An empty packet is a keep-alive. Without usable keys it is not queued, but it still starts a
// handshake.
void Device::transmit(Peer& peer, std::string_view packet) {
  const int64_t now = nowMs();
  if (!_socket) return;
  if (!peer.usable(peer.current, now)) {
    if (!packet.empty()) {
      // When full, the oldest packet gives way to the newest.
      if (peer.queued.size() >= kMaxQueued) peer.queued.pop_front();
      peer.queued.emplace_back(packet);
    }
    startHandshake(peer);
    return;
  }
  sendTo(peer, sealData(*peer.current, peer.settings.reserved, packet));
  peer.lastSentMs = now;
  // Any data message tells the peer that its packets arrived, but only a non-empty one starts the
  // wait for an answer, since keep-alives need none.
  peer.unacknowledgedSinceMs = 0;
  if (!packet.empty() && peer.unansweredSinceMs == 0) peer.unansweredSinceMs = now;
  // The initiator rekeys when sending on an old key.
  if (now - peer.current->createdMs >= kRekeyAfterTime || peer.current->sendCounter >= kRekeyAfterMessages) startHandshake(peer);
}

void Device::sendTo(Peer& peer, std::string message) {
  // The handler shares ownership of the bytes, which must outlive the asynchronous send. Send
  // errors are ignored, and the retry and tick timers make up for the loss.
  auto bytes = std::make_shared<std::string>(std::move(message));
  _socket->async_send_to(asio::buffer(*bytes), peer.endpoint, [bytes](const boost::system::error_code&, size_t) {});
}

void Device::startHandshake(Peer& peer) {
  if (peer.handshaking || !_socket) return;
  peer.handshaking = true;
  peer.failure.clear();
  // Set once for the whole attempt; retries do not move it, so it bounds them all together.
  peer.attemptStartMs = nowMs();
  peer.signal.expires_at(asio::steady_timer::time_point::max());
  sendInitiation(peer);
}

void Device::sendInitiation(Peer& peer) {
  const int64_t now = nowMs();
  // Wall-clock time, because the responder expects timestamps to grow across restarts too, which a
  // steady clock does not promise.
  const auto unixNs = uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  // A cookie is good for 120 s; it goes into mac2 of the next initiation.
  const std::string_view cookie = now - peer.cookieMs < 120000 ? std::string_view(peer.cookie) : std::string_view();
  try {
    sendTo(peer, peer.initiator.initiation(randomIndex(), unixNs, cookie));
  } catch (const std::invalid_argument& e) {
    // Ends the attempt without arming the retry timer.
    return settle(peer, e.what());
  }
  retryLater(peer);
}

void Device::retryLater(Peer& peer) {
  uint16_t jitter = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&jitter), sizeof jitter);
  const int64_t left = gAttemptTime.count() - (nowMs() - peer.attemptStartMs);
  // Waits 5000 to 5333 ms, cut to what is left of the attempt: 88 s into a 90 s attempt it waits
  // 2000 ms, and the handler then gives up.
  peer.retry.expires_after(std::chrono::milliseconds(std::max<int64_t>(0, std::min<int64_t>(kRekeyTimeout + jitter % 334, left))));
  peer.retry.async_wait([weak = weak_from_this(), p = &peer](const boost::system::error_code& ec) {
    const auto self = weak.lock();
    // The flag is tested as well as the error, since a handler already queued when settle()
    // cancels still runs without one.
    if (ec || !self || !p->handshaking) return;
    if (nowMs() - p->attemptStartMs < gAttemptTime.count()) return self->sendInitiation(*p);
    // Rounds to the nearest second: 1600 ms gives 2100 / 1000 = 2.
    const auto seconds = std::to_string((gAttemptTime.count() + 500) / 1000);
    p->queued.clear();
    self->settle(*p, "no handshake response in " + seconds + " s (public-key, key not authorised, UDP blocked)");
  });
}

// The common end of a handshake, good or bad; an empty `failure` means success.
void Device::settle(Peer& peer, std::string failure) {
  peer.handshaking = false;
  peer.failure = std::move(failure);
  peer.retry.cancel();
  peer.signal.cancel();
}

void Device::receiveNext() {
  // One receive at a time, because _datagram and _from are shared; received() must be done with
  // its view before the next one starts.
  _socket->async_receive_from(asio::buffer(_datagram), _from, [weak = weak_from_this()](const boost::system::error_code& ec, size_t n) {
    const auto self = weak.lock();
    if (!self || ec == asio::error::operation_aborted || !self->_socket->is_open()) return;
    // Other errors skip just this datagram, and the loop goes on.
    if (!ec) self->received(std::string_view(self->_datagram.data(), n));
    self->receiveNext();
  });
}

void Device::received(std::string_view m) {
  if (m.size() < 8) return;
  const uint8_t type = uint8_t(m[0]);
  const uint32_t index = receiverIndex(m);
  const int64_t now = nowMs();
  // The index in the message, not the sender's address, selects the peer and its keys.
  for (auto& holder : _peers) {
    Peer& peer = *holder;
    if (type == kResponse && peer.handshaking && peer.initiator.localIndex() == index) {
      auto outcome = peer.initiator.response(m);
      if (!outcome.keypair) {
        // A refusal ends the attempt now; with neither keys nor a refusal the message is dropped
        // and the retries continue.
        if (!outcome.refusal.empty()) {
          peer.queued.clear();
          settle(peer, outcome.refusal);
        }
        return;
      }
      outcome.keypair->createdMs = now;
      // Moved aside before being replaced, so datagrams still under way on the old keys can be
      // opened.
      peer.previous = std::move(peer.current);
      peer.current = std::move(outcome.keypair);
      settle(peer, {});
      // The responder takes the new keys once something arrives under them.
      std::deque<std::string> queued;
      // Emptied first, because transmit may put packets back into peer.queued while this loop
      // runs.
      queued.swap(peer.queued);
      if (queued.empty()) transmit(peer, {});
      for (const auto& packet : queued) transmit(peer, packet);
      return;
    }
    if (type == kCookieReply && peer.handshaking && peer.initiator.localIndex() == index) {
      // Not answered at once: the next retry carries mac2.
      if (auto cookie = peer.initiator.cookie(m)) {
        peer.cookie = std::move(*cookie);
        peer.cookieMs = now;
      }
      return;
    }
    if (type != kData) continue;
    for (auto* pair : {&peer.current, &peer.previous}) {
      if (!*pair || (*pair)->localIndex != index || now - (*pair)->createdMs >= kRejectAfterTime) continue;
      const auto plain = openData(**pair, m);
      // What does not open is dropped before it can count as an answer from the peer.
      if (!plain) return;
      peer.unansweredSinceMs = 0;
      // At 180 - 10 - 5 = 165 s of age, incoming data renews the keys before they expire, even if
      // nothing is being sent.
      if (pair == &peer.current && now - (*pair)->createdMs >= kRejectAfterTime - kKeepaliveTimeout - kRekeyTimeout) startHandshake(peer);
      if (plain->empty()) return;  // a keep-alive
      const size_t length = ipLength(*plain);
      const auto ends = endsOf(*plain);
      if (length == 0 || length > plain->size() || !ends) return;
      // Only from what this peer may send, and only to this tunnel's own addresses (lwIP
      // would forward the rest to other tunnels).
      const auto& s = settings();
      const bool ours = ends->second.is_v4() ? s.ip && ends->second.to_v4() == *s.ip : s.ipv6 && ends->second.to_v6() == *s.ipv6;
      // The source must route back to this very peer, so an address inside another peer's longer
      // prefix is refused.
      if (!ours || route(ends->first) != &peer) return;
      // Stamped before the stack takes the packet: a reply sent from within input() goes through
      // transmit, which clears the stamp.
      if (peer.unacknowledgedSinceMs == 0) peer.unacknowledgedSinceMs = now;
      // Cuts the padding: a 60-byte packet arrives as 64 bytes and goes in as 60.
      _stack->input(std::string_view(*plain).substr(0, length));
      return;
    }
  }
}

void Device::tick() {
  const int64_t now = nowMs();
  for (auto& holder : _peers) {
    Peer& peer = *holder;
    for (auto* pair : {&peer.current, &peer.previous})
      if (*pair && now - (*pair)->createdMs >= kRejectAfterTime) pair->reset();
    // Without keys there is nothing to keep alive; the next packet or ready() call starts the
    // handshake.
    if (!peer.usable(peer.current, now)) continue;
    // Data sent at 20000 ms with nothing received since leads to a new handshake at the first tick
    // from 35000 on.
    if (peer.unansweredSinceMs && now - peer.unansweredSinceMs >= kKeepaliveTimeout + kRekeyTimeout) {
      peer.unansweredSinceMs = 0;
      startHandshake(peer);
    } else if (peer.unacknowledgedSinceMs && now - peer.unacknowledgedSinceMs >= kKeepaliveTimeout) {
      transmit(peer, {});
    } else if (_settings->persistentKeepalive > 0 && now - peer.lastSentMs >= _settings->persistentKeepalive * 1000LL) {
      transmit(peer, {});
    }
  }
  _ticker->expires_after(1s);
  // Holds the tunnel weakly, so a pending tick does not prolong its life.
  _ticker->async_wait([weak = weak_from_this()](const boost::system::error_code& ec) {
    if (const auto self = weak.lock(); self && !ec) self->tick();
  });
}

}  // namespace ovplat::core::wireguard
