#pragma once

// A tuic proxy's own keys, read once from its configuration entry.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/core/lib/config/yaml_read.h"
#include "platform/core/lib/outbound/proxy_def.h"

namespace ovplat::core {

struct TuicSettings {
  enum class Congestion { cubic, reno, bbr };
  std::array<uint8_t, 16> uuid{};
  Congestion congestion = Congestion::cubic;
  bool nativeUdp = true;  // "udp-relay-mode": native (datagrams), else quic (a stream per packet)
  bool reduceRtt = false;  // 0-RTT with a ticket from an earlier connection
  bool fastOpen = false;   // a TCP dial returns before the connection's handshake completes
  bool disableSni = false;
  std::chrono::milliseconds heartbeat{3000};
  std::chrono::milliseconds requestTimeout{8000};  // for the connection's handshake
  std::string ip;                  // the server's address, in place of resolving "server"
  size_t maxPacketSize = 1500;     // "max-udp-relay-packet-size": at most this per Packet command sent
  size_t maxOpenStreams = 0;       // streams one connection carries at once before another is made; 0: no bound
  bool legacyToken = false;        // "token" given: v4, which is not spoken
};

// The kind's keys into `proxy` (its tuic settings, its uuid). Throws ConfigError.
void readTuic(const yaml_read::Fields& field, ProxyDef& proxy);

}  // namespace ovplat::core
