#include "helper/service/hub/http2_session.h"

#include <nghttp2/nghttp2.h>

#include <cstring>
#include <ctime>
#include <vector>

namespace ovhelper {

namespace {

Http2Session* sessionOf(void* self) { return static_cast<Http2Session*>(self); }

std::string lowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return text;
}

}  // namespace

// nghttp2's callbacks, with its own types; they reach the session's private state.
struct Http2SessionCallbacks {
  static int onBeginHeaders(nghttp2_session*, const nghttp2_frame* frame, void* self);
  static int onHeader(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name, std::size_t nameLength,
                      const std::uint8_t* value, std::size_t valueLength, std::uint8_t flags, void* self);
  static int onFrameRecv(nghttp2_session*, const nghttp2_frame* frame, void* self);
  static int onFrameSend(nghttp2_session* raw, const nghttp2_frame* frame, void* self);
  static int onDataChunk(nghttp2_session* raw, std::uint8_t flags, std::int32_t streamId, const std::uint8_t* data,
                         std::size_t length, void* self);
  static int onStreamClose(nghttp2_session*, std::int32_t streamId, std::uint32_t errorCode, void* self);
  static ssize_t readResponse(nghttp2_session*, std::int32_t streamId, std::uint8_t* buffer, std::size_t length,
                              std::uint32_t* flags, nghttp2_data_source* source, void* self);
};

std::string httpDate() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday], utc.tm_mday,
                kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

Http2Session::Http2Session(const HelperRoutes& routes, Dispatcher dispatcher)
    : _routes(routes), _dispatcher(std::move(dispatcher)) {
  nghttp2_session_callbacks* callbacks = nullptr;
  nghttp2_session_callbacks_new(&callbacks);
  nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, &Http2SessionCallbacks::onBeginHeaders);
  nghttp2_session_callbacks_set_on_header_callback(callbacks, &Http2SessionCallbacks::onHeader);
  nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, &Http2SessionCallbacks::onFrameRecv);
  nghttp2_session_callbacks_set_on_frame_send_callback(callbacks, &Http2SessionCallbacks::onFrameSend);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, &Http2SessionCallbacks::onDataChunk);
  nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &Http2SessionCallbacks::onStreamClose);
  nghttp2_session_server_new(&_session, callbacks, this);
  nghttp2_session_callbacks_del(callbacks);
  nghttp2_settings_entry settings[] = {
      {NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, kMaxConcurrentStreams},
      {NGHTTP2_SETTINGS_MAX_HEADER_LIST_SIZE, static_cast<std::uint32_t>(kMaxHeaderBytes)},
  };
  nghttp2_submit_settings(_session, NGHTTP2_FLAG_NONE, settings, 2);
}

Http2Session::~Http2Session() { nghttp2_session_del(_session); }

bool Http2Session::receive(std::string_view bytes) {
  if (_failed) return false;
  ssize_t consumed = nghttp2_session_mem_recv(_session, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  if (consumed < 0) {
    _failed = true;
    return false;
  }
  return true;
}

std::string Http2Session::takeOutput() {
  std::string out;
  for (;;) {
    const std::uint8_t* data = nullptr;
    ssize_t n = nghttp2_session_mem_send(_session, &data);
    if (n <= 0) break;
    out.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n));
  }
  return out;
}

bool Http2Session::wantsIo() const {
  if (_failed) return false;
  return nghttp2_session_want_read(_session) != 0 || nghttp2_session_want_write(_session) != 0;
}

void Http2Session::goAway() {
  nghttp2_submit_goaway(_session, NGHTTP2_FLAG_NONE, nghttp2_session_get_last_proc_stream_id(_session),
                        NGHTTP2_NO_ERROR, nullptr, 0);
}

int Http2SessionCallbacks::onBeginHeaders(nghttp2_session*, const nghttp2_frame* frame, void* self) {
  if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST) {
    sessionOf(self)->_streams[frame->hd.stream_id] = Http2Session::Stream{};
  }
  return 0;
}

int Http2SessionCallbacks::onHeader(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name,
                                    std::size_t nameLength, const std::uint8_t* value, std::size_t valueLength,
                                    std::uint8_t, void* self) {
  auto it = sessionOf(self)->_streams.find(frame->hd.stream_id);
  if (it == sessionOf(self)->_streams.end() || it->second.headDone) return 0;  // trailers are ignored
  Http2Session::Stream& stream = it->second;
  stream.headerBytes += nameLength + valueLength + 32;
  if (stream.headerBytes > Http2Session::kMaxHeaderBytes) return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;  // resets the stream
  std::string key(reinterpret_cast<const char*>(name), nameLength);
  std::string text(reinterpret_cast<const char*>(value), valueLength);
  if (key == ":method") stream.head.method = std::move(text);
  else if (key == ":path") stream.head.target = std::move(text);
  else if (key == ":authority") stream.head.headers.emplace_back(":authority", std::move(text));
  else if (!key.empty() && key[0] != ':') stream.head.headers.emplace_back(lowerCase(std::move(key)), std::move(text));
  return 0;
}

int Http2SessionCallbacks::onFrameRecv(nghttp2_session*, const nghttp2_frame* frame, void* self) {
  Http2Session& session = *sessionOf(self);
  auto it = session._streams.find(frame->hd.stream_id);
  if (it == session._streams.end()) return 0;
  Http2Session::Stream& stream = it->second;
  const bool endStream = (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0;
  if (frame->hd.type == NGHTTP2_HEADERS && !stream.headDone) {
    stream.headDone = true;
    session.headComplete(frame->hd.stream_id, stream, endStream);
  } else if (endStream && stream.awaitingBody) {
    session.bodyComplete(frame->hd.stream_id, stream);
  }
  return 0;
}

void Http2Session::headComplete(std::int32_t streamId, Stream& stream, bool endStream) {
  // HTTP/2 names the host in :authority; a host header, when sent as well, comes first.
  auto& headers = stream.head.headers;
  bool hasHost = false;
  for (const auto& [key, value] : headers) hasHost = hasHost || key == "host";
  std::vector<std::pair<std::string, std::string>> ordered;
  for (auto& [key, value] : headers) {
    if (key == ":authority") {
      if (!hasHost) ordered.insert(ordered.begin(), {"host", std::move(value)});
    } else {
      ordered.emplace_back(std::move(key), std::move(value));
    }
  }
  headers = std::move(ordered);

  auto decision = _routes.onHead(stream.head);
  if (auto* reply = std::get_if<Reply>(&decision)) {
    respond(streamId, *reply);
    return;
  }
  if (auto* dispatch = std::get_if<Dispatch>(&decision)) {
    decided(streamId, std::move(*dispatch));
    return;
  }
  stream.awaitingBody = true;
  stream.bodyRoute = std::get<BodyNeeded>(decision).route;
  if (endStream) bodyComplete(streamId, stream);
}

void Http2Session::bodyComplete(std::int32_t streamId, Stream& stream) {
  stream.awaitingBody = false;
  decided(streamId, _routes.onBody(stream.bodyRoute, stream.body));
}

void Http2Session::decided(std::int32_t streamId, std::variant<Reply, Dispatch> decision) {
  if (auto* reply = std::get_if<Reply>(&decision)) {
    respond(streamId, *reply);
    return;
  }
  Dispatch& dispatch = std::get<Dispatch>(decision);
  if (!dispatch.blocking()) {
    respond(streamId, _routes.run(dispatch));
    return;
  }
  _dispatcher(streamId, std::move(dispatch));
}

int Http2SessionCallbacks::onDataChunk(nghttp2_session* raw, std::uint8_t, std::int32_t streamId, const std::uint8_t* data,
                              std::size_t length, void* self) {
  Http2Session& session = *sessionOf(self);
  auto it = session._streams.find(streamId);
  if (it == session._streams.end() || !it->second.awaitingBody) return 0;
  Http2Session::Stream& stream = it->second;
  if (stream.body.size() + length > kMaxRequestBody) {
    // More than the declared length allows; the stream is dropped.
    nghttp2_submit_rst_stream(raw, NGHTTP2_FLAG_NONE, streamId, NGHTTP2_PROTOCOL_ERROR);
    stream.awaitingBody = false;
    return 0;
  }
  stream.body.append(reinterpret_cast<const char*>(data), length);
  return 0;
}

int Http2SessionCallbacks::onFrameSend(nghttp2_session* raw, const nghttp2_frame* frame, void*) {
  // A reply that ends our side of a stream the client is still sending on (a refused upload)
  // ends the stream.
  if ((frame->hd.type == NGHTTP2_HEADERS || frame->hd.type == NGHTTP2_DATA) &&
      (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) &&
      nghttp2_session_get_stream_remote_close(raw, frame->hd.stream_id) == 0) {
    nghttp2_submit_rst_stream(raw, NGHTTP2_FLAG_NONE, frame->hd.stream_id, NGHTTP2_NO_ERROR);
  }
  return 0;
}

int Http2SessionCallbacks::onStreamClose(nghttp2_session*, std::int32_t streamId, std::uint32_t, void* self) {
  sessionOf(self)->_streams.erase(streamId);
  return 0;
}

ssize_t Http2SessionCallbacks::readResponse(nghttp2_session*, std::int32_t streamId, std::uint8_t* buffer,
                                            std::size_t length, std::uint32_t* flags, nghttp2_data_source*,
                                            void* self) {
  auto it = sessionOf(self)->_streams.find(streamId);
  if (it == sessionOf(self)->_streams.end()) {
    *flags |= NGHTTP2_DATA_FLAG_EOF;
    return 0;
  }
  Http2Session::Stream& stream = it->second;
  std::size_t n = std::min(length, stream.response.size() - stream.responseOffset);
  std::memcpy(buffer, stream.response.data() + stream.responseOffset, n);
  stream.responseOffset += n;
  if (stream.responseOffset == stream.response.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
  return static_cast<ssize_t>(n);
}

void Http2Session::respond(std::int32_t streamId, const Reply& reply) {
  auto it = _streams.find(streamId);
  if (it == _streams.end() || it->second.responded) return;
  Http2Session::Stream& stream = it->second;
  stream.responded = true;
  stream.awaitingBody = false;
  stream.response = reply.body;

  std::vector<std::pair<std::string, std::string>> fields;
  fields.emplace_back(":status", std::to_string(reply.status));
  for (const auto& [key, value] : reply.headers) {
    // Connection-specific fields have no place in HTTP/2; closing is a GOAWAY here.
    if (key != "connection") fields.emplace_back(lowerCase(key), value);
  }
  fields.emplace_back("content-length", std::to_string(reply.body.size()));
  fields.emplace_back("date", httpDate());
  std::vector<nghttp2_nv> nva;
  for (auto& [key, value] : fields) {
    nva.push_back(nghttp2_nv{reinterpret_cast<std::uint8_t*>(key.data()), reinterpret_cast<std::uint8_t*>(value.data()),
                             key.size(), value.size(), NGHTTP2_NV_FLAG_NONE});
  }
  nghttp2_data_provider provider{};
  provider.read_callback = &Http2SessionCallbacks::readResponse;
  // A reply to HEAD ends with its headers; the length stays the one a GET would have.
  const bool headOnly = stream.head.method == "HEAD";
  nghttp2_submit_response(_session, streamId, nva.data(), nva.size(), headOnly ? nullptr : &provider);
  if (reply.closeConnection) goAway();
}

}  // namespace ovhelper
