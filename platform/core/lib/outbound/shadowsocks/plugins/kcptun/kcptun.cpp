/*
 * Carries TCP client streams over one or more KCP sessions to a kcptun server. connect() reads the
 * plugin options, picks a session from a per-loop pool, and swaps the caller's socket for one end
 * of a local socket pair. The session reads the other end, wraps the bytes in smux frames,
 * compresses them unless nocomp is set, and passes them through KCP, FEC and encryption to a UDP
 * socket; incoming datagrams take the reverse path. A timer drives resends, keepalives and expiry.
 * The state is shared without locks, so a session's work has to stay on its one event loop.
 */
#include "platform/core/lib/outbound/shadowsocks/plugins/kcptun/kcptun.h"

#include <boost/asio/ip/udp.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <openssl/rand.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>

#include "platform/core/lib/outbound/outbound.h"
#include "platform/core/lib/outbound/shadowsocks/plugins/kcptun/crypt_fec.h"
#include "platform/core/lib/outbound/shadowsocks/plugins/kcptun/kcp.h"
#include "platform/core/lib/outbound/shadowsocks/plugins/kcptun/little_endian.h"
#include "platform/core/lib/outbound/shadowsocks/plugins/kcptun/smux.h"
#include "platform/core/lib/outbound/shadowsocks/plugins/kcptun/snappy_frame.h"
#include "platform/core/lib/outbound/udp_outbound.h"
#include "platform/core/lib/relay/socket_mark.h"

namespace ovplat::core::kcptun {

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;
using namespace std::chrono_literals;

namespace {

constexpr auto kAnswerTime = 4s;        // for a new session's first answer
constexpr auto kSilenceLimit = 30s;      // nothing heard this long: the session is gone
constexpr auto kIdleLimit = 120s;        // no streams this long: the session ends (a new one comes when needed)
constexpr size_t kHold = 1 << 20;        // bytes held for one stream's client before KCP waits
// Has to stay above the largest "mtu" that readOptions() takes, 1500, since UDP cuts off what does
// not fit the receive buffer.
constexpr size_t kMaxDatagram = 2048;
constexpr const char* kNoAnswer = "no KCP answer: key, crypt, FEC or nocomp mismatch";

struct ModeTuning {
  const char* name;
  int nodelay, interval, resend, nc;
};
// Columns are nodelay, interval in ms, resend and nc. "manual" is left out on purpose: start()
// begins with the four numbers from the options and replaces them only when a name here matches.
constexpr ModeTuning kModes[] = {
    {"normal", 0, 40, 2, 1}, {"fast", 0, 30, 2, 1}, {"fast2", 1, 20, 2, 1}, {"fast3", 1, 10, 2, 1}};

// The cast keeps the low 32 bits, so the value wraps about every 49.7 days. Kcp expects such a
// wrapping clock; compare two of these values by their difference, not by size.
uint32_t nowMs() {
  return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

}  // namespace

// Returns the options with defaults for what was not written, or nullopt with the reason in `why`.
// Keys that are not looked up here are passed over without an error.
std::optional<Options> readOptions(const ProxyDef::PluginOptions& written, std::string& why) {
  Options o;
  const auto& values = written.values;
  auto text = [&](const char* key, std::string& into) {
    if (auto it = values.find(key); it != values.end()) into = it->second;
  };
  // True when the key is absent, which leaves the default, or when the whole text is a number in
  // range. On false, `into` is unchanged and `why` is set.
  auto number = [&](const char* key, int64_t& into, int64_t low, int64_t high) {
    const auto it = values.find(key);
    if (it == values.end()) return true;
    size_t used = 0;
    int64_t value = 0;
    try {
      value = std::stoll(it->second, &used);
    } catch (const std::exception&) {
      // stoll throws both for text without a number and for one beyond 64 bits. Zero characters
      // used then fails the length check below, so both end in the same message.
      used = 0;
    }
    // The length check refuses trailing text: "40ms" gives 40 with 2 of 4 characters used. Empty
    // text needs its own test because its length of 0 equals `used` after the throw.
    if (used != it->second.size() || it->second.empty() || value < low || value > high) {
      why = std::string(key) + " \"" + it->second + "\" is not a number from " + std::to_string(low) + " to " + std::to_string(high);
      return false;
    }
    into = value;
    return true;
  };
  auto flag = [&](const char* key, bool& into) {
    const auto it = values.find(key);
    if (it == values.end()) return true;
    if (it->second == "true" || it->second == "1") into = true;
    else if (it->second == "false" || it->second == "0") into = false;
    else {
      why = std::string(key) + " \"" + it->second + "\" is not true or false";
      return false;
    }
    return true;
  };
  text("key", o.key);
  text("crypt", o.crypt);
  if (!written.mode.empty()) o.mode = written.mode;
  // The && chain stops at the first bad value, so `why` names that one and the later keys are not
  // read.
  const bool read = number("conn", o.conn, 1, 64) && number("autoexpire", o.autoexpire, 0, 1 << 30) &&
                    number("scavengettl", o.scavengettl, -1, 1 << 30) && number("mtu", o.mtu, 64, 1500) &&
                    number("sndwnd", o.sndwnd, 1, 65535) && number("rcvwnd", o.rcvwnd, 1, 65535) && number("datashard", o.datashard, 0, 255) &&
                    number("parityshard", o.parityshard, 0, 255) && number("dscp", o.dscp, 0, 63) && flag("nocomp", o.nocomp) &&
                    flag("acknodelay", o.acknodelay) && number("nodelay", o.nodelay, 0, 2) && number("interval", o.interval, 1, 5000) &&
                    number("resend", o.resend, 0, 1 << 16) && number("nc", o.nc, 0, 1) && number("sockbuf", o.sockbuf, 0, 1 << 30) &&
                    number("smuxver", o.smuxver, 1, 2) && number("smuxbuf", o.smuxbuf, 1024, int64_t(1) << 32) &&
                    number("framesize", o.framesize, 64, 65535) && number("streambuf", o.streambuf, 1024, int64_t(1) << 32) &&
                    number("keepalive", o.keepalive, 1, 3600) && number("ratelimit", o.ratelimit, 0, int64_t(1) << 40);
  if (!read) return std::nullopt;
  if (std::string refusal = cryptRefusal(o.crypt); !refusal.empty()) {
    why = std::move(refusal);
    return std::nullopt;
  }
  // The mode decides four tuning numbers in start(), where an unknown name would silently act as
  // "manual"; it is refused here instead.
  if (o.mode != "manual" && std::none_of(std::begin(kModes), std::end(kModes), [&](const ModeTuning& m) { return o.mode == m.name; })) {
    why = "mode \"" + o.mode + "\" is not one of normal, fast, fast2, fast3, manual";
    return std::nullopt;
  }
  if (o.ratelimit != 0) {
    why = "ratelimit is not carried out";
    return std::nullopt;
  }
  // For example, 255 data and 1 parity shards make 256 and pass, while 255 and 2 are refused. Data
  // shards with no parity also pass; the Session constructor then leaves FEC off.
  if (o.datashard + o.parityshard > 256 || (o.parityshard > 0 && o.datashard == 0)) {
    why = "datashard and parityshard make more than 256 shards, or parity without data";
    return std::nullopt;
  }
  return o;
}

namespace {

// One KCP session to the plugin's server and its smux streams, on one event loop.
class Session : public std::enable_shared_from_this<Session> {
public:
  Session(asio::any_io_executor executor, ProxyDef proxy, Options options)
      : _executor(executor),
        _proxy(std::move(proxy)),
        _o(std::move(options)),
        _key(deriveKey(_o.key)),
        _crypt(_o.crypt, _key),
        _socket(executor),
        _ticker(executor),
        _changed(executor),
        _born(std::chrono::steady_clock::now()),
        _smuxIn(uint8_t(_o.smuxver)) {
    // With an expiry that does not come, this timer serves as a condition variable: cancel() wakes
    // every waiter. The waiters ignore the error code and check their condition again in a loop.
    _changed.expires_at(asio::steady_timer::time_point::max());
    _fec = _o.datashard > 0 && _o.parityshard > 0;
    if (_fec) {
      _encoder.emplace(int(_o.datashard), int(_o.parityshard));
      _decoder.emplace(int(_o.datashard), int(_o.parityshard));
    }
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool dead() const { return _state == State::dead; }
  // Past "autoexpire": takes no new streams, and ends once it carries none (or "scavengettl" on).
  bool retired() const {
    // Age counts from construction, not from the last use. An "autoexpire" of 0 means that the
    // session does not retire.
    return _o.autoexpire > 0 && std::chrono::steady_clock::now() - _born >= std::chrono::seconds(_o.autoexpire);
  }

  // Replaces `socket` with the client's end of a new stream, or throws DialError. The first caller
  // starts the session and callers arriving meanwhile wait for the same result. `self` keeps the
  // session alive across the suspensions, even if the pool drops it.
  asio::awaitable<void> open(tcp::socket& socket) {
    auto self = shared_from_this();
    if (_state == State::fresh) co_await start();
    boost::system::error_code ec;
    while (_state == State::starting) co_await _changed.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (_state == State::dead) throw DialError(failure(), _failureCause);

    asio::local::stream_protocol::socket ours(_executor), theirs(_executor);
    // The caller needs a real socket it can read and write, but the bytes have to pass through
    // this session. A local pair gives both: `theirs` goes to the caller and `ours` is the bridge.
    asio::local::connect_pair(ours, theirs);
    const uint32_t id = _nextStream;
    _nextStream += 2;
    auto& channel = *_channels.emplace(id, std::make_unique<Channel>(id, std::move(ours), size_t(_o.framesize))).first->second;
    // The SYN has to be flushed before the wait below, since it gives a silent server something to
    // acknowledge. The KCP acknowledgement alone is enough to set _answered.
    sendFrame(SmuxCmd::syn, id);
    flushNow();
    // The first stream of a session waits for the server to answer at all: its silence is the
    // mismatch a user can correct.
    while (!_answered && _state == State::up) co_await _changed.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    if (_state == State::dead) throw DialError(failure(), _failureCause);
    socket.close(ec);
    const int fd = theirs.release(ec);
    // The descriptor is a local stream socket under a TCP label, because the caller's type is
    // tcp::socket. Reads, writes and shutdown work as usual, but TCP-level options and IP
    // endpoints do not apply to it.
    if (!ec) socket.assign(tcp::v4(), fd, ec);
    if (ec) {
      closeChannel(channel, true);
      throw DialError("kcptun of " + _proxy.name + ": " + ec.message(), DialCause::other);
    }
    // Reading starts only once the client has its end, so the earlier failure path has no pending
    // read to wait for.
    readBridge(channel);
  }

  // The state is set first, so that the handlers woken by the closes and cancels see `dead` and
  // return without touching KCP. Coroutines waiting in open() wake as well and throw the stored
  // failure.
  void abandon() {
    _state = State::dead;
    boost::system::error_code ignored;
    _socket.close(ignored);
    _ticker.cancel();
    _changed.cancel();
    // The channels stay until their operations have returned.
    for (auto& [id, channel] : _channels) channel->bridge.close(ignored);
  }

private:
  enum class State { fresh, starting, up, dead };
  struct Channel {
    Channel(uint32_t id, asio::local::stream_protocol::socket bridge, size_t frame) : id(id), bridge(std::move(bridge)), in(frame) {}
    uint32_t id;
    asio::local::stream_protocol::socket bridge;
    std::vector<uint8_t> in;
    // `toClient` gathers new bytes while `sending` is being written. They are separate because the
    // buffer of a running async_write must not move or change.
    std::string toClient, sending;
    bool reading = false, writing = false, serverEnded = false, shut = false, closed = false;
    // smux 2's window: bytes sent, the server's consumed and window; bytes given to the client
    // and those not yet told in an UPD.
    uint32_t sent = 0, peerConsumed = 0, peerWindow = kSmuxInitialWindow;
    uint32_t given = 0, untold = 0;
  };

  std::string failure() const { return "kcptun of " + _proxy.name + ": " + _failure; }

  // Does not throw for a failed lookup or socket: it records the failure through fail(), and
  // open() throws it to each waiting caller, not just to the one that ran this.
  asio::awaitable<void> start() {
    _state = State::starting;
    try {
      const udp::endpoint server = co_await udp_parts::udpEndpoint(_executor, _proxy.server, _proxy.port);
      _socket.open(server.protocol());
      markOpened(_socket);
      _socket.connect(server);
      _socket.non_blocking(true);
      if (_o.sockbuf > 0) {
        boost::system::error_code ignored;
        _socket.set_option(asio::socket_base::receive_buffer_size(int(_o.sockbuf)), ignored);
        _socket.set_option(asio::socket_base::send_buffer_size(int(_o.sockbuf)), ignored);
      }
      if (_o.dscp > 0) {
        // DSCP is the upper six bits of the traffic class byte, hence the shift: 46 becomes 184.
        const int tos = int(_o.dscp) << 2;
        if (server.protocol() == udp::v4()) ::setsockopt(_socket.native_handle(), IPPROTO_IP, IP_TOS, &tos, sizeof tos);
        else ::setsockopt(_socket.native_handle(), IPPROTO_IPV6, IPV6_TCLASS, &tos, sizeof tos);
      }
    } catch (const DialError& e) {
      fail(e.what(), e.cause);
      co_return;
    } catch (const boost::system::system_error& e) {
      fail("UDP socket: " + e.code().message(), causeOf(e.code(), DialCause::unreachable));
      co_return;
    }
    KcpTuning t;
    ModeTuning mode{"manual", int(_o.nodelay), int(_o.interval), int(_o.resend), int(_o.nc)};
    for (const ModeTuning& m : kModes)
      if (_o.mode == m.name) mode = m;
    t.nodelay = mode.nodelay;
    t.interval = uint32_t(mode.interval);
    t.resend = mode.resend;
    t.noCongestion = mode.nc != 0;
    t.sendWindow = uint32_t(_o.sndwnd);
    t.receiveWindow = uint32_t(_o.rcvwnd);
    t.ackNoDelay = _o.acknodelay;
    // The headers that output() puts in front are taken off here, so a datagram of KCP segments
    // with its crypt and FEC headers still fits the "mtu" option.
    t.mtu = uint32_t(_o.mtu) - uint32_t(_crypt.headerSize() + (_fec ? kFecDataHeader : 0));
    uint32_t conv = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&conv), sizeof conv);
    _kcp.emplace(conv, t, [this](const uint8_t* data, size_t size) { output(data, size); });
    _interval = std::chrono::milliseconds(mode.interval);
    _lastHeard = _lastNop = _idleSince = std::chrono::steady_clock::now();
    _state = State::up;
    // Wakes the callers that waited in open() while the state was `starting`. The state and _kcp
    // have to be set before this, as they use both next.
    _changed.cancel();
    receiveNext();
    tick();
  }

  // The first failure wins: later calls return early, so an error caused by the teardown does not
  // replace the real reason.
  void fail(const std::string& why, DialCause cause) {
    if (_state == State::dead) return;
    _failure = why;
    _failureCause = cause;
    abandon();
  }

  // A datagram of KCP segments: FEC header and crypt around it, and the parity it completes.
  void output(const uint8_t* data, size_t size) {
    const size_t front = _crypt.headerSize() + (_fec ? kFecDataHeader : 0);
    _datagram.resize(front + size);
    std::memcpy(_datagram.data() + front, data, size);
    _parity.clear();
    // The encoder works on the part behind the crypt header and has to run before sendDatagram(),
    // which seals the buffer in place and would leave it ciphertext to compute parity from.
    if (_fec) _encoder->encode(_datagram.data() + _crypt.headerSize(), _datagram.size() - _crypt.headerSize(), _parity);
    sendDatagram(_datagram);
    for (const auto& parity : _parity) {
      _datagram.resize(_crypt.headerSize() + parity.size());
      std::memcpy(_datagram.data() + _crypt.headerSize(), parity.data(), parity.size());
      sendDatagram(_datagram);
    }
  }

  void sendDatagram(std::vector<uint8_t>& datagram) {
    _crypt.seal(datagram.data(), datagram.size());
    // A datagram the socket cannot take now is lost as on the wire; KCP sends it again.
    boost::system::error_code ignored;
    _socket.send(asio::buffer(datagram), 0, ignored);
  }

  void receiveNext() {
    // One receive is pending at a time and the next starts after received() returns, so the single
    // _in buffer is not overwritten while it is being parsed. The captured pointer keeps the
    // session alive until the handler runs.
    _socket.async_receive(asio::buffer(_in), [self = shared_from_this()](const boost::system::error_code& ec, size_t n) {
      if (self->_state != State::up) return;
      if (ec == asio::error::operation_aborted) return;
      if (!ec) self->received(n);
      // A refusal of the port (nothing listens) comes back as an error on the next receive.
      self->receiveNext();
    });
  }

  void received(size_t n) {
    if (!_crypt.open(_in.data(), n)) return;  // not the server's, or another key or crypt
    const uint8_t* packet = _in.data() + _crypt.headerSize();
    const size_t size = n - _crypt.headerSize();
    const uint32_t now = nowMs();
    bool taken = false;
    if (_fec) {
      _segments.clear();
      _decoder->decode(packet, size, _segments);
      // |= does not short-circuit, so each recovered piece reaches KCP even after an earlier one
      // was taken.
      for (const auto& segments : _segments) taken |= _kcp->input(segments.data(), segments.size(), now);
    } else {
      taken = _kcp->input(packet, size, now);
    }
    // Only datagrams that KCP accepts count as hearing the server. Stray or undecodable ones
    // neither answer open() nor put off the silence limit.
    if (!taken) return;
    _lastHeard = std::chrono::steady_clock::now();
    if (!_answered) {
      _answered = true;
      _changed.cancel();
    }
    deliver();
    // deliver() can end the session on a broken stream, so the state is checked again before KCP
    // is used.
    if (_state != State::up) return;
    if (_kcp->wantsFlush()) _kcp->flush(now);
    resumeReads();
  }

  void tick() {
    _ticker.expires_after(_interval);
    _ticker.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
      if (ec || self->_state != State::up) return;
      self->onTick();
      if (self->_state == State::up) self->tick();
    });
  }

  void onTick() {
    const auto now = std::chrono::steady_clock::now();
    if (!_answered && now - _born >= kAnswerTime) return fail(kNoAnswer, DialCause::handshakeTimeout);
    if (now - _lastHeard >= kSilenceLimit) return fail("the server went silent", DialCause::timeout);
    // With autoexpire 600 and scavengettl 300, the session takes no new streams from 600 s, ends
    // at the first tick without streams, and at 900 s ends even with streams open. A scavengettl
    // of -1 waits for the streams however long they last.
    if (retired() && (_channels.empty() || (_o.scavengettl >= 0 && now - _born >= std::chrono::seconds(_o.autoexpire + _o.scavengettl))))
      return fail("the session expired", DialCause::other);
    if (!_channels.empty()) _idleSince = now;
    else if (now - _idleSince >= kIdleLimit) return fail("the session was idle", DialCause::other);
    // Queued before the flush below, so the keepalive leaves in this same tick.
    if (now - _lastNop >= std::chrono::seconds(_o.keepalive)) {
      sendFrame(SmuxCmd::nop, 0);
      _lastNop = now;
    }
    _kcp->flush(nowMs());
    resumeReads();
  }

  void flushNow() { _kcp->flush(nowMs()); }

  // One smux frame into KCP, through snappy unless nocomp.
  void sendFrame(SmuxCmd cmd, uint32_t stream, const uint8_t* data = nullptr, size_t size = 0) {
    _frame.clear();
    appendSmuxFrame(_frame, uint8_t(_o.smuxver), cmd, stream, data, size);
    if (_o.nocomp) {
      _kcp->send(_frame.data(), _frame.size());
      return;
    }
    _compressed.clear();
    _snappyOut.write(_frame.data(), _frame.size(), _compressed);
    _kcp->send(_compressed.data(), _compressed.size());
  }

  // With a send window of 128 segments, reading from clients stops at 256 waiting ones. This
  // bounds the memory used and lets the local sockets push back on the clients.
  bool kcpFull() const { return _kcp->waiting() >= 2 * size_t(_kcp->sendWindow()); }

  bool held() const {
    for (const auto& [id, channel] : _channels)
      if (channel->toClient.size() >= kHold) return true;
    return false;
  }

  // The server's bytes, frame by frame, while no stream holds too much for its client.
  void deliver() {
    while (!held()) {
      SmuxFrame frame{};
      bool broken = false;
      if (_smuxIn.next(frame, broken)) {
        onFrame(frame);
        continue;
      }
      if (broken)
        return fail("the server's smux frames are not version " + std::to_string(_o.smuxver) + " (smuxver, nocomp)", DialCause::handshake);
      _raw.clear();
      if (!_kcp->receive(_raw)) return;
      if (_o.nocomp) {
        _smuxIn.take(_raw.data(), _raw.size());
        continue;
      }
      _plain.clear();
      if (!_snappyIn.read(_raw.data(), _raw.size(), _plain)) return fail("the server's stream is not snappy framing (nocomp)", DialCause::handshake);
      _smuxIn.take(_plain.data(), _plain.size());
    }
  }

  void onFrame(const SmuxFrame& frame) {
    const auto it = _channels.find(frame.stream);
    // Frames can still arrive for a stream already erased here, and NOPs name no channel at all;
    // both are dropped.
    if (it == _channels.end()) return;
    Channel& c = *it->second;
    if (frame.cmd == SmuxCmd::psh) {
      c.toClient.append(reinterpret_cast<const char*>(frame.data), frame.size);
      writeBridge(c);
    } else if (frame.cmd == SmuxCmd::fin) {
      // Only marks the end. writeBridge() shuts the bridge down after the bytes received before
      // the FIN have been written.
      c.serverEnded = true;
      writeBridge(c);
    } else if (frame.cmd == SmuxCmd::upd && frame.size >= 8) {
      c.peerConsumed = le32(frame.data);
      c.peerWindow = le32(frame.data + 4);
      readBridge(c);
    }
  }

  void resumeReads() {
    if (kcpFull()) return;
    for (auto& [id, channel] : _channels) readBridge(*channel);
  }

  // What smux 2's window lets the stream send now; all of a frame with version 1.
  size_t room(const Channel& c) const {
    if (_o.smuxver < 2) return c.in.size();
    // The unsigned subtraction stays right when the counters wrap: 5 sent and 0xFFFFFFFE consumed
    // means 7 in flight. With 70000 sent, 10000 consumed and a window of 65536, 60000 are in
    // flight and 5536 may go.
    const int64_t inFlight = int32_t(c.sent - c.peerConsumed);
    return size_t(std::clamp<int64_t>(int64_t(c.peerWindow) - inFlight, 0, int64_t(c.in.size())));
  }

  // Keeps at most one read pending per stream. When it stops for a full KCP queue or a closed
  // window, it has to be called again, which resumeReads() and an UPD frame do.
  void readBridge(Channel& c) {
    if (c.reading || c.closed || kcpFull()) return;
    const size_t want = room(c);
    if (want == 0) return;  // until the server's UPD
    c.reading = true;
    // Capturing `c` by reference works because the channel lives behind a unique_ptr and is not
    // erased while `reading` or `writing` is set.
    c.bridge.async_read_some(asio::buffer(c.in.data(), want), [self = shared_from_this(), &c](const boost::system::error_code& ec, size_t n) {
      // Cleared before any early return, since reap() waits for this flag.
      c.reading = false;
      if (self->_state != State::up || c.closed) return;
      if (ec) {
        // The server ends the stream whole at a FIN, so the client's end of sending is its end.
        self->closeChannel(c, true);
        self->flushNow();
        return;
      }
      self->sendFrame(SmuxCmd::psh, c.id, c.in.data(), n);
      c.sent += uint32_t(n);
      self->flushNow();
      self->readBridge(c);
    });
  }

  void writeBridge(Channel& c) {
    if (c.writing || c.closed) return;
    if (c.toClient.empty()) {
      // Reached only with nothing queued and no write running, so the client gets all bytes before
      // the end. Only the sending half is shut, and the client can still write.
      if (c.serverEnded && !c.shut) {
        boost::system::error_code ignored;
        c.bridge.shutdown(asio::socket_base::shutdown_send, ignored);
        c.shut = true;
      }
      return;
    }
    c.writing = true;
    c.sending.swap(c.toClient);
    asio::async_write(c.bridge, asio::buffer(c.sending), [self = shared_from_this(), &c](const boost::system::error_code& ec, size_t) {
      c.writing = false;
      // The size is taken before clear(), because consumed() needs it after the error checks.
      const auto n = uint32_t(c.sending.size());
      c.sending.clear();
      if (self->_state != State::up || c.closed) return;
      if (ec) {
        self->closeChannel(c, true);
        self->flushNow();
        return;
      }
      self->consumed(c, n);
      self->writeBridge(c);
      // What KCP held back while this stream's client was behind.
      self->deliver();
    });
  }

  // smux 2: tells the server what the client took, at its first bytes and then each half of
  // the window, so the server's window over this stream moves on.
  void consumed(Channel& c, uint32_t n) {
    if (_o.smuxver < 2) return;
    const bool first = c.given == 0;
    c.given += n;
    c.untold += n;
    // With a streambuf of 2097152, an update goes out at the first bytes and then whenever 1048576
    // or more are untold. Without updates the server's window would fill and the stream would
    // stall.
    if (!first && c.untold < uint64_t(_o.streambuf) / 2) return;
    uint8_t update[8];
    putLe32(update, c.given);
    putLe32(update + 4, uint32_t(std::min<int64_t>(_o.streambuf, 0xffffffff)));
    sendFrame(SmuxCmd::upd, c.id, update, sizeof update);
    c.untold = 0;
    flushNow();
  }

  // Ends the stream (with a FIN to the server when it has not ended it); the channel goes once
  // its operations are done.
  void closeChannel(Channel& c, bool tellServer) {
    if (c.closed) return;
    // Set before the bridge closes, so the handlers that come back with an error see it and do not
    // close the stream again. The FIN is only queued, and flushing is left to the caller.
    c.closed = true;
    if (tellServer && !c.serverEnded) sendFrame(SmuxCmd::fin, c.id);
    boost::system::error_code ignored;
    c.bridge.close(ignored);
    const uint32_t id = c.id;
    // Erasing is put off to a later turn of the loop because the caller still holds a reference to
    // the channel, and the cancelled operations have yet to return.
    asio::post(_executor, [self = shared_from_this(), id] {
      const auto it = self->_channels.find(id);
      if (it != self->_channels.end() && !it->second->reading && !it->second->writing) self->_channels.erase(it);
      else if (it != self->_channels.end()) self->reap(id);
    });
  }

  // Erases a closed channel once its last operation has returned.
  void reap(uint32_t id) {
    asio::post(_executor, [self = shared_from_this(), id] {
      const auto it = self->_channels.find(id);
      if (it == self->_channels.end()) return;
      if (it->second->reading || it->second->writing) return self->reap(id);
      self->_channels.erase(it);
    });
  }

  asio::any_io_executor _executor;
  ProxyDef _proxy;
  Options _o;
  // The order of declaration matters: _o, _key and _crypt are initialised in this order, each from
  // the ones before it.
  std::array<uint8_t, 32> _key;
  Crypt _crypt;
  bool _fec = false;
  std::optional<FecEncoder> _encoder;
  std::optional<FecDecoder> _decoder;
  std::optional<Kcp> _kcp;
  udp::socket _socket;
  asio::steady_timer _ticker;
  asio::steady_timer _changed;  // cancelled when it starts, first hears the server, or ends
  std::chrono::steady_clock::time_point _born, _lastHeard, _lastNop, _idleSince;
  std::chrono::milliseconds _interval{50};
  State _state = State::fresh;
  bool _answered = false;
  std::string _failure;
  DialCause _failureCause = DialCause::handshake;
  // Ids go 3, 5, 7 and so on; odd ids belong to the client side in smux.
  uint32_t _nextStream = 3;
  std::map<uint32_t, std::unique_ptr<Channel>> _channels;
  SnappyWriter _snappyOut;
  SnappyReader _snappyIn;
  SmuxReader _smuxIn;
  std::array<uint8_t, kMaxDatagram> _in{};
  // Scratch buffers kept to reuse their memory. Each is valid only within the call that fills it.
  std::vector<uint8_t> _datagram, _frame, _compressed, _raw, _plain;
  std::vector<std::vector<uint8_t>> _parity, _segments;
};

// The sessions of one event loop's proxies, ended with the loop.
class Sessions : public asio::execution_context::service {
public:
  using key_type = Sessions;
  static inline asio::execution_context::id id;
  explicit Sessions(asio::execution_context& context) : service(context) {}

  std::shared_ptr<Session> of(const asio::any_io_executor& executor, const ProxyDef& p, const Options& o) {
    // The key covers the name, server, port and written options, so an edited proxy gets new
    // sessions while the old pool's streams run on. The zero bytes keep neighbouring fields from
    // running together.
    std::string key = p.name + '\0' + p.server + '\0' + std::to_string(p.port) + '\0';
    for (const auto& [name, value] : p.pluginOpts.values) key += name + '=' + value + '\0';
    key += p.pluginOpts.mode;
    Pool& pool = _pools[key];
    std::erase_if(pool.sessions, [](const auto& s) { return s->dead(); });
    // Round the proxy's "conn" sessions; a retired one is replaced.
    size_t live = 0;
    // Retired sessions stay in the pool until they are dead but do not count, so one that is
    // finishing its streams does not hold up its replacement.
    for (const auto& s : pool.sessions) live += !s->retired();
    while (live < size_t(o.conn)) {
      pool.sessions.push_back(std::make_shared<Session>(executor, p, o));
      ++live;
    }
    for (size_t i = 0; i < pool.sessions.size(); ++i) {
      const auto& s = pool.sessions[(pool.next + i) % pool.sessions.size()];
      if (s->retired()) continue;
      // With A retired and B and C live, starting at 0 skips A, returns B and sets `next` to 2, so
      // the next call gives C. The modulo also covers an index left too high by the erase above.
      pool.next = (pool.next + i + 1) % pool.sessions.size();
      return s;
    }
    // Reached only if the remaining sessions retired between the count and this loop. The pool is
    // not empty, as "conn" is at least 1.
    return pool.sessions.back();
  }

private:
  struct Pool {
    std::vector<std::shared_ptr<Session>> sessions;
    size_t next = 0;
  };
  // Runs as the event loop's context is torn down. Sessions close their sockets here, while the
  // services those sockets depend on still exist.
  void shutdown() override {
    for (auto& [key, pool] : _pools)
      for (auto& session : pool.sessions) session->abandon();
    _pools.clear();
  }
  std::map<std::string, Pool> _pools;
};

}  // namespace

// On success `socket` is the client's end of a stream through the session. Bad options throw
// before any session is made or any packet sent.
asio::awaitable<void> connect(tcp::socket& socket, const ProxyDef& proxy) {
  std::string why;
  const std::optional<Options> options = readOptions(proxy.pluginOpts, why);
  if (!options) throw DialError("kcptun of " + proxy.name + ": " + why, DialCause::other);
  const auto executor = socket.get_executor();
  const auto session = asio::use_service<Sessions>(asio::query(executor, asio::execution::context)).of(executor, proxy, *options);
  co_await session->open(socket);
}

}  // namespace ovplat::core::kcptun
