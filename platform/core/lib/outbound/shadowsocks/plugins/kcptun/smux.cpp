/*
 * Builds smux frames for sending and cuts received bytes back into frames. The reader gathers
 * input in one buffer and moves an offset past each frame it hands out, so a frame's data points
 * into that buffer and must be used before take() moves it.
 */
#include "platform/core/lib/outbound/shadowsocks/plugins/kcptun/smux.h"

#include "platform/core/lib/outbound/shadowsocks/plugins/kcptun/little_endian.h"

namespace ovplat::core::kcptun {

void appendSmuxFrame(std::vector<uint8_t>& out, uint8_t version, SmuxCmd cmd, uint32_t stream, const uint8_t* data, size_t size) {
  out.push_back(version);
  out.push_back(uint8_t(cmd));
  // The length field has 16 bits, so the caller keeps size at or below 65535.
  out.push_back(uint8_t(size));
  out.push_back(uint8_t(size >> 8));
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(stream >> (8 * i)));
  if (size > 0) out.insert(out.end(), data, data + size);
}

void SmuxReader::take(const uint8_t* data, size_t size) {
  // What was read is let go before more comes in.
  if (_at > 0 && _at * 2 >= _bytes.size()) {
    _bytes.erase(_bytes.begin(), _bytes.begin() + ptrdiff_t(_at));
    _at = 0;
  }
  _bytes.insert(_bytes.end(), data, data + size);
}

bool SmuxReader::next(SmuxFrame& frame, bool& broken) {
  broken = false;
  if (held() < kSmuxHeader) return false;
  const uint8_t* p = _bytes.data() + _at;
  if (p[0] != _version || p[1] > uint8_t(_version >= 2 ? SmuxCmd::upd : SmuxCmd::nop)) {
    broken = true;
    return false;
  }
  const size_t length = le16(p + 2);
  // _at has not moved yet, so the same header is parsed again once take() has brought the rest.
  if (held() < kSmuxHeader + length) return false;
  frame.cmd = SmuxCmd(p[1]);
  frame.stream = le32(p + 4);
  frame.data = p + kSmuxHeader;
  frame.size = length;
  _at += kSmuxHeader + length;
  return true;
}

}  // namespace ovplat::core::kcptun
