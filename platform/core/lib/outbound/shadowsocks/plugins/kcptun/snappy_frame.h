#pragma once

// The snappy framing format over a byte stream (below smux unless "nocomp"):
//   stream   = identifier chunk (ff 06 00 00 "sNaPpY") first, then chunks
//   chunk    = type 1 | length 3 LE | body
//   00 compressed: masked CRC-32C 4 LE of the uncompressed bytes | snappy block
//   01 uncompressed: masked CRC-32C 4 LE | the bytes      (at most 65 536 of them a chunk)
//   fe padding and 80..fd skippable are skipped; 02..7f are refused.
// Masked CRC = ((crc >> 15) | (crc << 17)) + 0xa282ead8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ovplat::core::kcptun {

uint32_t crc32c(const uint8_t* data, size_t size);
uint32_t maskedCrc(const uint8_t* data, size_t size);

class SnappyWriter {
public:
  // Appends the chunks of `size` bytes to `out` (the identifier before the first): compressed
  // where that saves an eighth, as they are otherwise.
  void write(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

  static constexpr size_t kMaxChunk = 65536;

private:
  bool _started = false;
  std::string _block;
};

class SnappyReader {
public:
  // Takes the stream's next bytes; appends what they decode to to `out`. False (and from then
  // on) when the stream is corrupt: a bad CRC, block or chunk type, or no identifier first.
  bool read(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

private:
  bool _started = false, _broken = false;
  std::vector<uint8_t> _pending;  // an unfinished chunk
  std::string _plain;
};

}  // namespace ovplat::core::kcptun
