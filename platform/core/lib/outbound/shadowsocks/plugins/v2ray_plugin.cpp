/*
 * Opens a Shadowsocks stream over WebSocket, with TLS beneath it when asked for, and carries it
 * either raw or as one session of a framed multiplexing protocol. The top layer is MuxCoolStream
 * or AnswerWatch, depending on the mux option. A mux setting that does not match the server shows
 * only once no usable answer comes, so both layers add a hint to read errors until the first
 * answer. The error code itself is kept.
 */
#include "platform/core/lib/outbound/shadowsocks/plugins/v2ray_plugin.h"

#include <algorithm>
#include <cstring>

#include "platform/core/lib/outbound/transport/read_ahead.h"
#include "platform/core/lib/outbound/transport/transports.h"

namespace ovplat::core {

namespace asio = boost::asio;

namespace {

constexpr uint8_t kNew = 1, kKeep = 2, kEnd = 3;
constexpr uint8_t kOptionData = 0x01;
constexpr size_t kMaxMetadata = 512;

// A server that takes mux answers nothing to raw bytes after the upgrade; one that does not
// take it forwards the frames as they are, which the Shadowsocks server cannot open.
constexpr const char* kRawSilence = "no data after upgrade: server may expect mux";
constexpr const char* kMuxSilence = "no mux answer: server may not expect mux (mux: false)";

boost::system::system_error corrupt() { return boost::system::system_error(make_error_code(boost::system::errc::bad_message)); }

void put16(std::vector<uint8_t>& out, size_t value) {
  out.push_back(uint8_t(value >> 8));
  out.push_back(uint8_t(value));
}

}  // namespace

asio::awaitable<size_t> AnswerWatch::readSome(asio::mutable_buffer into) {
  // After the first successful read errors pass through unchanged, since the setting has then
  // proved right.
  if (_answered) co_return co_await _inner.readSome(into);
  // Declared out here: GCC 12 mishandles locals of a try block that spans co_await.
  size_t n = 0;
  boost::system::error_code ec;
  try {
    n = co_await _inner.readSome(into);
  } catch (const boost::system::system_error& e) {
    ec = e.code();
  }
  // Thrown outside the catch block with the caught code, so callers can still tell an end of
  // stream from a timeout or a reset.
  if (ec) throw boost::system::system_error(ec, _reason);
  _answered = true;
  co_return n;
}

asio::awaitable<bool> MuxCoolStream::fill(size_t n) { co_return co_await fillReadAhead(_inner, _in, _inStart, _inEnd, n); }

// Each frame is a metadata length, the metadata, a data length and the data. The first frame adds
// 16 bytes to its data and later ones 8. An empty write sends nothing and does not open the
// session.
asio::awaitable<void> MuxCoolStream::writeAll(asio::const_buffer bytes) {
  const auto* p = static_cast<const uint8_t*>(bytes.data());
  size_t n = bytes.size();
  _out.clear();
  while (n > 0) {
    const size_t part = std::min(n, kMaxData);
    if (!_opened) {
      // New for TCP to 127.0.0.1:0 (the server dials its own Shadowsocks server whatever this says).
      const uint8_t meta[] = {0, kSession, kNew, kOptionData, 0x01, 0, 0, 0x01, 127, 0, 0, 1};
      put16(_out, sizeof meta);
      _out.insert(_out.end(), meta, meta + sizeof meta);
      _opened = true;
    } else {
      const uint8_t meta[] = {0, 4, 0, kSession, kKeep, kOptionData};
      _out.insert(_out.end(), meta, meta + sizeof meta);
    }
    put16(_out, part);
    _out.insert(_out.end(), p, p + part);
    p += part;
    n -= part;
  }
  // All frames of one call go out in a single write, the opening one together with its first data.
  if (!_out.empty()) co_await _inner.writeAll(asio::buffer(_out));
  std::vector<uint8_t>().swap(_out);
}

asio::awaitable<void> MuxCoolStream::waitReadable() {
  if (_inStart < _inEnd) co_return;
  co_await _inner.waitReadable();
}

// Runs until it has bytes for the caller, going through frames of other sessions and frames
// without data on the way. _dataLeft and _dataOurs carry a partly read frame over to the next
// call.
asio::awaitable<size_t> MuxCoolStream::readFrames(asio::mutable_buffer into) {
  while (true) {
    if (_dataLeft > 0) {
      if (_inStart == _inEnd && !co_await fill(1)) throw corrupt();
      // Data of this session is limited by the caller's buffer, other data is dropped as fast as
      // it is held. With 300 left, 100 buffered and room for 64, our own frame gives 64 and keeps
      // 236; a foreign one drops 100 and keeps 200.
      const size_t n = std::min({_dataLeft, _inEnd - _inStart, _dataOurs ? into.size() : _dataLeft});
      if (_dataOurs) std::memcpy(into.data(), _in.data() + _inStart, n);
      _inStart += n;
      _dataLeft -= n;
      if (_dataOurs) co_return n;
      continue;
    }
    // Tested only when no data is left, so data attached to the end frame is drained first.
    if (_ended) throw boost::system::system_error(asio::error::eof);
    // An end before the next frame's length is a plain end of stream; one further inside a frame
    // is corruption.
    if (!co_await fill(2)) throw boost::system::system_error(asio::error::eof);
    const size_t metaLength = size_t(_in[_inStart]) << 8 | _in[_inStart + 1];
    // The session id, status and option take 4 bytes, all of which are read below without further
    // checks.
    if (metaLength < 4 || metaLength > kMaxMetadata) throw corrupt();
    // The count includes the 2 length bytes, which are not consumed yet. The pointer into _in is
    // taken only afterwards.
    if (!co_await fill(2 + metaLength)) throw corrupt();
    const uint8_t* meta = _in.data() + _inStart + 2;
    const bool ours = (size_t(meta[0]) << 8 | meta[1]) == kSession;
    const uint8_t status = meta[2], option = meta[3];
    _inStart += 2 + metaLength;
    if (ours && status == kEnd) _ended = true;
    if (option & kOptionData) {
      if (!co_await fill(2)) throw corrupt();
      _dataLeft = size_t(_in[_inStart]) << 8 | _in[_inStart + 1];
      _inStart += 2;
      // Data on an end frame is not handed on. A data length of zero just leads to the next frame.
      _dataOurs = ours && (status == kNew || status == kKeep);
    }
    // Any frame of our session proves that the server speaks mux, even an end frame, so the end of
    // stream that follows it carries no hint.
    if (ours) _answered = true;
  }
}

asio::awaitable<size_t> MuxCoolStream::readSome(asio::mutable_buffer into) {
  if (_answered) co_return co_await readFrames(into);
  // Declared out here: GCC 12 mishandles locals of a try block that spans co_await.
  size_t n = 0;
  boost::system::error_code ec;
  try {
    n = co_await readFrames(into);
  } catch (const boost::system::system_error& e) {
    ec = e.code();
  }
  // _answered is tested again because readFrames() may have set it before failing.
  if (ec && !_answered) throw boost::system::system_error(ec, kMuxSilence);
  if (ec) throw boost::system::system_error(ec);
  co_return n;
}

asio::awaitable<void> openV2rayPlugin(StreamStack& stack, asio::ip::tcp::socket& socket, const ProxyDef& p) {
  const ProxyDef::PluginOptions& o = p.pluginOpts;
  // The shared transports read these keys of a proxy: the plugin's options in their place.
  ProxyDef ws = p;
  ws.network = "ws";
  ws.tls = o.tls;
  // Either the proxy's own setting or the plugin's is enough to turn the certificate check off.
  ws.skipCertVerify = p.skipCertVerify || o.skipCertVerify;
  ws.alpn.clear();  // the WebSocket's http/1.1
  ws.wsPath = o.path;
  ws.wsHeaders = o.headers;
  if (!o.host.empty()) ws.wsHeaders.emplace_back("Host", o.host);
  ws.wsMaxEarlyData = 0;
  // Without a host option the proxy's server address serves as the name for both TLS and the
  // WebSocket.
  const std::string serverName = o.host.empty() ? p.server : o.host;
  // TLS must be opened first, because each layer is laid over the current top of the stack.
  if (ws.tls) co_await tlsTransport().open(stack, &socket, ws, serverName);
  co_await findNetwork("ws")->open(stack, &socket, ws, serverName);
  // Mux is on unless the options turn it off.
  if (o.mux.value_or(true)) stack.push(std::make_unique<MuxCoolStream>(stack.top()));
  else stack.push(std::make_unique<AnswerWatch>(stack.top(), kRawSilence));
}

}  // namespace ovplat::core
