#pragma once

// Salamander: every UDP datagram of the QUIC connection as `salt 8 ‖ payload XOR key`, the key
// being BLAKE2b-256(password ‖ salt) repeated. Datagrams under 8 bytes are dropped.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/lib/outbound/quic/quic_connection.h"

namespace ovplat::core::hysteria2 {

// BLAKE2b with a 32-byte digest, no key.
std::array<uint8_t, 32> blake2b256(std::string_view message);

class Salamander : public quic::PacketCodec {
public:
  explicit Salamander(std::string password) : _password(std::move(password)) {}
  size_t overhead() const override { return 8; }
  void seal(std::string& datagram) override;
  bool open(std::string& datagram) override;
  // `payload` sealed with `salt` (what seal does with a random one).
  std::string sealWith(std::string_view payload, const std::array<uint8_t, 8>& salt) const;

private:
  void apply(char* data, size_t n, const char* salt) const;
  std::string _password;
};

}  // namespace ovplat::core::hysteria2
