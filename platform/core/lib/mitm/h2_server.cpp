#include "platform/core/lib/mitm/h2_server.h"

#include <nghttp2/nghttp2.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ovplat::core {

namespace asio = boost::asio;

namespace {

constexpr size_t kPendingHigh = 256 * 1024;  // bytes queued per stream before the writer waits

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
      if (self._goingAway) {
        nghttp2_submit_rst_stream(self._session, NGHTTP2_FLAG_NONE, frame->hd.stream_id, NGHTTP2_REFUSED_STREAM);
        return 0;
      }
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
    : H2Session(stream, std::move(executor)), _maxBody(maxBody) {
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

H2Server::~H2Server() = default;

asio::awaitable<void> H2Server::readLoop() {
  nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 100}};
  nghttp2_submit_settings(_session, NGHTTP2_FLAG_NONE, settings, 1);
  co_await pump();
}

asio::awaitable<std::optional<H2Server::Request>> H2Server::nextRequest() {
  while (true) {
    while (!_ready.empty()) {
      const int32_t id = _ready.front();
      _ready.pop_front();
      auto it = _streams.find(id);
      if (it == _streams.end() || it->second.closed) continue;
      it->second.active = true;
      _lastHanded = std::max(_lastHanded, id);
      Request r = std::move(it->second.request);
      r.id = id;
      co_return r;
    }
    if (_gone || _goingAway) co_return std::nullopt;
    co_await wait();
  }
}

asio::awaitable<void> H2Server::respond(int32_t id, int status, const HeaderList& headers, bool withBody) {
  auto it = _streams.find(id);
  if (it == _streams.end() || it->second.closed || _gone) co_return;
  H2Headers block;
  block.add(":status", std::to_string(status));
  block.addMessageHeaders(headers);
  std::vector<nghttp2_nv> nva = block.block();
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

asio::awaitable<void> H2Server::goAway() {
  _goingAway = true;
  nghttp2_submit_goaway(_session, NGHTTP2_FLAG_NONE, _lastHanded, NGHTTP2_NO_ERROR, nullptr, 0);
  // Streams that arrived whole but were not handed out yet are refused, so the client retries them.
  for (const int32_t id : _ready) nghttp2_submit_rst_stream(_session, NGHTTP2_FLAG_NONE, id, NGHTTP2_REFUSED_STREAM);
  _ready.clear();
  co_await flush();
}

void H2Server::forget(int32_t id) {
  auto it = _streams.find(id);
  if (it == _streams.end()) return;
  if (!it->second.closed) nghttp2_submit_rst_stream(_session, NGHTTP2_FLAG_NONE, id, NGHTTP2_INTERNAL_ERROR);
  _streams.erase(it);
  wake();
}

asio::awaitable<void> H2Server::settle() {
  while (!_gone && std::any_of(_streams.begin(), _streams.end(), [](const auto& s) { return s.second.active; })) co_await wait();
}

}  // namespace ovplat::core
