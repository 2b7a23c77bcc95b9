#include "platform/core/lib/mitm/h2_server.h"

#include <nghttp2/nghttp2.h>

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/core/lib/config.h"

namespace ovplat::core {

namespace asio = boost::asio;

namespace {

constexpr size_t kPendingHigh = 256 * 1024;  // bytes queued per stream before the writer waits
constexpr size_t kSendBatch = 64 * 1024;

}  // namespace

struct H2Callbacks {
  static H2Server& of(void* user) { return *static_cast<H2Server*>(user); }

  static int beginHeaders(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST)
      of(user)._streams[frame->hd.stream_id].request.id = frame->hd.stream_id;
    return 0;
  }

  static int header(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name, size_t nameLen, const uint8_t* value,
                    size_t valueLen, uint8_t, void* user) {
    auto it = of(user)._streams.find(frame->hd.stream_id);
    if (it == of(user)._streams.end()) return 0;
    it->second.request.headers.emplace_back(std::string(reinterpret_cast<const char*>(name), nameLen),
                                            std::string(reinterpret_cast<const char*>(value), valueLen));
    return 0;
  }

  static int dataChunk(nghttp2_session*, uint8_t, int32_t id, const uint8_t* data, size_t len, void* user) {
    H2Server& self = of(user);
    auto it = self._streams.find(id);
    if (it == self._streams.end()) return 0;
    H2Server::Request& r = it->second.request;
    const size_t room = self._maxBody > r.body.size() ? self._maxBody - r.body.size() : 0;
    if (len > room) r.tooLarge = true;
    r.body.append(reinterpret_cast<const char*>(data), std::min(len, room));
    return 0;
  }

  static int frameReceived(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    H2Server& self = of(user);
    const bool requestEnds = (frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) &&
                             (frame->hd.flags & NGHTTP2_FLAG_END_STREAM);
    if (requestEnds && self._streams.count(frame->hd.stream_id)) {
      self._ready.push_back(frame->hd.stream_id);
      self.wake();
    }
    return 0;
  }

  static int streamClosed(nghttp2_session*, int32_t id, uint32_t, void* user) {
    H2Server& self = of(user);
    auto it = self._streams.find(id);
    if (it != self._streams.end()) {
      it->second.closed = true;
      it->second.pending.clear();
      if (!it->second.active) self._streams.erase(it);
    }
    self.wake();
    return 0;
  }

  static ssize_t readData(nghttp2_session*, int32_t id, uint8_t* buf, size_t length, uint32_t* flags, nghttp2_data_source*,
                          void* user) {
    H2Server& self = of(user);
    auto it = self._streams.find(id);
    if (it == self._streams.end()) {
      *flags |= NGHTTP2_DATA_FLAG_EOF;
      return 0;
    }
    H2Server::StreamState& s = it->second;
    if (s.pending.empty()) {
      if (s.ended) {
        *flags |= NGHTTP2_DATA_FLAG_EOF;
        return 0;
      }
      s.deferred = true;
      return NGHTTP2_ERR_DEFERRED;
    }
    const size_t n = std::min(length, s.pending.size());
    std::memcpy(buf, s.pending.data(), n);
    s.pending.erase(0, n);
    if (s.pending.empty() && s.ended) *flags |= NGHTTP2_DATA_FLAG_EOF;
    self.wake();
    return ssize_t(n);
  }
};

H2Server::H2Server(Stream& stream, asio::any_io_executor executor, size_t maxBody)
    : _stream(stream), _wake(executor, asio::steady_timer::time_point::max()), _maxBody(maxBody) {
  nghttp2_session_callbacks* cb = nullptr;
  nghttp2_session_callbacks_new(&cb);
  nghttp2_session_callbacks_set_on_begin_headers_callback(cb, H2Callbacks::beginHeaders);
  nghttp2_session_callbacks_set_on_header_callback(cb, H2Callbacks::header);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cb, H2Callbacks::dataChunk);
  nghttp2_session_callbacks_set_on_frame_recv_callback(cb, H2Callbacks::frameReceived);
  nghttp2_session_callbacks_set_on_stream_close_callback(cb, H2Callbacks::streamClosed);
  nghttp2_session_server_new(&_session, cb, this);
  nghttp2_session_callbacks_del(cb);
}

H2Server::~H2Server() { nghttp2_session_del(_session); }

void H2Server::wake() { _wake.cancel(); }

asio::awaitable<void> H2Server::wait() {
  boost::system::error_code ignored;
  co_await _wake.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

asio::awaitable<void> H2Server::flush() {
  if (_writing) {
    _again = true;
    co_return;
  }
  _writing = true;
  std::string out;
  try {
    do {
      _again = false;
      out.clear();
      const uint8_t* data = nullptr;
      ssize_t n = 0;
      while (out.size() < kSendBatch && (n = nghttp2_session_mem_send(_session, &data)) > 0)
        out.append(reinterpret_cast<const char*>(data), size_t(n));
      if (n < 0) _gone = true;
      if (!out.empty()) co_await _stream.writeAll(asio::buffer(out));
      if (out.size() >= kSendBatch) _again = true;
    } while (_again && !_gone);
  } catch (const std::exception&) {
    _gone = true;
  }
  _writing = false;
  wake();
}

asio::awaitable<void> H2Server::readLoop() {
  nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 100}};
  nghttp2_submit_settings(_session, NGHTTP2_FLAG_NONE, settings, 1);
  co_await flush();
  std::vector<char> buffer(16 * 1024);
  while (!_gone) {
    size_t n = 0;
    try {
      n = co_await _stream.readSome(asio::buffer(buffer));
    } catch (const std::exception&) {
      break;
    }
    const ssize_t used = nghttp2_session_mem_recv(_session, reinterpret_cast<const uint8_t*>(buffer.data()), n);
    if (used < 0) break;
    co_await flush();
    if (!nghttp2_session_want_read(_session) && !nghttp2_session_want_write(_session)) break;
  }
  _gone = true;
  wake();
}

asio::awaitable<std::optional<H2Server::Request>> H2Server::nextRequest() {
  while (true) {
    while (!_ready.empty()) {
      const int32_t id = _ready.front();
      _ready.pop_front();
      auto it = _streams.find(id);
      if (it == _streams.end() || it->second.closed) continue;
      it->second.active = true;
      Request r = std::move(it->second.request);
      r.id = id;
      co_return r;
    }
    if (_gone) co_return std::nullopt;
    co_await wait();
  }
}

asio::awaitable<void> H2Server::respond(int32_t id, int status, const HeaderList& headers, bool withBody) {
  auto it = _streams.find(id);
  if (it == _streams.end() || it->second.closed || _gone) co_return;
  static const std::vector<std::string> kHopByHop = {"connection", "keep-alive", "proxy-connection", "transfer-encoding", "upgrade",
                                                     "te"};
  std::vector<std::string> names, values;
  names.push_back(":status");
  values.push_back(std::to_string(status));
  for (const auto& [name, value] : headers) {
    std::string n = lowerCopy(name);
    if (n.empty() || n.front() == ':' || std::find(kHopByHop.begin(), kHopByHop.end(), n) != kHopByHop.end()) continue;
    names.push_back(std::move(n));
    values.push_back(value);
  }
  std::vector<nghttp2_nv> nva;
  for (size_t i = 0; i < names.size(); ++i)
    nva.push_back({reinterpret_cast<uint8_t*>(names[i].data()), reinterpret_cast<uint8_t*>(values[i].data()), names[i].size(),
                   values[i].size(), NGHTTP2_NV_FLAG_NONE});
  nghttp2_data_provider provider{};
  provider.read_callback = H2Callbacks::readData;
  nghttp2_submit_response(_session, id, nva.data(), nva.size(), withBody ? &provider : nullptr);
  co_await flush();
}

asio::awaitable<bool> H2Server::write(int32_t id, std::string_view piece) {
  while (true) {
    auto it = _streams.find(id);
    if (it == _streams.end() || it->second.closed || _gone) co_return false;
    if (it->second.pending.size() < kPendingHigh) break;
    co_await wait();
  }
  StreamState& s = _streams[id];
  s.pending.append(piece);
  if (s.deferred) {
    s.deferred = false;
    nghttp2_session_resume_data(_session, id);
  }
  co_await flush();
  co_return true;
}

asio::awaitable<void> H2Server::end(int32_t id) {
  auto it = _streams.find(id);
  if (it != _streams.end() && !it->second.closed) {
    it->second.ended = true;
    if (it->second.deferred) {
      it->second.deferred = false;
      nghttp2_session_resume_data(_session, id);
    }
    co_await flush();
  }
  // Forget the stream once the session closed it; its entry is not needed after the answer.
  while (true) {
    auto at = _streams.find(id);
    if (at == _streams.end()) break;
    if (at->second.closed || _gone) {
      _streams.erase(at);
      break;
    }
    co_await wait();
  }
}

asio::awaitable<void> H2Server::goAway(int32_t lastId) {
  nghttp2_submit_goaway(_session, NGHTTP2_FLAG_NONE, lastId, NGHTTP2_NO_ERROR, nullptr, 0);
  co_await flush();
}

}  // namespace ovplat::core
