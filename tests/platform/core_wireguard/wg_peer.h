#pragma once

// Debian's wireguard-go as the WireGuard peer, in a network namespace the test makes (named with
// the test's pid, removed at the end): it listens on 127.0.0.1:51820 there for one client
// (allowed 10.66.0.2/32), its own tunnel address 10.66.0.1/24; beside it, on 10.66.0.1, a TCP
// server that sends a known blob to each client and a UDP echo. Processes are ended by pid.

#include <sys/types.h>

#include <string>
#include <vector>

#include "harness.h"

namespace ovwgtest {

inline constexpr const char* kServerTunnelIp = "10.66.0.1";
inline constexpr uint16_t kPeerPort = 51820, kBlobPort = 8080, kEchoPort = 5300;

struct KeyPair {
  std::string privateKey, publicKey;  // Base64, as wg prints them
};
KeyPair makeKeys();
std::string makePresharedKey();

// The bytes the blob server sends: n of a fixed pattern.
std::string blob(size_t n);
inline constexpr size_t kBlobSize = 3 << 20;

class WgPeer {
public:
  WgPeer(const std::string& clientPublicKey, const std::string& presharedKey);  // throws std::runtime_error
  ~WgPeer();
  WgPeer(const WgPeer&) = delete;
  WgPeer& operator=(const WgPeer&) = delete;

  KeyPair server;
  // Moves this thread into the namespace (sockets made meanwhile are there), and back.
  void enter();
  void leave();
  // Ends wireguard-go and starts it again with the same keys: it knows no session then.
  void restart();
  // `wg show IF latest-handshakes`: the peer's last handshake (Unix seconds; 0: none).
  long latestHandshake() const;

private:
  pid_t spawn(const std::vector<std::string>& argv, const std::string& log);
  void startDaemon();
  void ip(const std::vector<std::string>& args) const;
  ovcoretest::TempDir _dir;
  std::string _ns, _device, _clientPublic, _psk;
  pid_t _daemon = -1;
  std::vector<pid_t> _children;
  int _home = -1;
};

}  // namespace ovwgtest
