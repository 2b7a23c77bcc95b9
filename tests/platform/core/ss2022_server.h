#pragma once

// A Shadowsocks 2022 server of the tests' own on loopback (the packaged server speaks only the
// older ciphers): TCP to any destination and the UDP relay on the same port. It checks what
// such a server must: each request's tags, its timestamp within 30 s and its salt never seen
// before; a request that fails is read no further and gets no answer. Its framing is written
// here apart from the client's, on the same AEAD, BLAKE3 and XChaCha20 primitives.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <boost/asio/io_context.hpp>

namespace ovcoretest {

struct Ss2022ServerOptions {
  std::string cipher;  // one of the three "2022-blake3-…" names
  std::string key;     // its raw key
  // Added to every timestamp the server sends, in seconds: a server whose clock is off.
  int64_t clockSkew = 0;
  // Every connection after the first is answered with the first one's response, byte for byte,
  // as an attacker who recorded it would play it back.
  bool replayFirstResponse = false;
  // Each UDP answer goes out first in a bad form the client must drop: its exact copy sent
  // twice (true), and before it the answer with a stale timestamp prefixed "stale:".
  bool udpDuplicates = false;
  bool udpStaleCopies = false;
};

// One server datagram of the UDP relay, as fields: a test may set any of them wrong.
struct ServerDatagram {
  uint64_t serverSession = 0, packetId = 0, clientSession = 0;
  int64_t timestamp = 0;
  uint8_t type = 1;
  uint16_t paddingLength = 0;  // as written, whatever `padding` holds
  std::string padding;
  std::string addressAndPayload;
};
std::string sealServerDatagram(const std::string& cipher, const std::string& key, const ServerDatagram& d);
// A client's datagram opened and checked as the server does: its session id and [session id]
// [packet id][address][payload].
std::optional<std::pair<uint64_t, std::string>> openClientDatagram(const std::string& cipher, const std::string& key,
                                                                   std::string_view packet);

class Ss2022Server {
public:
  explicit Ss2022Server(Ss2022ServerOptions options);
  ~Ss2022Server();
  uint16_t port() const { return _port; }
  // TCP requests taken, and refused (a bad tag, a stale timestamp or a salt seen before).
  int accepted() const;
  int refused() const;
  int udpAccepted() const;
  // What the first client sent before its first payload: salt and both header chunks.
  std::string firstRequest() const;

  struct State;

private:
  std::shared_ptr<State> _state;
  boost::asio::io_context _io;
  uint16_t _port = 0;
  std::thread _thread;
};

}  // namespace ovcoretest
