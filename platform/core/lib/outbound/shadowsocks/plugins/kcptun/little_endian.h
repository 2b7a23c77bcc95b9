/*
 * Reads and writes 16- and 32-bit integers a byte at a time, so neither the host's byte order nor
 * the pointer's alignment matters; the caller provides 2 or 4 accessible bytes.
 */
#pragma once

// The little-endian fields of kcptun's layers.

#include <cstdint>

namespace ovplat::core::kcptun {

inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
inline void putLe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void putLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace ovplat::core::kcptun
