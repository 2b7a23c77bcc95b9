/*
 * Runs a loopback Shadowsocks 2022 server for tests, with TCP and UDP on one port number and all
 * network work on one background thread. A TCP request has its headers opened and checked, then
 * two coroutines copy data in each direction, one per cipher object. UDP datagrams are opened,
 * filtered by packet id and forwarded from a socket kept per client session, whose answers a
 * second coroutine seals and returns. The datagram functions stand alone so that tests can build
 * and open packets without a server. Counters, salts and the recorded first exchange live in one
 * state object shared with the test's thread.
 */
#include "ss2022_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

#include "platform/core/lib/crypto/blake3.h"
#include "platform/core/lib/crypto/xchacha20_poly1305.h"
#include "platform/core/lib/outbound/shadowsocks/shadowsocks.h"

namespace ovcoretest {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;
using ovplat::core::AeadCipher;
using ovplat::core::AeadKind;

namespace {

constexpr size_t kTag = 16;

int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Appends the low `bytes` bytes of the value, highest first, and drops the bits above them:
// put(out, 258, 2) appends 0x01 0x02.
void put(std::string& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out += char(value >> (8 * i));
}

// The inverse of put: 0x01 0x02 gives 1 * 256 + 2 = 258. The caller must have checked that at +
// bytes lies within the input.
uint64_t get(std::string_view in, size_t at, int bytes) {
  uint64_t value = 0;
  // Without the uint8_t cast, a byte of 0x80 or more would be sign-extended where char is signed
  // and would set all the higher bits.
  for (int i = 0; i < bytes; ++i) value = value << 8 | uint8_t(in[at + i]);
  return value;
}

std::string random(size_t n) {
  std::string out(n, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(n));
  return out;
}

// The salt is the connection's random salt for TCP and the 8-byte session id for UDP with AES. The
// subkey is as long as the main key, so it fits the same cipher.
std::string subkey(const std::string& key, std::string_view salt) {
  return ovplat::core::blake3DeriveKey("shadowsocks 2022 session subkey", key + std::string(salt), key.size());
}

std::string sealWith(AeadCipher& c, std::string_view plain) {
  std::string out(plain.size() + kTag, '\0');
  c.seal(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), reinterpret_cast<uint8_t*>(out.data()));
  return out;
}

// `sealed` must hold at least the tag, or the subtraction wraps around; callers check the packet
// size or read a count that includes kTag. `plain` means something only when this returns true.
bool openWith(AeadCipher& c, std::string_view sealed, std::string& plain) {
  plain.resize(sealed.size() - kTag);
  return c.open(reinterpret_cast<const uint8_t*>(sealed.data()), plain.size(), reinterpret_cast<uint8_t*>(plain.data()));
}

// Runs one 16-byte block through bare AES, which hides the header of a UDP packet. Every kind but
// aes128gcm is taken as AES-256, so the ChaCha20 kind must be handled before calling this.
std::string aesBlock(AeadKind kind, const std::string& key, std::string_view block, bool encrypt) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, kind == AeadKind::aes128gcm ? EVP_aes_128_ecb() : EVP_aes_256_ecb(), nullptr,
                    reinterpret_cast<const unsigned char*>(key.data()), nullptr, encrypt ? 1 : 0);
  // With padding on, decryption would hold back the last block until a final call; with it off,
  // the single update below yields all 16 bytes.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  std::string out(16, '\0');
  int n = 0;
  EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n, reinterpret_cast<const unsigned char*>(block.data()), 16);
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

}  // namespace

// The cipher must be a name that ss2022Kind knows, since its result is dereferenced unchecked.
// Fields are written just as given: paddingLength is not compared with the size of `padding`, so a
// test can make the two disagree.
std::string sealServerDatagram(const std::string& cipher, const std::string& key, const ServerDatagram& d) {
  const AeadKind kind = *ovplat::core::ss2022Kind(cipher);
  std::string header;
  put(header, d.serverSession, 8);
  put(header, d.packetId, 8);
  std::string body(1, char(d.type));
  put(body, uint64_t(d.timestamp), 8);
  put(body, d.clientSession, 8);
  put(body, d.paddingLength, 2);
  body += d.padding;
  body += d.addressAndPayload;
  // The ChaCha20 form uses the main key itself with a random 24-byte nonce sent in front, and
  // seals the header together with the body. The AES form below sends the header as a separate
  // encrypted block.
  if (kind == AeadKind::chacha20poly1305) {
    const std::string nonce = random(24);
    return nonce + ovplat::core::xchacha20Poly1305Seal(key, nonce, header + body);
  }
  AeadCipher seal(kind, subkey(key, std::string_view(header).substr(0, 8)), true);
  // The nonce is bytes 4 to 15 of the plain header: the low half of the session id and the whole
  // packet id. A packet id must therefore not repeat within a session.
  seal.setNonce(reinterpret_cast<const uint8_t*>(header.data()) + 4);
  return aesBlock(kind, key, header, true) + sealWith(seal, body);
}

std::optional<std::pair<uint64_t, std::string>> openClientDatagram(const std::string& cipher, const std::string& key,
                                                                   std::string_view packet) {
  const AeadKind kind = *ovplat::core::ss2022Kind(cipher);
  std::string plain;
  if (kind == AeadKind::chacha20poly1305) {
    // The smallest packet has the 24-byte nonce, 16 bytes of session and packet id, and the tag:
    // 56 bytes.
    if (packet.size() < 24 + 16 + kTag) return std::nullopt;
    auto opened = ovplat::core::xchacha20Poly1305Open(key, packet.substr(0, 24), packet.substr(24));
    if (!opened) return std::nullopt;
    plain = std::move(*opened);
  } else {
    if (packet.size() < 16 + kTag) return std::nullopt;
    // The header block must be decrypted first, because both the subkey and the nonce for the body
    // come from its plain bytes.
    const std::string header = aesBlock(kind, key, packet.substr(0, 16), false);
    AeadCipher open(kind, subkey(key, std::string_view(header).substr(0, 8)), false);
    open.setNonce(reinterpret_cast<const uint8_t*>(header.data()) + 4);
    std::string body;
    if (!openWith(open, packet.substr(16), body)) return std::nullopt;
    plain = header + body;
  }
  // Both forms now share one layout: session id at 0, packet id at 8, type at 16, timestamp at 17,
  // padding length at 25, padding from 27. A text too short for a timestamp gets 0 here and is
  // refused below.
  const int64_t t = plain.size() >= 25 ? int64_t(get(plain, 17, 8)) : 0;
  // The size test comes first, so plain[16] is read only when it exists. Client packets have type
  // 0, and a timestamp exactly 30 s off still passes.
  if (plain.size() < 16 + 11 || plain[16] != 0 || t < now() - 30 || t > now() + 30) return std::nullopt;
  const size_t padding = size_t(get(plain, 25, 2));
  if (plain.size() < 27 + padding) return std::nullopt;
  // Type, timestamp and padding are cut out. With 5 bytes of padding the address is taken from
  // offset 32 and lands at 16 in the result, where relayUdp expects it.
  return std::pair{get(plain, 0, 8), plain.substr(0, 16) + plain.substr(27 + padding)};
}

struct Ss2022Server::State {
  // The options and the kind are set before the server's thread starts and only read afterwards,
  // so they need no lock.
  Ss2022ServerOptions options;
  AeadKind kind;
  std::atomic<int> accepted{0}, refused{0}, udpAccepted{0};
  // Guards the salts and the three `first` fields below. The counters are atomic instead, as the
  // test reads them while the server runs.
  std::mutex mutex;
  std::set<std::string> salts;  // the test's servers live far less than a salt's 60 s
  std::string firstRequest, firstResponse;
  bool firstTaken = false;

  bool inTime(uint64_t t) const { return int64_t(t) >= now() - 30 && int64_t(t) <= now() + 30; }

  // Reads exactly n bytes; false at the end of the stream.
  static asio::awaitable<bool> read(tcp::socket& s, std::string& into, size_t n) {
    into.resize(n);
    boost::system::error_code ec;
    co_await asio::async_read(s, asio::buffer(into), asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec;
  }

  // The request's header chunks after its salt, checked; false to refuse it.
  asio::awaitable<bool> readRequestAfterSalt(tcp::socket& client, AeadCipher& open, const std::string& salt, std::string& request,
                                             std::string& variable) {
    std::string sealed, fixed;
    // [type 0][timestamp][length of the variable header]
    if (!co_await read(client, sealed, 11 + kTag)) co_return false;
    // The tag is checked first, so type and timestamp are looked at only in authenticated bytes.
    if (!openWith(open, sealed, fixed) || fixed[0] != 0 || !inTime(get(fixed, 1, 8))) co_return false;
    {
      // The salt is stored only after the tag and timestamp pass, so a request that fails them
      // does not use it up. The lock ends before the next co_await: held across it, another
      // connection on this same thread could try to lock it again.
      std::lock_guard lock(mutex);
      if (!salts.insert(salt).second) co_return false;
    }
    request = salt + sealed;
    const size_t variableSize = size_t(get(fixed, 9, 2));
    if (variableSize == 0) co_return false;
    if (!co_await read(client, sealed, variableSize + kTag)) co_return false;
    request += sealed;
    co_return openWith(open, sealed, variable);
  }

  asio::awaitable<void> serve(tcp::socket client) {
    const size_t saltSize = options.key.size();
    std::string salt, request, variable;
    // A connection that ends before a whole salt has arrived counts as neither accepted nor
    // refused.
    if (!co_await read(client, salt, saltSize)) co_return;
    auto open = std::make_shared<AeadCipher>(kind, subkey(options.key, salt), false);
    bool ok = co_await readRequestAfterSalt(client, *open, salt, request, variable);
    std::string host;
    uint16_t port = 0;
    size_t addressSize = 0;
    // The variable header is [address][padding length][padding][first payload]. For an IPv4
    // address of 7 bytes and 3 bytes of padding, the payload starts at 7 + 2 + 3 = 12. Each check
    // relies on the one before, so `ok` is carried through.
    ok = ok && ovplat::core::parseSocksAddress(variable, host, port, addressSize) && variable.size() >= addressSize + 2;
    const size_t padding = ok ? size_t(get(variable, addressSize, 2)) : 0;
    ok = ok && padding <= 900 && variable.size() >= addressSize + 2 + padding;
    if (!ok) {
      ++refused;  // no answer: the socket closes as it goes out of scope
      co_return;
    }
    // Counted before the target is dialled, so a request whose destination cannot be reached is
    // still an accepted one.
    ++accepted;
    bool replay = false, isFirst = false;
    {
      std::lock_guard lock(mutex);
      isFirst = !firstTaken;
      if (isFirst) firstRequest = request;
      replay = options.replayFirstResponse && !isFirst;
      firstTaken = true;
    }
    const std::string initial = variable.substr(addressSize + 2 + padding);
    tcp::socket target(client.get_executor());
    boost::system::error_code ec;
    const tcp::endpoint destination(asio::ip::make_address(host, ec), port);
    co_await target.async_connect(destination, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;
    if (!initial.empty()) co_await asio::async_write(target, asio::buffer(initial), asio::redirect_error(asio::use_awaitable, ec));
    // Both directions use the sockets and either may finish first, so they are shared. `open` is
    // shared too: it has already opened the two header chunks, and the upload must go on with that
    // same cipher, whose nonce advances with every chunk.
    auto clientSide = std::make_shared<tcp::socket>(std::move(client));
    auto targetSide = std::make_shared<tcp::socket>(std::move(target));
    auto state = this;
    // Client to target: [sealed length][sealed payload] chunks.
    asio::co_spawn(
        clientSide->get_executor(),
        [clientSide, targetSide, open]() -> asio::awaitable<void> {
          std::string sealedChunk, length, payload;
          boost::system::error_code ec;
          // No co_await inside && or ||: GCC 12 gets their results wrong.
          while (true) {
            const bool lengthRead = co_await read(*clientSide, sealedChunk, 2 + kTag);
            if (!lengthRead || !openWith(*open, sealedChunk, length)) break;
            const size_t size = size_t(get(length, 0, 2));
            const bool payloadRead = co_await read(*clientSide, sealedChunk, size + kTag);
            if (!payloadRead || !openWith(*open, sealedChunk, payload)) break;
            co_await asio::async_write(*targetSide, asio::buffer(payload), asio::redirect_error(asio::use_awaitable, ec));
            if (ec) break;
          }
          // Closes only the sending half: the target sees the end of the request while its
          // response can still come back.
          targetSide->shutdown(tcp::socket::shutdown_send, ec);
        },
        asio::detached);
    if (replay) {
      std::string recorded;
      {
        // Copied under the lock because the write below suspends. The copy carries the first
        // connection's request salt, not this one's, and that mismatch is what a client can
        // detect.
        std::lock_guard lock(mutex);
        recorded = firstResponse;
      }
      co_await asio::async_write(*clientSide, asio::buffer(recorded), asio::redirect_error(asio::use_awaitable, ec));
      co_return;
    }
    // Target to client: the response header with the first payload, then chunks.
    const std::string responseSalt = random(saltSize);
    AeadCipher seal(kind, subkey(options.key, responseSalt), true);
    bool first = true;
    // The size also keeps n within the two-byte length field.
    char buffer[16384];
    while (true) {
      const size_t n = co_await targetSide->async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, ec));
      if (ec) break;
      std::string out;
      if (first) {
        // The header is type 1, timestamp, the request's salt and the length of the first payload.
        // With a 16-byte key that is 1 + 8 + 16 + 2 = 27 bytes, 43 once sealed. Echoing the salt
        // ties the response to its request.
        std::string header(1, '\1');
        put(header, uint64_t(now() + options.clockSkew), 8);
        header += salt;
        put(header, n, 2);
        out = responseSalt + sealWith(seal, header);
      } else {
        std::string length;
        put(length, n, 2);
        out = sealWith(seal, length);
      }
      // Must be sealed after the header or length above, since the client opens chunks in the
      // order they were sealed.
      out += sealWith(seal, std::string_view(buffer, n));
      if (first && isFirst) {
        std::lock_guard lock(state->mutex);
        if (state->firstResponse.size() < 65536) state->firstResponse += out;
      }
      first = false;
      co_await asio::async_write(*clientSide, asio::buffer(out), asio::redirect_error(asio::use_awaitable, ec));
      if (ec) break;
    }
    clientSide->shutdown(tcp::socket::shutdown_send, ec);
  }

  // One client session of the UDP relay: the server's own session id and counter, the client's
  // window, and a socket to the destinations.
  struct UdpClient {
    uint64_t serverId = 0, nextPacket = 0;
    ovplat::core::ReplayWindow window;
    // The address of the latest accepted datagram; answers go there, so they follow a client that
    // changes its port.
    udp::endpoint peer;
    std::shared_ptr<udp::socket> out;
  };
  // Used only on the server's thread until that has been joined, hence without the mutex.
  std::map<uint64_t, std::shared_ptr<UdpClient>> udpClients;

  std::string sealUdp(UdpClient& c, uint64_t clientId, const udp::endpoint& from, std::string_view payload, int64_t skew) {
    ServerDatagram d;
    d.serverSession = c.serverId;
    // Every sealed datagram takes a new packet id, stale copies included, so those are wrong by
    // their timestamp alone.
    d.packetId = c.nextPacket++;
    d.clientSession = clientId;
    d.timestamp = now() + skew;
    d.addressAndPayload = ovplat::core::socksAddress(from.address().to_string(), from.port()) + std::string(payload);
    return sealServerDatagram(options.cipher, options.key, d);
  }

  std::optional<std::pair<uint64_t, std::string>> openUdp(std::string_view packet) {
    return openClientDatagram(options.cipher, options.key, packet);
  }

  asio::awaitable<void> relayUdp(std::shared_ptr<udp::socket> server) {
    std::vector<char> buffer(65536);
    udp::endpoint from;
    boost::system::error_code ec;
    while (true) {
      const size_t n = co_await server->async_receive_from(asio::buffer(buffer), from, asio::redirect_error(asio::use_awaitable, ec));
      if (ec == asio::error::operation_aborted) co_return;
      // Other errors concern a single datagram, so the relay keeps listening.
      if (ec) continue;
      auto opened = openUdp(std::string_view(buffer.data(), n));
      if (!opened) continue;
      const uint64_t clientId = opened->first;
      const std::string plain = std::move(opened->second);
      auto& c = udpClients[clientId];
      if (!c) {
        c = std::make_shared<UdpClient>();
        const std::string id = random(8);
        c->serverId = get(id, 0, 8);
        c->out = std::make_shared<udp::socket>(server->get_executor(), udp::endpoint(udp::v4(), 0));
        asio::co_spawn(server->get_executor(), answerUdp(server, c, clientId), asio::detached);
      }
      // A repeated packet id is dropped before the peer address is updated, so a replayed datagram
      // changes neither the address nor the count.
      if (!c->window.accept(get(plain, 8, 8))) continue;
      c->peer = from;
      std::string host;
      uint16_t port = 0;
      size_t size = 0;
      if (!ovplat::core::parseSocksAddress(std::string_view(plain).substr(16), host, port, size)) continue;
      ++udpAccepted;
      const udp::endpoint target(asio::ip::make_address(host, ec), port);
      // The payload follows the 16 id bytes and the address: for IPv4, from 16 + 7 = 23.
      c->out->send_to(asio::buffer(plain.data() + 16 + size, plain.size() - 16 - size), target, 0, ec);
    }
  }

  asio::awaitable<void> answerUdp(std::shared_ptr<udp::socket> server, std::shared_ptr<UdpClient> c, uint64_t clientId) {
    std::vector<char> buffer(65536);
    udp::endpoint from;
    boost::system::error_code ec;
    while (true) {
      const size_t n = co_await c->out->async_receive_from(asio::buffer(buffer), from, asio::redirect_error(asio::use_awaitable, ec));
      if (ec == asio::error::operation_aborted) co_return;
      if (ec) continue;
      const std::string payload(buffer.data(), n);
      // The shift of -120 s lies well outside the 30 s allowed. With both UDP options on, the
      // first answer gives packet ids 0 (stale), 1, 1 again and 2 ("end:").
      if (options.udpStaleCopies) server->send_to(asio::buffer(sealUdp(*c, clientId, from, "stale:" + payload, -120)), c->peer, 0, ec);
      const std::string answer = sealUdp(*c, clientId, from, payload, options.clockSkew);
      server->send_to(asio::buffer(answer), c->peer, 0, ec);
      if (options.udpDuplicates) {
        // The same sealed bytes are sent again rather than sealed anew, which would give them a
        // fresh packet id.
        server->send_to(asio::buffer(answer), c->peer, 0, ec);
        server->send_to(asio::buffer(sealUdp(*c, clientId, from, "end:" + payload, options.clockSkew)), c->peer, 0, ec);
      }
    }
  }
};

Ss2022Server::Ss2022Server(Ss2022ServerOptions options) : _state(std::make_shared<State>()) {
  const auto kind = ovplat::core::ss2022Kind(options.cipher);
  if (!kind) throw std::invalid_argument("not a 2022 cipher: " + options.cipher);
  _state->kind = *kind;
  _state->options = std::move(options);
  // Port 0 lets the system choose a free port; the UDP socket then binds the same number, and the
  // constructor throws if that is taken.
  auto acceptor = std::make_shared<tcp::acceptor>(_io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  _port = acceptor->local_endpoint().port();
  auto relay = std::make_shared<udp::socket>(_io, udp::endpoint(asio::ip::make_address("127.0.0.1"), _port));
  auto state = _state;
  asio::co_spawn(
      _io,
      [acceptor, state]() -> asio::awaitable<void> {
        boost::system::error_code ec;
        while (true) {
          tcp::socket client = co_await acceptor->async_accept(asio::redirect_error(asio::use_awaitable, ec));
          if (ec) co_return;
          asio::co_spawn(acceptor->get_executor(), state->serve(std::move(client)), asio::detached);
        }
      },
      asio::detached);
  asio::co_spawn(_io, state->relayUdp(relay), asio::detached);
  // Started last: the coroutines spawned above do not run until now, when the state and both
  // sockets are ready.
  _thread = std::thread([this] { _io.run(); });
}

Ss2022Server::~Ss2022Server() {
  // Stopping leaves the coroutines suspended, and they are destroyed with the io_context. They
  // hold plain pointers to the state, which outlives them because _state is declared before _io.
  // After the join no other thread touches the state.
  _io.stop();
  _thread.join();
  // Their sockets belong to the io_context: closed before it goes.
  _state->udpClients.clear();
}

int Ss2022Server::accepted() const { return _state->accepted; }
int Ss2022Server::refused() const { return _state->refused; }
int Ss2022Server::udpAccepted() const { return _state->udpAccepted; }

// Returns a copy, empty until a first request has been accepted.
std::string Ss2022Server::firstRequest() const {
  std::lock_guard lock(_state->mutex);
  return _state->firstRequest;
}

}  // namespace ovcoretest
