#pragma once

// The bits of the DNS message format that the resolver and the DNS server both read.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ovplat::core::dnswire {

constexpr uint16_t kTypeA = 1, kTypeAAAA = 28;

// The big-endian 16-bit field at `at`; the caller has checked that two bytes are there.
inline uint16_t be16(const std::string& m, size_t at) { return uint16_t(uint8_t(m[at]) << 8 | uint8_t(m[at + 1])); }

}  // namespace ovplat::core::dnswire
