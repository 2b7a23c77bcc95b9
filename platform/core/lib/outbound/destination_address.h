#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ovplat::core {

// The type byte each protocol gives the three forms of a destination.
struct AddressCodes {
  char v4, v6, name;
};
inline constexpr AddressCodes kSocksAddressCodes{'\x01', '\x04', '\x03'};  // SOCKS5, Shadowsocks, Trojan
inline constexpr AddressCodes kV2AddressCodes{'\x01', '\x03', '\x02'};     // VMess, VLESS
inline constexpr AddressCodes kTuicAddressCodes{'\x01', '\x02', '\x00'};   // TUIC

// A destination as request heads carry it: the form's type byte, then four bytes for IPv4,
// sixteen for IPv6, or a length byte and the name. Throws std::invalid_argument for a name that
// is empty or longer than 255 bytes.
std::string destinationAddress(const std::string& host, AddressCodes codes);

// The SOCKS5 form of a destination: type, address, big-endian port. Throws
// std::invalid_argument for a name that is empty or longer than 255 bytes.
std::string socksAddress(const std::string& host, uint16_t port);
// The SOCKS5 form at the start of `bytes` read back; `size` is how many bytes it takes. False
// when malformed or cut short.
bool parseSocksAddress(std::string_view bytes, std::string& host, uint16_t& port, size_t& size);
// The same for a form whose type bytes are `codes`.
bool parseAddress(std::string_view bytes, AddressCodes codes, std::string& host, uint16_t& port, size_t& size);

}  // namespace ovplat::core
