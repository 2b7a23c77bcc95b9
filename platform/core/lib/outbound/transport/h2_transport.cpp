/*
 * Runs one HTTP/2 request over another Stream, with nghttp2 doing the protocol in memory and this
 * code moving the bytes. Writes gather in _out, from which the session pulls DATA frames as the
 * server's window allows; flush() sends whatever the session has ready. receive() feeds the
 * server's bytes to the session, whose callbacks fill _received, the status and the headers.
 * Reader and writer share the session and depend on each other: a writer held up by the window
 * goes on only when a read takes in the server's window update.
 */
#include "platform/core/lib/outbound/transport/h2_transport.h"

#include <boost/asio/use_awaitable.hpp>

#include <nghttp2/nghttp2.h>
#include <openssl/rand.h>

#include <cstring>

#include "platform/core/lib/outbound/outbound.h"

namespace ovplat::core {

namespace asio = boost::asio;

namespace {

// The request body waiting to be sent at most before a write waits for the server's window.
constexpr size_t kMaxPending = 1 << 20;
// 8 MiB, used both for the stream and for the whole connection.
constexpr int32_t kWindow = 8 << 20;

// The session keeps a raw pointer to its H2Stream, which therefore must stay at one address.
H2Stream& owner(void* user) { return *static_cast<H2Stream*>(user); }

// The session carries a single request and push is turned off, so the callbacks do not look at the
// stream id.
int onDataChunk(nghttp2_session*, uint8_t, int32_t, const uint8_t* data, size_t n, void* user) {
  owner(user).onData(data, n);
  return 0;
}

int onHeaderField(nghttp2_session*, const nghttp2_frame*, const uint8_t* name, size_t nameLength, const uint8_t* value,
                  size_t valueLength, uint8_t, void* user) {
  owner(user).onHeader(std::string_view(reinterpret_cast<const char*>(name), nameLength),
                       std::string_view(reinterpret_cast<const char*>(value), valueLength));
  return 0;
}

int onFrame(nghttp2_session*, const nghttp2_frame* frame, void* user) {
  // A server may end its answer (a gRPC one with its status) while the request goes on.
  if ((frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) && (frame->hd.flags & NGHTTP2_FLAG_END_STREAM))
    owner(user).onAnswerEnd();
  return 0;
}

int onStreamClose(nghttp2_session*, int32_t, uint32_t, void* user) {
  owner(user).onClose();
  return 0;
}

ssize_t readBody(nghttp2_session*, int32_t, uint8_t* buf, size_t length, uint32_t* flags, nghttp2_data_source*, void* user) {
  bool end = false;
  const size_t n = owner(user).takeOut(buf, length, end);
  if (end) *flags |= NGHTTP2_DATA_FLAG_EOF;
  // Once deferred, the session does not ask for the body again until nghttp2_session_resume_data.
  // That is why new bytes in _out, or the end of sending, are followed by that call.
  if (n == 0 && !end) return NGHTTP2_ERR_DEFERRED;
  return ssize_t(n);
}

}  // namespace

H2Options h2Options(const ProxyDef& p, const std::string& serverName) {
  H2Options o;
  if (p.h2Hosts.empty()) {
    o.authority = serverName;
  } else {
    uint8_t pick = 0;
    RAND_bytes(&pick, 1);
    // With three hosts, a byte of 200 picks index 200 % 3 = 2, the last one.
    o.authority = p.h2Hosts[pick % p.h2Hosts.size()];
  }
  // Filling in the empty path first makes front() below valid; "ray" then becomes "/ray".
  o.path = p.h2Path.empty() ? "/" : p.h2Path;
  if (o.path.front() != '/') o.path.insert(0, "/");
  // Asks for the answer uncompressed, since its body is passed on byte for byte.
  o.headers = {{"accept-encoding", "identity"}};
  return o;
}

H2Stream::H2Stream(Stream& inner, asio::any_io_executor executor, H2Options options)
    : _inner(inner), _options(std::move(options)), _buffer(32768), _drained(executor) {
  nghttp2_session_callbacks* callbacks = nullptr;
  nghttp2_session_callbacks_new(&callbacks);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, onDataChunk);
  nghttp2_session_callbacks_set_on_header_callback(callbacks, onHeaderField);
  nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, onStreamClose);
  nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, onFrame);
  const int rv = nghttp2_session_client_new(&_session, callbacks, this);
  // The session has its own copy of the callbacks, so the set can go whether or not creation
  // succeeded.
  nghttp2_session_callbacks_del(callbacks);
  if (rv != 0) throw DialError(_options.transport + " transport: cannot set up HTTP/2");
}

H2Stream::~H2Stream() { nghttp2_session_del(_session); }

void H2Stream::onData(const uint8_t* data, size_t n) {
  // Space is reclaimed only once all of it was read; otherwise new bytes go behind the unread
  // ones.
  if (_receivedAt == _received.size()) {
    _received.clear();
    _receivedAt = 0;
  }
  _received.append(reinterpret_cast<const char*>(data), n);
}

// Trailers land in the same list behind the head's fields, which is why answerHeader searches from
// the back.
void H2Stream::onHeader(std::string_view name, std::string_view value) {
  if (name == ":status") _status = std::atoi(std::string(value).c_str());
  else _answer.emplace_back(name, value);
}

std::string H2Stream::answerHeader(std::string_view name) const {
  for (auto it = _answer.rbegin(); it != _answer.rend(); ++it)
    if (it->first == name) return it->second;
  return {};
}

size_t H2Stream::takeOut(uint8_t* into, size_t n, bool& end) {
  const size_t k = std::min(n, _out.size());
  std::memcpy(into, _out.data(), k);
  _out.erase(0, k);
  // Tested after the erase, so the last bytes and the end of the body can leave in one DATA frame.
  end = _out.empty() && _sendEnded;
  return k;
}

// Only one flush writes to _inner at a time, so frames from the reader and the writer cannot
// interleave. A second caller leaves _again set and returns at once; its frames go out with the
// running flush, so a return does not mean they were sent.
asio::awaitable<void> H2Stream::flush() {
  if (_writing) {
    _again = true;
    co_return;
  }
  _writing = true;
  std::string pending;
  try {
    do {
      // Cleared before the frames are collected: a request made during the write below then causes
      // another round.
      _again = false;
      pending.clear();
      const uint8_t* data = nullptr;
      ssize_t n;
      while ((n = nghttp2_session_mem_send(_session, &data)) > 0) pending.append(reinterpret_cast<const char*>(data), size_t(n));
      if (n < 0) throw DialError(_options.transport + " transport: " + nghttp2_strerror(int(n)));
      if (!pending.empty()) co_await _inner.writeAll(asio::buffer(pending));
    } while (_again);
  } catch (...) {
    // Without this, each later flush would take one to be running and send nothing.
    _writing = false;
    throw;
  }
  _writing = false;
  // The session may have taken bytes out of _out, so a waiting writer looks at its size again.
  _drained.cancel();
}

asio::awaitable<bool> H2Stream::receive() {
  size_t n = 0;
  try {
    n = co_await _inner.readSome(asio::buffer(_buffer));
  } catch (const boost::system::system_error& e) {
    if (e.code() != asio::error::eof) throw;
    _closed = true;
  }
  if (n > 0) {
    const ssize_t used = nghttp2_session_mem_recv(_session, _buffer.data(), n);
    if (used < 0) throw boost::system::system_error(make_error_code(boost::system::errc::bad_message), nghttp2_strerror(int(used)));
    if (!_out.empty() || _sendEnded) nghttp2_session_resume_data(_session, _id);
    // Sends what the session queued while it parsed, such as settings and ping acknowledgements or
    // window updates, along with body bytes a larger window now lets through.
    co_await flush();
  }
  // Also on eof, so that a waiting writer wakes and sees _closed.
  _drained.cancel();
  co_return n > 0;
}

asio::awaitable<void> H2Stream::open() {
  const nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_ENABLE_PUSH, 0}, {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, uint32_t(kWindow)}};
  nghttp2_submit_settings(_session, NGHTTP2_FLAG_NONE, settings, 2);
  // Stream 0 is the connection. Its window is not governed by the setting above and would
  // otherwise stay at 65535 bytes, holding the stream to that.
  nghttp2_session_set_local_window_size(_session, NGHTTP2_FLAG_NONE, 0, kWindow);
  auto nv = [](const std::string& name, const std::string& value) {
    return nghttp2_nv{reinterpret_cast<uint8_t*>(const_cast<char*>(name.data())), reinterpret_cast<uint8_t*>(const_cast<char*>(value.data())),
                      name.size(), value.size(), NGHTTP2_NV_FLAG_NONE};
  };
  // nghttp2_nv only points at the text, so the names need storage that lasts until the request is
  // submitted. Pseudo-headers must precede the other fields.
  const std::string names[] = {":method", ":scheme", ":authority", ":path"};
  std::vector<nghttp2_nv> headers = {nv(names[0], _options.method), nv(names[1], _options.scheme), nv(names[2], _options.authority),
                                     nv(names[3], _options.path)};
  for (const auto& [name, value] : _options.headers) headers.push_back(nv(name, value));
  nghttp2_data_provider body{};
  body.read_callback = readBody;
  _id = nghttp2_submit_request(_session, nullptr, headers.data(), headers.size(), &body, nullptr);
  if (_id < 0) throw DialError(_options.transport + " transport: cannot open a stream");
  co_await flush();
  if (!_options.awaitAnswer) co_return;
  // The server answers at once, before reading the body: a wrong host or path is heard here.
  while (_status == 0 && !answerEnded())
    if (!co_await receive()) break;
  if (_status != 200)
    throw DialError(_options.transport + " transport: the server answered " + (_status ? std::to_string(_status) : std::string("nothing")) +
                    " for " + _options.authority + _options.path);
}

asio::awaitable<size_t> H2Stream::readSome(asio::mutable_buffer into) {
  // Buffered bytes are handed out before any end is reported. A receive() may bring only control
  // frames, hence the loop.
  while (_receivedAt == _received.size()) {
    if (answerEnded() || !co_await receive()) {
      if (_receivedAt < _received.size()) break;
      throw boost::system::system_error(asio::error::eof);
    }
  }
  const size_t n = std::min(into.size(), _received.size() - _receivedAt);
  std::memcpy(into.data(), _received.data() + _receivedAt, n);
  _receivedAt += n;
  co_return n;
}

asio::awaitable<void> H2Stream::writeAll(asio::const_buffer bytes) {
  if (_closed) throw boost::system::system_error(asio::error::broken_pipe);
  // Copied, so the caller's buffer is free on return, although up to kMaxPending bytes may still
  // be unsent.
  _out.append(static_cast<const char*>(bytes.data()), bytes.size());
  nghttp2_session_resume_data(_session, _id);
  co_await flush();
  // Past the server's window: wait for the reader to take its window updates in.
  while (_out.size() > kMaxPending && !_closed) {
    // The timer is never meant to expire: cancel() from flush() or receive() is the wake-up, and
    // it arrives as the exception swallowed below. With a window of 65535, a 2 MiB write leaves
    // 2031617 bytes pending and waits until 1048576 or fewer remain.
    _drained.expires_at(asio::steady_timer::time_point::max());
    try {
      co_await _drained.async_wait(asio::use_awaitable);
    } catch (const boost::system::system_error&) {
    }
    nghttp2_session_resume_data(_session, _id);
    co_await flush();
  }
}

void H2Stream::shutdownSend() {
  // Bytes still in _out go first; takeOut reports the end once they are gone. Nothing is sent
  // here: the next flush() does it.
  _sendEnded = true;
  nghttp2_session_resume_data(_session, _id);
}

}  // namespace ovplat::core
