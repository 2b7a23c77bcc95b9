/*
 * Encodes bytes as checksummed snappy chunks and decodes such chunks from input cut at arbitrary
 * places. The writer emits the identifier once and then chooses compressed or plain form chunk by
 * chunk. The reader keeps an unfinished chunk between calls and releases bytes only after their
 * checksum matches. Both hold the state of one stream, so an object serves one direction of one
 * connection.
 */
#include "platform/core/lib/outbound/shadowsocks/plugins/kcptun/snappy_frame.h"

#include <snappy.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/core/lib/outbound/shadowsocks/plugins/kcptun/little_endian.h"

namespace ovplat::core::kcptun {

namespace {

constexpr uint8_t kIdentifier[] = {0xff, 0x06, 0x00, 0x00, 's', 'N', 'a', 'P', 'p', 'Y'};
constexpr uint8_t kCompressed = 0x00, kUncompressed = 0x01, kIdentifierType = 0xff;
constexpr size_t kMaxChunkBody = (1 << 24) - 1;

const std::array<uint32_t, 256>& crcTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // The polynomial is in bit-reversed form, which fits the right shifts here and in crc32c().
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0x82f63b78u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

}  // namespace

uint32_t crc32c(const uint8_t* data, size_t size) {
  const auto& table = crcTable();
  uint32_t c = 0xffffffffu;
  for (size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xff] ^ (c >> 8);
  return ~c;
}

uint32_t maskedCrc(const uint8_t* data, size_t size) {
  const uint32_t c = crc32c(data, size);
  return ((c >> 15) | (c << 17)) + 0xa282ead8u;
}

void SnappyWriter::write(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  if (!_started) {
    out.insert(out.end(), std::begin(kIdentifier), std::end(kIdentifier));
    _started = true;
  }
  while (size > 0) {
    const size_t part = std::min(size, kMaxChunk);
    snappy::Compress(reinterpret_cast<const char*>(data), part, &_block);
    // For a full chunk of 65536 bytes the limit is 57344: a block of 57343 goes out compressed,
    // one of 57344 does not.
    const bool compress = _block.size() < part - part / 8;
    // The length covers the 4 checksum bytes too: a full plain chunk has 65540, written as 04 00
    // 01.
    const size_t body = 4 + (compress ? _block.size() : part);
    out.push_back(compress ? kCompressed : kUncompressed);
    for (int i = 0; i < 3; ++i) out.push_back(uint8_t(body >> (8 * i)));
    const uint32_t crc = maskedCrc(data, part);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(crc >> (8 * i)));
    if (compress) out.insert(out.end(), _block.begin(), _block.end());
    else out.insert(out.end(), data, data + part);
    data += part;
    size -= part;
  }
}

bool SnappyReader::read(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  if (_broken) return false;
  _pending.insert(_pending.end(), data, data + size);
  size_t at = 0;
  // The failure is permanent, but chunks decoded earlier in the same call have already been
  // appended to out and stay there.
  auto fail = [&] {
    _broken = true;
    _pending.clear();
    return false;
  };
  while (_pending.size() - at >= 4) {
    const uint8_t* chunk = _pending.data() + at;
    const uint8_t type = chunk[0];
    const size_t length = size_t(chunk[1]) | size_t(chunk[2]) << 8 | size_t(chunk[3]) << 16;
    if (length > kMaxChunkBody) return fail();
    // The unfinished chunk stays in _pending from its header on, and the next call parses it again
    // from there.
    if (_pending.size() - at - 4 < length) break;
    const uint8_t* body = chunk + 4;
    if (type == kIdentifierType) {
      // The identifier may come again later in the stream, but must have the same six bytes each
      // time. The offset of 4 skips the chunk header in kIdentifier.
      if (length != 6 || std::memcmp(body, kIdentifier + 4, 6) != 0) return fail();
      _started = true;
    } else if (!_started) {
      return fail();
    } else if (type == kCompressed || type == kUncompressed) {
      if (length < 4) return fail();
      const uint8_t* bytes = body + 4;
      const size_t n = length - 4;
      const uint8_t* plain = bytes;
      size_t plainSize = n;
      if (type == kCompressed) {
        size_t expanded = 0;
        // The size the block declares is checked before it is expanded, so a small block cannot
        // make _plain grow beyond one chunk.
        if (!snappy::GetUncompressedLength(reinterpret_cast<const char*>(bytes), n, &expanded) || expanded > SnappyWriter::kMaxChunk ||
            !snappy::Uncompress(reinterpret_cast<const char*>(bytes), n, &_plain))
          return fail();
        plain = reinterpret_cast<const uint8_t*>(_plain.data());
        plainSize = _plain.size();
      } else if (n > SnappyWriter::kMaxChunk) {
        return fail();
      }
      if (maskedCrc(plain, plainSize) != le32(body)) return fail();
      out.insert(out.end(), plain, plain + plainSize);
    } else if (type < 0x80) {
      return fail();  // reserved, unskippable
    }
    // Skippable chunks reach this point too, passed over by their length alone without a checksum
    // test.
    at += 4 + length;
  }
  _pending.erase(_pending.begin(), _pending.begin() + ptrdiff_t(at));
  return true;
}

}  // namespace ovplat::core::kcptun
