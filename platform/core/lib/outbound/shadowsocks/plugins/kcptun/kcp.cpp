/*
 * Runs one KCP conversation in stream mode: a reliable byte stream over datagrams that may be
 * lost, repeated or reordered. Bytes given to send() wait in `_sendQueue` until flush() numbers
 * them and moves them to `_sendBuffer`, where they stay until input() sees them acknowledged.
 * Arriving segments are sorted in `_receiveBuffer` and pass in order to `_receiveQueue`, which
 * receive() empties. Nothing is sent outside flush(), so the owner has to call it regularly, and
 * soon when `_wantsFlush` is set. Time comes in as `now`, and it and the sequence numbers are
 * compared by wrapping difference.
 */
#include "platform/core/lib/outbound/shadowsocks/plugins/kcptun/kcp.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "platform/core/lib/outbound/shadowsocks/plugins/kcptun/little_endian.h"

namespace ovplat::core::kcptun {

namespace {

constexpr uint32_t kRtoNoDelay = 30, kRtoMin = 100, kRtoMax = 60000;
constexpr uint32_t kProbeInit = 7000, kProbeLimit = 120000;
constexpr uint32_t kAskSend = 1, kAskTell = 2;

void append32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
// Whether a comes before b on the wrapping sequence and clock.
bool before(uint32_t a, uint32_t b) { return int32_t(a - b) < 0; }

}  // namespace

Kcp::Kcp(uint32_t conv, const KcpTuning& tuning, Output output)
    : _conv(conv),
      _t(tuning),
      _output(std::move(output)),
      _mss(tuning.mtu - uint32_t(kHeader)),
      _sendWindow(tuning.sendWindow),
      _receiveWindow(tuning.receiveWindow),
      _remoteWindow(tuning.receiveWindow),
      _minRto(tuning.nodelay ? kRtoNoDelay : kRtoMin) {
  _buffer.reserve(_t.mtu);
}

// Counts only segments ready for receive(); those waiting behind a gap do not narrow the window.
uint16_t Kcp::unusedWindow() const {
  return _receiveQueue.size() < _receiveWindow ? uint16_t(_receiveWindow - _receiveQueue.size()) : 0;
}

// First sample 100: srtt 100, rttvar 50, rto 100 + 200 = 300. A next sample of 140 gives rttvar
// (150 + 40) / 4 = 47, srtt (700 + 140) / 8 = 105 and rto 293, if the interval is no more than
// 188. srtt is kept at 1 or more because 0 marks that no sample was taken.
void Kcp::updateRtt(int32_t rtt) {
  if (_srtt == 0) {
    _srtt = rtt;
    _rttvar = rtt / 2;
  } else {
    const int32_t delta = std::abs(rtt - _srtt);
    _rttvar = (3 * _rttvar + delta) / 4;
    _srtt = std::max((7 * _srtt + rtt) / 8, 1);
  }
  const uint32_t rto = uint32_t(_srtt) + std::max(_t.interval, uint32_t(4 * _rttvar));
  _rto = std::clamp(rto, _minRto, kRtoMax);
}

void Kcp::dropAcked(uint32_t una) {
  while (!_sendBuffer.empty() && before(_sendBuffer.front().sn, una)) _sendBuffer.pop_front();
  // The oldest segment still unacknowledged, or the next number to be given when none is in
  // flight.
  _sendUna = _sendBuffer.empty() ? _sendNext : _sendBuffer.front().sn;
}

void Kcp::ack(uint32_t sn) {
  // Ignores numbers already settled and numbers not yet sent.
  if (before(sn, _sendUna) || !before(sn, _sendNext)) return;
  for (auto it = _sendBuffer.begin(); it != _sendBuffer.end(); ++it) {
    if (it->sn == sn) {
      _sendBuffer.erase(it);
      break;
    }
    if (before(sn, it->sn)) break;
  }
  _sendUna = _sendBuffer.empty() ? _sendNext : _sendBuffer.front().sn;
}

void Kcp::takeData(uint32_t sn, const uint8_t* data, size_t size) {
  if (!before(sn, _receiveNext + _receiveWindow) || before(sn, _receiveNext)) return;
  // Searches from the back, since a new segment usually belongs near the end. The buffer stays
  // sorted and free of duplicates.
  auto it = _receiveBuffer.end();
  while (it != _receiveBuffer.begin() && !before(std::prev(it)->sn, sn)) {
    --it;
    if (it->sn == sn) return;  // a duplicate
  }
  Segment segment;
  segment.sn = sn;
  segment.data.assign(data, data + size);
  _receiveBuffer.insert(it, std::move(segment));
  // With 5 expected and 6 and 7 buffered, the arrival of 5 releases all three. What a full queue
  // cannot take stays here until receive() makes room.
  while (!_receiveBuffer.empty() && _receiveBuffer.front().sn == _receiveNext && _receiveQueue.size() < _receiveWindow) {
    _receiveQueue.push_back(std::move(_receiveBuffer.front().data));
    _receiveBuffer.pop_front();
    ++_receiveNext;
  }
}

// A datagram may carry several segments. On false, the segments before the bad one have already
// taken effect.
bool Kcp::input(const uint8_t* data, size_t size, uint32_t now) {
  if (size < kHeader) return false;
  const uint32_t unaBefore = _sendUna;
  bool acked = false;
  uint32_t latestAck = 0;
  while (size >= kHeader) {
    if (le32(data) != _conv) return false;
    const uint8_t cmd = data[4];
    const uint32_t wnd = uint32_t(le16(data + 6)), ts = le32(data + 8), sn = le32(data + 12), una = le32(data + 16);
    const uint32_t length = le32(data + 20);
    if (size - kHeader < length || cmd < kPush || cmd > kTell) return false;
    const uint8_t* body = data + kHeader;
    _heard = true;
    _remoteWindow = wnd;
    dropAcked(una);
    if (cmd == kAck) {
      // An acknowledgement echoes the time this side stamped on the segment, so the difference is
      // a round trip; a stamp later than `now` is not used.
      if (!before(now, ts)) updateRtt(int32_t(now - ts));
      ack(sn);
      if (!acked || before(latestAck, sn)) latestAck = sn;
      acked = true;
    } else if (cmd == kPush) {
      if (before(sn, _receiveNext + _receiveWindow)) {
        // Acknowledged even when it is an old duplicate, because the first acknowledgement may
        // have been lost and the peer would go on resending. A segment beyond the window gets
        // none, so the peer sends it again later.
        _acks.emplace_back(sn, ts);
        takeData(sn, body, length);
      }
    } else if (cmd == kAsk) {
      _probe |= kAskTell;
    }
    data += kHeader + length;
    size -= kHeader + length;
  }
  // Segments older than the newest one acknowledged were overtaken. Each is counted once per
  // datagram, however many acknowledgements it carried; flush() resends early on this count.
  if (acked)
    for (Segment& segment : _sendBuffer) {
      if (!before(segment.sn, latestAck)) break;
      ++segment.fastAck;
    }
  // The window grows only when the oldest unacknowledged number moved forward: by one segment
  // below the threshold, above it through the byte count `_incr`. With an mss of 1376 and `_incr`
  // at 5504, a step adds 344 + 86 bytes.
  if (!_t.noCongestion && before(unaBefore, _sendUna) && _cwnd < _remoteWindow) {
    if (_cwnd < _ssthresh) {
      ++_cwnd;
      _incr += _mss;
    } else {
      _incr = std::max(_incr, _mss);
      _incr += (_mss * _mss) / _incr + _mss / 16;
      if ((_cwnd + 1) * _mss <= _incr) _cwnd = (_incr + _mss - 1) / std::max<uint32_t>(_mss, 1);
    }
    if (_cwnd > _remoteWindow) {
      _cwnd = _remoteWindow;
      _incr = _remoteWindow * _mss;
    }
  }
  if ((_t.ackNoDelay && !_acks.empty()) || _probe) _wantsFlush = true;
  return true;
}

void Kcp::send(const uint8_t* data, size_t size) {
  // Only segments still queued may be topped up; those in `_sendBuffer` have their number and may
  // be out. With an mss of 1376 and 1000 bytes in the last one, 500 more split into 376 and 124.
  if (!_sendQueue.empty() && _sendQueue.back().data.size() < _mss) {
    std::vector<uint8_t>& last = _sendQueue.back().data;
    const size_t part = std::min(size, _mss - last.size());
    last.insert(last.end(), data, data + part);
    data += part;
    size -= part;
  }
  while (size > 0) {
    const size_t part = std::min<size_t>(size, _mss);
    Segment& segment = _sendQueue.emplace_back();
    segment.data.assign(data, data + part);
    data += part;
    size -= part;
  }
}

bool Kcp::receive(std::vector<uint8_t>& into) {
  if (_receiveQueue.empty()) return false;
  // Read before the pop, which would hide that the queue was full.
  const bool full = _receiveQueue.size() >= _receiveWindow;
  const std::vector<uint8_t>& front = _receiveQueue.front();
  into.insert(into.end(), front.begin(), front.end());
  _receiveQueue.pop_front();
  while (!_receiveBuffer.empty() && _receiveBuffer.front().sn == _receiveNext && _receiveQueue.size() < _receiveWindow) {
    _receiveQueue.push_back(std::move(_receiveBuffer.front().data));
    _receiveBuffer.pop_front();
    ++_receiveNext;
  }
  // The window the peer saw as shut opens again: tell it at once.
  if (full && _receiveQueue.size() < _receiveWindow) {
    _probe |= kAskTell;
    _wantsFlush = true;
  }
  return true;
}

void Kcp::encode(uint8_t cmd, uint32_t sn, uint32_t ts, const uint8_t* data, size_t size) {
  // Segments share a datagram while they fit. A payload is at most mtu less the header, so one
  // always fits an empty buffer.
  if (_buffer.size() + kHeader + size > _t.mtu) emit();
  append32(_buffer, _conv);
  _buffer.push_back(cmd);
  _buffer.push_back(0);  // frg: stream mode
  const uint16_t wnd = unusedWindow();
  _buffer.push_back(uint8_t(wnd));
  _buffer.push_back(uint8_t(wnd >> 8));
  append32(_buffer, ts);
  append32(_buffer, sn);
  // Every segment, whatever its command, also acknowledges everything before this number.
  append32(_buffer, _receiveNext);
  append32(_buffer, uint32_t(size));
  _buffer.insert(_buffer.end(), data, data + size);
}

void Kcp::emit() {
  if (_buffer.empty()) return;
  _output(_buffer.data(), _buffer.size());
  // The buffer is reused for the next datagram, so the output must be done with the bytes when it
  // returns.
  _buffer.clear();
}

void Kcp::flush(uint32_t now) {
  _wantsFlush = false;
  for (const auto& [sn, ts] : _acks) encode(kAck, sn, ts, nullptr, 0);
  _acks.clear();
  // The peer's window is shut, and the message reopening it may get lost, so it is asked: first
  // after 7000, then after 10500, 15750 and so on up to 120000. The first flush that sees the zero
  // only starts the wait.
  if (_remoteWindow == 0) {
    if (_probeWait == 0) {
      _probeWait = kProbeInit;
      _probeAt = now + _probeWait;
    } else if (!before(now, _probeAt)) {
      _probeWait = std::clamp(_probeWait + _probeWait / 2, kProbeInit, kProbeLimit);
      _probeAt = now + _probeWait;
      _probe |= kAskSend;
    }
  } else {
    _probeWait = _probeAt = 0;
  }
  if (_probe & kAskSend) encode(kAsk, 0, now, nullptr, 0);
  if (_probe & kAskTell) encode(kTell, 0, now, nullptr, 0);
  _probe = 0;

  uint32_t cwnd = std::min(_sendWindow, _remoteWindow);
  if (!_t.noCongestion) cwnd = std::min(cwnd, _cwnd);
  // With `_sendUna` 10, `_sendNext` 12 and a window of 4, segments 12 and 13 may join. Numbers are
  // given only here, which keeps `_sendBuffer` sorted.
  while (before(_sendNext, _sendUna + cwnd) && !_sendQueue.empty()) {
    Segment& segment = _sendBuffer.emplace_back(std::move(_sendQueue.front()));
    _sendQueue.pop_front();
    segment.sn = _sendNext++;
  }
  const uint32_t resent = _t.resend > 0 ? uint32_t(_t.resend) : 0xffffffffu;
  // Outside nodelay the first wait is an eighth longer: 225 for an rto of 200.
  const uint32_t rtoMin = _t.nodelay ? 0 : _rto >> 3;
  bool lost = false, change = false;
  for (Segment& segment : _sendBuffer) {
    bool due = false;
    if (segment.sends == 0) {
      due = true;
      segment.rto = _rto;
      segment.resendAt = now + segment.rto + rtoMin;
    } else if (!before(now, segment.resendAt)) {
      due = lost = true;
      // Repeated timeouts stretch the wait: 200, 300, 450 with nodelay, otherwise at least
      // doubling each time.
      segment.rto += _t.nodelay ? segment.rto / 2 : std::max(segment.rto, _rto);
      segment.rto = std::min(segment.rto, kRtoMax);
      segment.resendAt = now + segment.rto;
    } else if (segment.fastAck >= resent) {
      due = change = true;
      segment.fastAck = 0;
      segment.resendAt = now + segment.rto;
    }
    if (!due) continue;
    ++segment.sends;
    // Stamped anew on each sending, so the echoed time measures this one.
    segment.ts = now;
    encode(kPush, segment.sn, segment.ts, segment.data.data(), segment.data.size());
  }
  emit();
  if (_t.noCongestion) return;
  // Early resends halve the window rather than close it: 20 in flight with a resend of 2 give a
  // threshold of 10 and a window of 12.
  if (change) {
    _ssthresh = std::max<uint32_t>((_sendNext - _sendUna) / 2, 2);
    _cwnd = _ssthresh + resent;
    _incr = _cwnd * _mss;
  }
  // Handled after the milder case so that a timeout overrides it and growth restarts from one
  // segment.
  if (lost) {
    _ssthresh = std::max<uint32_t>(cwnd / 2, 2);
    _cwnd = 1;
    _incr = _mss;
  }
  // A window of 0 would let no new segment out.
  if (_cwnd < 1) {
    _cwnd = 1;
    _incr = _mss;
  }
}

}  // namespace ovplat::core::kcptun
