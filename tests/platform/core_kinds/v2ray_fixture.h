#pragma once

// v2ray as the VMess or VLESS server on loopback, with the configuration the test writes, and an
// HTTP destination that serves and takes bodies whose SHA-256 the test knows.

#include <cstdint>
#include <string>

#include "core_fixture.h"
#include "harness.h"

namespace ovcoretest {

struct V2Inbound {
  std::string protocol = "vmess";  // or "vless"
  std::string uuid = "b831381d-6324-4d53-ad4f-8cda48b30811";
  std::string network = "tcp";     // "tcp", "ws", "http" (v2ray's name for h2)
  bool tls = false;
  std::pair<std::string, std::string> certificate;  // with tls
  std::string path = "/";                           // ws, h2
  std::string h2Host = "h2.test";
};

// Started on `port`; ended by pid with the object.
Process startV2ray(const TempDir& dir, uint16_t port, const V2Inbound& inbound);

// GET /blob?n=N answers N bytes of a fixed pattern; POST (or PUT) of any path answers the
// lower-case SHA-256 of the body. One client at a time.
class BlobSink {
public:
  BlobSink();
  uint16_t port() const { return _server.port(); }

private:
  LoopbackServer _server;
};

// The bytes BlobSink sends for n, and SHA-256 in lower-case hexadecimal.
std::string blob(size_t n);
std::string sha256Hex(const std::string& bytes);

// A CONNECT tunnel through the mixed port to an echo server that an upstream refuses: `bytes`
// sent, nothing comes back. The failure the closed connection's record carries (null when none
// came), and whether a log line told it ("via <proxy> failed: <message>"; needs log.start).
struct Refusal {
  Json failure;
  bool logged = false;
};
Refusal refusedTunnel(PipeHarness& pipe, uint16_t proxyPort, size_t bytes);

// The profile text of one proxy named `name` and MATCH to it.
std::string profileThrough(const std::string& proxyLine);

}  // namespace ovcoretest
