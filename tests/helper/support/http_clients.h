#pragma once

// Small loopback clients for the helper's server tests: raw HTTP/1.1 over a socket, and
// HTTP/2 with prior knowledge through nghttp2's client side.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nghttp2/nghttp2.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace ovtest {

struct Response {
  int status = 0;
  // Kept in arrival order, with repeated names as separate entries.
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-case
  std::string body;

  // Gives the first match. The comparison is exact, so the name has to be passed in lower case:
  // "Content-Length" finds nothing.
  std::optional<std::string> header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
      if (key == name) return value;
    }
    return std::nullopt;
  }
};

// Works on ASCII alone, whatever the locale: 'A' (65) becomes 'a' (97), and bytes outside A to Z
// stay.
inline std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text;
}

// A TCP connection to 127.0.0.1.
class LoopbackSocket {
public:
  explicit LoopbackSocket(std::uint16_t port) {
    // Close-on-exec keeps the connection out of programs the test starts; an inherited copy would
    // hold it open after this side closes it.
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The destructor does not run when a constructor throws, so the descriptor has to be closed
    // here first.
    if (::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(_fd);
      throw std::runtime_error("connect failed");
    }
    // Without Nagle's delay, small writes go out at once instead of waiting for earlier data to be
    // acknowledged.
    int one = 1;
    ::setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~LoopbackSocket() {
    if (_fd >= 0) ::close(_fd);
  }
  // A copy would close the same descriptor a second time.
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  int fd() const { return _fd; }

  // The kernel may take only part of the data, so the view is advanced until it is empty.
  // MSG_NOSIGNAL turns a write to a closed connection into a false result, where SIGPIPE would end
  // the test process.
  bool send(std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::send(_fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }

  // Some bytes, "" at the end of the stream, none on a time-out.
  std::optional<std::string> receive(int timeoutMs = 5000) {
    pollfd p{_fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
    char buffer[16384];
    ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
    // A receive error, such as a reset, is reported like the end of the stream, so closedByPeer
    // counts it as closed too.
    if (n <= 0) return std::string();
    return std::string(buffer, static_cast<size_t>(n));
  }

  // Whether the server closed the connection, with nothing more sent, within the time.
  bool closedByPeer(int timeoutMs = 5000) {
    auto got = receive(timeoutMs);
    // A time-out gives no value and extra data gives a non-empty one; both answer false, and such
    // data has then been consumed.
    return got && got->empty();
  }

private:
  int _fd = -1;
};

// HTTP/1.1 on one connection; responses are read by their content-length.
class Http1Client {
public:
  explicit Http1Client(std::uint16_t port) : _socket(port) {}

  bool sendRaw(std::string_view request) { return _socket.send(request); }

  // headOnly: the reply to a HEAD request, which has no body whatever its content-length.
  // Bytes that do not open with a status line are no response.
  std::optional<Response> readResponse(int timeoutMs = 5000, bool headOnly = false) {
    // Each pass either finds a complete head in the buffer or reads more. The time-out applies to
    // each read, not to the whole response.
    for (;;) {
      // Five bytes is the length of "HTTP/"; with fewer, the buffer may still grow into a status
      // line.
      if (_pending.size() >= 5 && !_pending.starts_with("HTTP/")) return std::nullopt;
      size_t end = _pending.find("\r\n\r\n");
      if (end != std::string::npos) {
        Response response;
        std::string head = _pending.substr(0, end);
        size_t lineEnd = head.find("\r\n");
        std::string statusLine = head.substr(0, lineEnd);
        // For "HTTP/1.1 200 OK" the first space is at 8, so the three characters from 9 give 200.
        response.status = std::stoi(statusLine.substr(statusLine.find(' ') + 1, 3));
        // A head with only a status line has no line break in it; starting at its end skips the
        // header loop.
        size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (at < head.size()) {
          size_t next = head.find("\r\n", at);
          std::string line = head.substr(at, next == std::string::npos ? std::string::npos : next - at);
          size_t colon = line.find(':');
          std::string value = line.substr(colon + 1);
          while (!value.empty() && value.front() == ' ') value.erase(value.begin());
          response.headers.emplace_back(lower(line.substr(0, colon)), value);
          at = next == std::string::npos ? head.size() : next + 2;
        }
        // A response without content-length is taken as having no body.
        size_t length = headOnly ? 0 : std::stoul(response.header("content-length").value_or("0"));
        // The 4 is the blank line's "\r\n\r\n". With the head ending at 40 and a length of 10, the
        // buffer must hold 54 bytes.
        while (_pending.size() < end + 4 + length) {
          auto more = _socket.receive(timeoutMs);
          if (!more || more->empty()) return std::nullopt;
          _pending += *more;
        }
        response.body = _pending.substr(end + 4, length);
        // Removes just this response; bytes after it belong to the next one and stay for the next
        // call.
        _pending.erase(0, end + 4 + length);
        return response;
      }
      auto more = _socket.receive(timeoutMs);
      if (!more || more->empty()) return std::nullopt;
      _pending += *more;
    }
  }

  std::optional<Response> request(std::string_view raw) {
    if (!sendRaw(raw)) return std::nullopt;
    return readResponse();
  }

  // Bytes still buffered mean that the server sent something more, so the answer is false without
  // touching the socket.
  bool closedByPeer(int timeoutMs = 5000) { return _pending.empty() && _socket.closedByPeer(timeoutMs); }
  LoopbackSocket& socket() { return _socket; }

private:
  LoopbackSocket _socket;
  std::string _pending;
};

// One HTTP/2 request.
struct Http2Request {
  std::string method = "GET";
  std::string path = "/";
  std::string authority = "127.0.0.1";
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
};

// HTTP/2 with prior knowledge over one connection; requests sent together run concurrently.
class Http2Client {
public:
  explicit Http2Client(std::uint16_t port) : _socket(port) {
    nghttp2_session_callbacks* callbacks = nullptr;
    nghttp2_session_callbacks_new(&callbacks);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, &Http2Client::onHeader);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, &Http2Client::onData);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &Http2Client::onClose);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, &Http2Client::onFrame);
    // The session keeps this pointer and hands it to the callbacks, so the client must stay at one
    // address; copying is disabled below.
    nghttp2_session_client_new(&_session, callbacks, this);
    // The session holds its own copy of the callback table, so this one can go.
    nghttp2_session_callbacks_del(callbacks);
    // An HTTP/2 client has to open with a SETTINGS frame. It is only queued here and leaves with
    // the first flush.
    nghttp2_submit_settings(_session, NGHTTP2_FLAG_NONE, nullptr, 0);
  }
  ~Http2Client() { nghttp2_session_del(_session); }
  Http2Client(const Http2Client&) = delete;
  Http2Client& operator=(const Http2Client&) = delete;

  // The responses in request order; a stream that was reset or never answered has status 0.
  std::vector<Response> run(const std::vector<Http2Request>& requests, int timeoutMs = 10000) {
    std::vector<std::int32_t> ids;
    for (const auto& request : requests) {
      // HTTP/2 requires the pseudo-headers before the ordinary fields.
      std::vector<std::pair<std::string, std::string>> fields = {
          {":method", request.method}, {":scheme", "http"}, {":path", request.path}, {":authority", request.authority}};
      for (const auto& header : request.headers) fields.push_back(header);
      std::vector<nghttp2_nv> nva;
      for (auto& [key, value] : fields) {
        // These entries point into fields. Without the no-copy flags nghttp2 copies names and
        // values on submit, so fields may go out of scope afterwards.
        nva.push_back({reinterpret_cast<std::uint8_t*>(key.data()), reinterpret_cast<std::uint8_t*>(value.data()),
                       key.size(), value.size(), NGHTTP2_NV_FLAG_NONE});
      }
      // The session reads the body later, during flush, through this raw pointer. A heap object
      // keeps its address when _uploads grows, and it lives as long as the client.
      auto upload = std::make_unique<Upload>();
      nghttp2_data_provider provider{};
      provider.source.ptr = upload.get();
      provider.read_callback = &Http2Client::readUpload;
      std::int32_t id;
      if (request.body) {
        upload->data = *request.body;
        id = nghttp2_submit_request(_session, nullptr, nva.data(), nva.size(), &provider, nullptr);
      } else {
        id = nghttp2_submit_request(_session, nullptr, nva.data(), nva.size(), nullptr, nullptr);
      }
      _uploads.push_back(std::move(upload));
      ids.push_back(id);
      // The callbacks ignore streams that have no entry here, so it is made before any reply can
      // be read.
      _open[id] = Response{};
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // Submitting only queues, so the first flush sends the requests together. Reads last at most
    // 50 ms each, which lets the deadline be checked again and newly queued frames be sent.
    while (!allDone(ids) && std::chrono::steady_clock::now() < deadline && !_failed) {
      flush();
      auto got = _socket.receive(50);
      if (!got) continue;
      if (got->empty()) {
        _peerClosed = true;
        break;
      }
      if (nghttp2_session_mem_recv(_session, reinterpret_cast<const std::uint8_t*>(got->data()), got->size()) < 0) {
        _failed = true;
      }
    }
    flush();
    std::vector<Response> responses;
    // Streams may finish in any order; going through the ids restores the request order. A stream
    // that has not closed gives an empty response, even if part of it arrived.
    for (auto id : ids) {
      auto done = _done.find(id);
      responses.push_back(done == _done.end() ? Response{} : done->second);
    }
    return responses;
  }

  Response get(const std::string& path) {
    Http2Request request;
    request.path = path;
    return run({request}).front();
  }

  bool goAwayReceived() const { return _goAway; }
  // Reads until the server closes the connection or the time runs out.
  bool closedByPeer(int timeoutMs = 5000) {
    if (_peerClosed) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      flush();
      auto got = _socket.receive(50);
      if (!got) continue;
      if (got->empty()) return true;
      // Feeding the session keeps goAwayReceived current and lets the next flush send any replies
      // the protocol asks for.
      nghttp2_session_mem_recv(_session, reinterpret_cast<const std::uint8_t*>(got->data()), got->size());
    }
    return false;
  }
  LoopbackSocket& socket() { return _socket; }

private:
  // A request body and how much of it readUpload has already handed over.
  struct Upload {
    std::string data;
    size_t offset = 0;
  };

  bool allDone(const std::vector<std::int32_t>& ids) const {
    for (auto id : ids) {
      if (!_done.count(id)) return false;
    }
    return true;
  }

  // Sends what the session has queued, one block at a time. The block belongs to nghttp2 and is
  // valid only until the next call, so it is written out first.
  void flush() {
    for (;;) {
      const std::uint8_t* data = nullptr;
      ssize_t n = nghttp2_session_mem_send(_session, &data);
      if (n <= 0) break;
      if (!_socket.send(std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(n)))) {
        _failed = true;
        break;
      }
    }
  }

  static Http2Client& self(void* user) { return *static_cast<Http2Client*>(user); }

  static int onHeader(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name, size_t nameLength,
                      const std::uint8_t* value, size_t valueLength, std::uint8_t, void* user) {
    auto it = self(user)._open.find(frame->hd.stream_id);
    if (it == self(user)._open.end()) return 0;
    std::string key(reinterpret_cast<const char*>(name), nameLength);
    std::string text(reinterpret_cast<const char*>(value), valueLength);
    if (key == ":status") it->second.status = std::stoi(text);
    else it->second.headers.emplace_back(key, text);
    return 0;
  }

  static int onData(nghttp2_session*, std::uint8_t, std::int32_t id, const std::uint8_t* data, size_t length,
                    void* user) {
    auto it = self(user)._open.find(id);
    if (it != self(user)._open.end()) it->second.body.append(reinterpret_cast<const char*>(data), length);
    return 0;
  }

  // The only place that fills _done, and so what ends the wait in run. The close code is not
  // looked at.
  static int onClose(nghttp2_session*, std::int32_t id, std::uint32_t, void* user) {
    auto it = self(user)._open.find(id);
    if (it != self(user)._open.end()) {
      self(user)._done[id] = it->second;
      self(user)._open.erase(it);
    }
    return 0;
  }

  static int onFrame(nghttp2_session*, const nghttp2_frame* frame, void* user) {
    if (frame->hd.type == NGHTTP2_GOAWAY) self(user)._goAway = true;
    return 0;
  }

  // Called until the end flag is set. A 40,000-byte body with room for 16,384 goes out as 16,384,
  // 16,384 and 7,232 bytes, the last with the flag; an empty body sets it on the first call.
  static ssize_t readUpload(nghttp2_session*, std::int32_t, std::uint8_t* buffer, size_t length, std::uint32_t* flags,
                            nghttp2_data_source* source, void*) {
    auto* upload = static_cast<Upload*>(source->ptr);
    size_t n = std::min(length, upload->data.size() - upload->offset);
    std::memcpy(buffer, upload->data.data() + upload->offset, n);
    upload->offset += n;
    if (upload->offset == upload->data.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(n);
  }

  LoopbackSocket _socket;
  nghttp2_session* _session = nullptr;
  std::map<std::int32_t, Response> _open;
  std::map<std::int32_t, Response> _done;
  std::vector<std::unique_ptr<Upload>> _uploads;
  bool _goAway = false;
  // Set when a send fails or the session rejects received bytes; it ends the loop in run and is
  // not reset.
  bool _failed = false;
  bool _peerClosed = false;
};

// Entries of a /proc folder of this process, less the descriptor that lists them for fd.
inline int procEntries(const char* folder) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    ++count;
  }
  return count;
}
inline int openDescriptorCount() { return procEntries("/proc/self/fd") - 1; }
inline int threadCount() { return procEntries("/proc/self/task"); }

}  // namespace ovtest
