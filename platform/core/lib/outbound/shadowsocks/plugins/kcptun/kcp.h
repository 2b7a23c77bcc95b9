#pragma once

// KCP: an ARQ over datagrams, in stream mode (every segment a piece of one byte stream, frg 0).
//   segment = conv 4 | cmd 1 (81 push, 82 ack, 83 window probe, 84 window tell) | frg 1
//             | wnd 2 | ts 4 | sn 4 | una 4 | len 4 | data           (all LE, 24-byte header)
// Pure: the caller feeds it datagrams and the time (ms, wrapping), calls flush() on its timer
// and sends what `output` is given.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace ovplat::core::kcptun {

struct KcpTuning {
  int nodelay = 0;          // 1: minimum RTO of 30 ms and slower RTO growth
  uint32_t interval = 50;   // ms between flushes
  int resend = 0;           // fast resend after this many later ACKs; 0 off
  bool noCongestion = false;
  uint32_t sendWindow = 128, receiveWindow = 512;  // segments
  uint32_t mtu = 1350;      // of a datagram of segments
  bool ackNoDelay = false;  // flush ACKs as soon as a datagram's segments are taken
};

class Kcp {
public:
  using Output = std::function<void(const uint8_t* data, size_t size)>;
  Kcp(uint32_t conv, const KcpTuning& tuning, Output output);

  // A datagram's segments; false when it is not of this conversation or malformed.
  bool input(const uint8_t* data, size_t size, uint32_t now);
  // Queues bytes to send.
  void send(const uint8_t* data, size_t size);
  // Takes the next received bytes in order into `into` (appended); false when none are ready.
  bool receive(std::vector<uint8_t>& into);
  // Sends what is due at `now`: ACKs, window probes, new and resent segments.
  void flush(uint32_t now);

  // Segments queued or in flight, not yet acknowledged.
  size_t waiting() const { return _sendQueue.size() + _sendBuffer.size(); }
  uint32_t sendWindow() const { return _sendWindow; }
  // Whether the peer acknowledged anything of ours or sent anything.
  bool heard() const { return _heard; }
  // Set when input() or receive() left something for flush() to send at once.
  bool wantsFlush() const { return _wantsFlush; }
  uint32_t mss() const { return _mss; }

  static constexpr size_t kHeader = 24;
  static constexpr uint8_t kPush = 81, kAck = 82, kAsk = 83, kTell = 84;

private:
  struct Segment {
    uint32_t sn = 0, ts = 0, resendAt = 0, rto = 0;
    uint32_t fastAck = 0, sends = 0;
    std::vector<uint8_t> data;
  };
  void encode(uint8_t cmd, uint32_t sn, uint32_t ts, const uint8_t* data, size_t size);
  void emit();
  void updateRtt(int32_t rtt);
  void dropAcked(uint32_t una);
  void ack(uint32_t sn);
  void takeData(uint32_t sn, const uint8_t* data, size_t size);
  uint16_t unusedWindow() const;

  uint32_t _conv;
  KcpTuning _t;
  Output _output;
  uint32_t _mss;
  uint32_t _sendUna = 0, _sendNext = 0, _receiveNext = 0;
  uint32_t _sendWindow, _receiveWindow, _remoteWindow;
  uint32_t _cwnd = 1, _ssthresh = 2, _incr = 0;
  int32_t _srtt = 0, _rttvar = 0;
  uint32_t _rto = 200, _minRto;
  uint32_t _probe = 0, _probeAt = 0, _probeWait = 0;
  bool _heard = false, _wantsFlush = false;
  std::deque<Segment> _sendQueue, _sendBuffer;
  std::deque<Segment> _receiveBuffer;  // out of order, by sn
  std::deque<std::vector<uint8_t>> _receiveQueue;  // in order, not yet taken
  std::vector<std::pair<uint32_t, uint32_t>> _acks;  // sn, ts
  std::vector<uint8_t> _buffer;  // the datagram being filled
};

}  // namespace ovplat::core::kcptun
