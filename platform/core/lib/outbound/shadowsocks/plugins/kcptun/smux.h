#pragma once

// smux, the streams of one KCP session:
//   frame = ver 1 | cmd 1 (0 SYN, 1 FIN, 2 PSH, 3 NOP, 4 UPD) | length 2 LE | stream 4 LE | data
// SYN opens a stream (the client's ids odd, from 3), PSH carries its bytes, FIN ends it, NOP
// keeps the session alive. The server ends a stream whole at either side's FIN. Version 2 adds
// each stream's window: UPD = consumed 4 LE | window 4 LE, the bytes its reader has taken so far
// (wrapping) and how many it takes beyond them; a sender keeps what it sent minus the peer's
// consumed within the peer's window (256 KiB until its first UPD).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovplat::core::kcptun {

enum class SmuxCmd : uint8_t { syn = 0, fin = 1, psh = 2, nop = 3, upd = 4 };

constexpr size_t kSmuxHeader = 8;
constexpr uint32_t kSmuxInitialWindow = 262144;

void appendSmuxFrame(std::vector<uint8_t>& out, uint8_t version, SmuxCmd cmd, uint32_t stream, const uint8_t* data = nullptr,
                     size_t size = 0);

struct SmuxFrame {
  SmuxCmd cmd;
  uint32_t stream;
  const uint8_t* data;
  size_t size;
};

// Cuts the session's byte stream into frames.
class SmuxReader {
public:
  explicit SmuxReader(uint8_t version) : _version(version) {}
  // Takes the next bytes (appended to what is held).
  void take(const uint8_t* data, size_t size);
  // The next whole frame, valid until the next call; false when none is whole yet. Sets
  // `broken` for a frame of another version or a command it does not have.
  bool next(SmuxFrame& frame, bool& broken);
  size_t held() const { return _bytes.size() - _at; }

private:
  uint8_t _version;
  std::vector<uint8_t> _bytes;
  size_t _at = 0;
};

}  // namespace ovplat::core::kcptun
