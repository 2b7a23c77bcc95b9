#pragma once

// smux (version 1), the streams of one KCP session:
//   frame = ver 1 | cmd 1 (0 SYN, 1 FIN, 2 PSH, 3 NOP) | length 2 LE | stream 4 LE | data
// SYN opens a stream (the client's ids odd, from 3), PSH carries its bytes, FIN ends it, NOP
// keeps the session alive. The server ends a stream whole at either side's FIN.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ovplat::core::kcptun {

enum class SmuxCmd : uint8_t { syn = 0, fin = 1, psh = 2, nop = 3 };

constexpr size_t kSmuxHeader = 8;
constexpr uint8_t kSmuxVersion = 1;

void appendSmuxFrame(std::vector<uint8_t>& out, SmuxCmd cmd, uint32_t stream, const uint8_t* data = nullptr, size_t size = 0);

struct SmuxFrame {
  SmuxCmd cmd;
  uint32_t stream;
  const uint8_t* data;
  size_t size;
};

// Cuts the session's byte stream into frames.
class SmuxReader {
public:
  // Takes the next bytes (appended to what is held).
  void take(const uint8_t* data, size_t size);
  // The next whole frame, valid until the next call; false when none is whole yet. Sets
  // `broken` for a frame of another version or an unknown command.
  bool next(SmuxFrame& frame, bool& broken);
  size_t held() const { return _bytes.size() - _at; }

private:
  std::vector<uint8_t> _bytes;
  size_t _at = 0;
};

}  // namespace ovplat::core::kcptun
