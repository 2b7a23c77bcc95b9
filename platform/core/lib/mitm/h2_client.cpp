#include "platform/core/lib/mitm/h2_client.h"

#include <nghttp2/nghttp2.h>

#include <boost/asio/error.hpp>

#include <cstring>

namespace ovplat::core {

namespace asio = boost::asio;

namespace {

constexpr int32_t kStreamWindow = 256 * 1024;
constexpr int32_t kConnectionWindow = 16 * 1024 * 1024;

}  // namespace

struct H2ClientCallbacks {
  static H2Client& of(void* user) { return *static_cast<H2Client*>(user); }

  static int header(nghttp2_session*, const nghttp2_frame* frame, const uint8_t* name, size_t nameLen, const uint8_t* value,
                    size_t valueLen, uint8_t, void* user) {
    if (frame->hd.type != NGHTTP2_HEADERS) return 0;
    auto it = of(user)._streams.find(frame->hd.stream_id);
    if (it == of(user)._streams.end() || it->second.response) return 0;  // trailers are dropped
    const std::string_view n(reinterpret_cast<const char*>(name), nameLen), v(reinterpret_cast<const char*>(value), valueLen);
    if (n == ":status") it->second.building.status = std::atoi(std::string(v).c_str());
    else if (!n.empty() && n.front() != ':') it->second.building.headers.emplace_back(std::string(n), std::string(v));
    return 0;
  }

  static int frameReceived(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    H2Client& self = of(user);
    auto it = self._streams.find(frame->hd.stream_id);
    if (it == self._streams.end()) return 0;
    H2Client::StreamState& s = it->second;
    const bool ends = frame->hd.flags & NGHTTP2_FLAG_END_STREAM;
    if (frame->hd.type == NGHTTP2_HEADERS && !s.response) {
      if (s.building.status >= 100 && s.building.status < 200 && !ends) {
        s.building = {};  // an interim answer
      } else {
        s.response = std::move(s.building);
        s.response->ended = ends;
      }
    }
    if ((frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) && ends) s.ended = true;
    self.wake();
    return 0;
  }

  static int dataChunk(nghttp2_session* session, uint8_t, int32_t id, const uint8_t* data, size_t len, void* user) {
    H2Client& self = of(user);
    auto it = self._streams.find(id);
    if (it == self._streams.end()) {
      nghttp2_session_consume_connection(session, len);  // nobody reads it: the window opens again
      return 0;
    }
    it->second.received.append(reinterpret_cast<const char*>(data), len);
    self.wake();
    return 0;
  }

  static int streamClosed(nghttp2_session*, int32_t id, uint32_t error, void* user) {
    H2Client& self = of(user);
    auto it = self._streams.find(id);
    if (it != self._streams.end()) {
      it->second.closed = true;
      it->second.error = error;
    }
    self.wake();
    return 0;
  }

  static ssize_t readData(nghttp2_session*, int32_t id, uint8_t* buf, size_t length, uint32_t* flags, nghttp2_data_source*,
                          void* user) {
    H2Client& self = of(user);
    auto it = self._streams.find(id);
    if (it == self._streams.end()) {
      *flags |= NGHTTP2_DATA_FLAG_EOF;
      return 0;
    }
    std::string& out = it->second.out;
    const size_t n = std::min(length, out.size());
    std::memcpy(buf, out.data(), n);
    out.erase(0, n);
    if (out.empty()) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return ssize_t(n);
  }
};

namespace {

// One stream's answer body, read as a stream of bytes.
class H2Body : public Stream {
public:
  H2Body(H2Client& client, int32_t id) : _client(client), _id(id) {}
  asio::awaitable<size_t> readSome(asio::mutable_buffer into) override {
    const size_t n = co_await _client.read(_id, into);
    if (n == 0) throw boost::system::system_error(asio::error::eof);
    co_return n;
  }
  asio::awaitable<void> writeAll(asio::const_buffer) override { throw boost::system::system_error(asio::error::operation_not_supported); }
  void shutdownSend() override {}

private:
  H2Client& _client;
  int32_t _id;
};

}  // namespace

H2Client::H2Client(Stream& stream, asio::any_io_executor executor) : H2Session(stream, std::move(executor)) {
  nghttp2_session_callbacks* cb = nullptr;
  nghttp2_session_callbacks_new(&cb);
  nghttp2_session_callbacks_set_on_header_callback(cb, H2ClientCallbacks::header);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cb, H2ClientCallbacks::dataChunk);
  nghttp2_session_callbacks_set_on_frame_recv_callback(cb, H2ClientCallbacks::frameReceived);
  nghttp2_session_callbacks_set_on_stream_close_callback(cb, H2ClientCallbacks::streamClosed);
  nghttp2_option* option = nullptr;
  nghttp2_option_new(&option);
  // The window opens as the reader takes the bytes, not as they arrive.
  nghttp2_option_set_no_auto_window_update(option, 1);
  nghttp2_session_client_new2(&_session, cb, this, option);
  nghttp2_option_del(option);
  nghttp2_session_callbacks_del(cb);
  // The settings come first after the preface, whichever is sent first: a request or the loop's.
  nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_ENABLE_PUSH, 0}, {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, uint32_t(kStreamWindow)}};
  nghttp2_submit_settings(_session, NGHTTP2_FLAG_NONE, settings, 2);
  nghttp2_session_set_local_window_size(_session, NGHTTP2_FLAG_NONE, 0, kConnectionWindow);
}

H2Client::~H2Client() = default;

asio::awaitable<void> H2Client::readLoop() { co_await pump(); }

asio::awaitable<int32_t> H2Client::request(H2Headers headers, std::optional<std::string> body) {
  if (_gone) co_return 0;
  std::vector<nghttp2_nv> nva = headers.block();
  nghttp2_data_provider provider{};
  provider.read_callback = H2ClientCallbacks::readData;
  const int32_t id = nghttp2_submit_request(_session, nullptr, nva.data(), nva.size(), body ? &provider : nullptr, nullptr);
  if (id <= 0) co_return 0;
  if (body) _streams[id].out = std::move(*body);
  else _streams[id];
  co_await flush();
  co_return id;
}

asio::awaitable<std::optional<H2Client::Response>> H2Client::response(int32_t id) {
  while (true) {
    auto it = _streams.find(id);
    if (it == _streams.end()) co_return std::nullopt;
    if (it->second.response) co_return it->second.response;
    if (it->second.closed || _gone) co_return std::nullopt;
    co_await wait();
  }
}

asio::awaitable<size_t> H2Client::read(int32_t id, asio::mutable_buffer into) {
  while (true) {
    auto it = _streams.find(id);
    if (it == _streams.end()) throw boost::system::system_error(asio::error::connection_reset);
    StreamState& s = it->second;
    if (!s.received.empty()) {
      const size_t n = std::min(into.size(), s.received.size());
      std::memcpy(into.data(), s.received.data(), n);
      s.received.erase(0, n);
      nghttp2_session_consume(_session, id, n);
      co_await flush();
      co_return n;
    }
    if (s.ended) co_return 0;
    if (s.closed || _gone) throw boost::system::system_error(asio::error::connection_reset);
    co_await wait();
  }
}

void H2Client::forget(int32_t id) {
  auto it = _streams.find(id);
  if (it == _streams.end()) return;
  if (!it->second.closed && !_gone) nghttp2_submit_rst_stream(_session, NGHTTP2_FLAG_NONE, id, NGHTTP2_CANCEL);
  if (!it->second.received.empty()) nghttp2_session_consume_connection(_session, it->second.received.size());
  _streams.erase(it);
}

std::unique_ptr<Stream> H2Client::bodyOf(int32_t id) { return std::make_unique<H2Body>(*this, id); }

}  // namespace ovplat::core
