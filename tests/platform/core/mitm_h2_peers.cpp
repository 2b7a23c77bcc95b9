/*
 * Plays both ends of a TLS connection through a proxy: an origin that answers over HTTP/2 or
 * HTTP/1.1, as ALPN decides, and an HTTP/2 client that comes in by a CONNECT tunnel. nghttp2 does
 * no input or output here, so both ends pump it: bytes read from TLS go into the session, whose
 * callbacks fill in the streams or answers, and sendQueued writes out what it has queued. The
 * origin runs one thread per connection; these share the counters, the stop flag and the release
 * that held answers wait for. The client works on its caller's thread.
 */
#include "mitm_h2_peers.h"

#include <nghttp2/nghttp2.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace ovcoretest {

namespace {

// Blocking reads and writes give up after a minute: long past any answer the tests wait for.
void beyondAnyWait(int fd) {
  timeval patient{60, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patient, sizeof patient);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patient, sizeof patient);
}

// ALPN's wire form, each name after its length byte, the preferred one first. The h2 entry takes 3
// bytes, so kProtocols + 3 is the list with http/1.1 alone.
constexpr unsigned char kProtocols[] = {2, 'h', '2', 8, 'h', 't', 't', 'p', '/', '1', '.', '1'};

int selectProtocol(SSL*, const unsigned char** out, unsigned char* outLen, const unsigned char* in, unsigned inLen, void* arg) {
  const bool offerH2 = *static_cast<bool*>(arg);
  const unsigned char* ours = offerH2 ? kProtocols : kProtocols + 3;
  const unsigned oursLen = offerH2 ? sizeof kProtocols : sizeof kProtocols - 3;
  unsigned char* chosen = nullptr;
  // With nothing in common the handshake goes on without ALPN, and serve() then speaks HTTP/1.1.
  if (SSL_select_next_proto(&chosen, outLen, ours, oursLen, in, inLen) != OPENSSL_NPN_NEGOTIATED) return SSL_TLSEXT_ERR_NOACK;
  *out = chosen;
  return SSL_TLSEXT_ERR_OK;
}

bool writeAll(SSL* ssl, const uint8_t* data, size_t size) {
  while (size > 0) {
    const int n = SSL_write(ssl, data, int(size));
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Sends what the session has queued; false when the peer is gone.
bool sendQueued(nghttp2_session* session, SSL* ssl) {
  while (true) {
    const uint8_t* data = nullptr;
    // data points into the session's own memory and holds only until the next call, so it is
    // written out whole first.
    const ssize_t n = nghttp2_session_mem_send(session, &data);
    if (n < 0) return false;
    if (n == 0) return true;
    if (!writeAll(ssl, data, size_t(n))) return false;
  }
}

// A body handed to nghttp2 from a string that outlives the stream.
ssize_t readString(nghttp2_session*, int32_t, uint8_t* buf, size_t length, uint32_t* flags, nghttp2_data_source* source, void*) {
  auto* left = static_cast<std::string_view*>(source->ptr);
  const size_t n = std::min(length, left->size());
  std::memcpy(buf, left->data(), n);
  left->remove_prefix(n);
  // Set together with the last bytes; without it nghttp2 would keep the stream open for more.
  if (left->empty()) *flags |= NGHTTP2_DATA_FLAG_EOF;
  return ssize_t(n);
}

// The entries point into headers, which must stay unchanged until the submit call; nghttp2 copies
// names and values there.
std::vector<nghttp2_nv> block(std::vector<std::pair<std::string, std::string>>& headers) {
  std::vector<nghttp2_nv> nva;
  for (auto& [n, v] : headers)
    nva.push_back({reinterpret_cast<uint8_t*>(n.data()), reinterpret_cast<uint8_t*>(v.data()), n.size(), v.size(), NGHTTP2_NV_FLAG_NONE});
  return nva;
}

// One HTTP/2 connection of the origin.
struct OriginH2 {
  struct Request {
    std::vector<std::pair<std::string, std::string>> headers;
    std::string path, body;
    H2Origin::Answer answer;
    std::vector<std::pair<std::string, std::string>> sent;
    // What is still to be sent of answer.body; readString moves it forward through the provider's
    // pointer.
    std::string_view left;
  };
  // nghttp2 keeps a pointer to a request's left while it sends, and a map's entries stay where
  // they are when other streams come and go.
  std::map<int32_t, Request> streams;
  std::vector<int32_t> late;
  bool closing = false;
  std::atomic<int>* requests = nullptr;
  nghttp2_session* session = nullptr;

  void submit(int32_t id) {
    Request& r = streams[id];
    r.sent = {{":status", std::to_string(r.answer.status)}};
    for (const auto& h : r.answer.headers) r.sent.push_back(h);
    r.sent.emplace_back("content-length", std::to_string(r.answer.body.size()));
    r.left = r.answer.body;
    std::vector<nghttp2_nv> nva = block(r.sent);
    nghttp2_data_provider provider{};
    provider.source.ptr = &r.left;
    provider.read_callback = readString;
    // Without a provider the HEADERS frame itself ends the stream, as an empty body needs no DATA.
    nghttp2_submit_response(session, id, nva.data(), nva.size(), r.answer.body.empty() ? nullptr : &provider);
    if (r.answer.close) {
      // Names this stream as the last one handled, so its answer is still delivered while the
      // client is told to open no more here.
      nghttp2_submit_goaway(session, NGHTTP2_FLAG_NONE, id, NGHTTP2_NO_ERROR, nullptr, 0);
      closing = true;
    }
  }

  static OriginH2& of(void* user) { return *static_cast<OriginH2*>(user); }
};

}  // namespace

H2Origin::H2Origin(const std::pair<std::string, std::string>& certificate, bool offerH2)
    : _context(SSL_CTX_new(TLS_server_method())), _offerH2(offerH2), _server([this](int fd) {
        // The listener closes its own descriptor when this returns; the thread keeps a copy.
        std::lock_guard lock(_mutex);
        // Once stopping, the destructor joins _threads and closes _fds without the lock, so
        // nothing may be added to them any more.
        if (_stop) return;
        const int mine = dup(fd);
        beyondAnyWait(mine);
        _fds.push_back(mine);
        _threads.emplace_back([this, mine] {
          serve(mine);
          std::lock_guard done(_mutex);
          // Only shut down, so that the client sees the end. The number stays taken until the
          // destructor closes it, so the destructor's own shutdown cannot hit a descriptor that
          // has been reused meanwhile.
          shutdown(mine, SHUT_RDWR);
        });
      }) {
  SSL_CTX_use_certificate_chain_file(_context, certificate.first.c_str());
  SSL_CTX_use_PrivateKey_file(_context, certificate.second.c_str(), SSL_FILETYPE_PEM);
  SSL_CTX_set_alpn_select_cb(_context, selectProtocol, &_offerH2);
}

H2Origin::~H2Origin() {
  {
    std::lock_guard lock(_mutex);
    _stop = true;
    // Wakes the threads blocked in a read; those in waitReleased() are woken by the notify below.
    for (const int fd : _fds) shutdown(fd, SHUT_RDWR);
  }
  _changed.notify_all();
  // Joined without the lock, which each thread takes once more before it ends.
  for (auto& t : _threads) t.join();
  for (const int fd : _fds) close(fd);
  SSL_CTX_free(_context);
}

void H2Origin::release() {
  std::lock_guard lock(_mutex);
  _released = true;
  _changed.notify_all();
}

bool H2Origin::waitReleased() {
  std::unique_lock lock(_mutex);
  // Ends on stop as well, or a held answer would keep the destructor's join waiting.
  _changed.wait(lock, [&] { return _released || _stop; });
  return !_stop;
}

H2Origin::Answer H2Origin::answerFor(const std::string& path, const std::vector<std::pair<std::string, std::string>>& headers,
                                     const std::string& body, const std::string& protocol) {
  Answer a;
  a.headers = {{"content-type", "text/plain"}};
  if (path == "/echo") {
    // Over HTTP/2 the list includes the pseudo-headers, such as ":path: /echo"; over HTTP/1.1 the
    // names come lower-cased.
    for (const auto& [n, v] : headers) a.body += n + ": " + v + "\n";
  } else if (path == "/echo-body") {
    a.body = body;
  } else if (path.rfind("/big/", 0) == 0) {
    // /big/70000 gives 70000 bytes; what follows the prefix has to be a number, as std::stoul
    // throws otherwise.
    a.body = std::string(std::stoul(path.substr(5)), 'x');
  } else if (path == "/late") {
    a.body = "late over " + protocol;
    a.late = true;
  } else if (path == "/close") {
    a.body = "closing";
    a.close = true;
  } else {
    a.body = "hello over " + protocol;
  }
  return a;
}

void H2Origin::serve(int fd) {
  SSL* ssl = SSL_new(_context);
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) == 1) {
    ++_connections;
    const unsigned char* chosen = nullptr;
    unsigned length = 0;
    SSL_get0_alpn_selected(ssl, &chosen, &length);
    // chosen is null when no protocol was agreed, which counts as HTTP/1.1.
    if (std::string(reinterpret_cast<const char*>(chosen), chosen ? length : 0) == "h2") serveH2(ssl, fd);
    else serveHttp11(ssl);
  }
  SSL_free(ssl);
}

void H2Origin::serveH2(SSL* ssl, int fd) {
  OriginH2 c;
  c.requests = &_requests;
  nghttp2_session_callbacks* cb = nullptr;
  nghttp2_session_callbacks_new(&cb);
  nghttp2_session_callbacks_set_on_begin_headers_callback(cb, [](nghttp2_session*, const nghttp2_frame* f, void* user) {
    OriginH2::of(user).streams[f->hd.stream_id];
    return 0;
  });
  nghttp2_session_callbacks_set_on_header_callback(
      cb, [](nghttp2_session*, const nghttp2_frame* f, const uint8_t* n, size_t nl, const uint8_t* v, size_t vl, uint8_t, void* user) {
        auto& r = OriginH2::of(user).streams[f->hd.stream_id];
        const std::string name(reinterpret_cast<const char*>(n), nl), value(reinterpret_cast<const char*>(v), vl);
        if (name == ":path") r.path = value;
        r.headers.emplace_back(name, value);
        return 0;
      });
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(
      cb, [](nghttp2_session*, uint8_t, int32_t id, const uint8_t* data, size_t len, void* user) {
        OriginH2::of(user).streams[id].body.append(reinterpret_cast<const char*>(data), len);
        return 0;
      });
  nghttp2_session_callbacks_set_on_frame_recv_callback(cb, [](nghttp2_session*, const nghttp2_frame* f, void* user) {
    OriginH2& c = OriginH2::of(user);
    // A request is complete with the frame that carries END_STREAM: HEADERS when it has no body,
    // else the last DATA.
    const bool ends = (f->hd.type == NGHTTP2_HEADERS || f->hd.type == NGHTTP2_DATA) && (f->hd.flags & NGHTTP2_FLAG_END_STREAM);
    if (!ends || !c.streams.count(f->hd.stream_id)) return 0;
    ++*c.requests;
    auto& r = c.streams[f->hd.stream_id];
    r.answer = answerFor(r.path, r.headers, r.body, "h2");
    if (r.answer.late) c.late.push_back(f->hd.stream_id);
    else c.submit(f->hd.stream_id);
    return 0;
  });
  nghttp2_session_callbacks_set_on_stream_close_callback(cb, [](nghttp2_session*, int32_t id, uint32_t, void* user) {
    OriginH2::of(user).streams.erase(id);
    return 0;
  });
  nghttp2_session_server_new(&c.session, cb, &c);
  nghttp2_session_callbacks_del(cb);
  nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 100}};
  nghttp2_submit_settings(c.session, NGHTTP2_FLAG_NONE, settings, 1);
  std::vector<uint8_t> buffer(16 * 1024);
  // Sends before each read, since the read may block: an answer left in the queue would not reach
  // a client that is waiting for it.
  while (!_stop && sendQueued(c.session, ssl)) {
    if (!nghttp2_session_want_read(c.session) && !nghttp2_session_want_write(c.session)) break;
    if (c.closing && c.streams.empty()) break;
    if (!c.late.empty()) {
      bool released;
      {
        std::lock_guard lock(_mutex);
        released = _released;
      }
      if (released) {
        for (const int32_t id : c.late) c.submit(id);
        c.late.clear();
        continue;
      }
      // Held answers wait for the release while the other streams are read and answered.
      pollfd p{fd, POLLIN, 0};
      // poll() sees only the socket, so bytes that OpenSSL has already decrypted are asked for
      // first. The 20 ms bound how long a release can go unnoticed.
      if (SSL_pending(ssl) == 0 && poll(&p, 1, 20) == 0) continue;
    }
    const int n = SSL_read(ssl, buffer.data(), int(buffer.size()));
    if (n <= 0) break;
    if (nghttp2_session_mem_recv(c.session, buffer.data(), size_t(n)) < 0) break;
  }
  nghttp2_session_del(c.session);
}

void H2Origin::serveHttp11(SSL* ssl) {
  // Lasts across requests: what was read past the end of one is the beginning of the next.
  std::string buffer;
  char bytes[4096];
  while (!_stop) {
    size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      const int n = SSL_read(ssl, bytes, sizeof bytes);
      if (n <= 0) return;
      buffer.append(bytes, size_t(n));
    }
    const std::string head = buffer.substr(0, end + 4);
    buffer.erase(0, end + 4);
    ++_requests;
    const size_t sp = head.find(' ');
    // For "GET /echo HTTP/1.1" the spaces are at 3 and 9, so this takes 5 characters from 4 on:
    // "/echo".
    const std::string path = head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
    std::vector<std::pair<std::string, std::string>> headers;
    size_t length = 0;
    // end is where the last header line's CRLF begins, so that line is still read, and the loop
    // stops with at = end + 2.
    for (size_t at = head.find("\r\n") + 2; at < end;) {
      const size_t next = head.find("\r\n", at);
      const std::string line = head.substr(at, next - at);
      const size_t colon = line.find(':');
      std::string name = line.substr(0, colon);
      std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      // Skips the colon and one space. min() covers an empty value: for the line "X:" the start
      // would be 3 in a text of 2, and substr would throw.
      headers.emplace_back(name, line.substr(std::min(line.size(), colon + 2)));
      if (name == "content-length") length = std::stoul(headers.back().second);
      at = next + 2;
    }
    while (buffer.size() < length) {
      const int n = SSL_read(ssl, bytes, sizeof bytes);
      if (n <= 0) return;
      buffer.append(bytes, size_t(n));
    }
    const std::string body = buffer.substr(0, length);
    buffer.erase(0, length);
    const Answer a = answerFor(path, headers, body, "http/1.1");
    // Holds up the whole connection, as HTTP/1.1 answers in order; the HTTP/2 side goes on serving
    // its other streams meanwhile.
    if (a.late && !waitReleased()) return;
    std::string out = "HTTP/1.1 " + std::to_string(a.status) + " OK\r\n";
    for (const auto& [n, v] : a.headers) out += n + ": " + v + "\r\n";
    if (a.close) out += "Connection: close\r\n";
    out += "Content-Length: " + std::to_string(a.body.size()) + "\r\n\r\n" + a.body;
    if (!writeAll(ssl, reinterpret_cast<const uint8_t*>(out.data()), out.size()) || a.close) return;
  }
}

struct H2TestClient::Callbacks {
  static H2TestClient& of(void* user) { return *static_cast<H2TestClient*>(user); }
  static int header(nghttp2_session*, const nghttp2_frame* f, const uint8_t* n, size_t nl, const uint8_t* v, size_t vl, uint8_t,
                    void* user) {
    if (std::string_view(reinterpret_cast<const char*>(n), nl) == ":status")
      of(user).answers[f->hd.stream_id].status = std::atoi(std::string(reinterpret_cast<const char*>(v), vl).c_str());
    return 0;
  }
  static int data(nghttp2_session*, uint8_t, int32_t id, const uint8_t* d, size_t len, void* user) {
    of(user).answers[id].body.append(reinterpret_cast<const char*>(d), len);
    return 0;
  }
  static int frame(nghttp2_session*, const nghttp2_frame* f, void* user) {
    if (f->hd.type == NGHTTP2_GOAWAY) of(user).goAway = true;
    return 0;
  }
  static int closed(nghttp2_session*, int32_t id, uint32_t error, void* user) {
    H2TestClient& self = of(user);
    self.answers[id].ended = true;
    // Zero for a stream that ended normally, else the error code it was closed with; ended is set
    // in both cases.
    self.answers[id].reset = error;
    self.completed.push_back(id);
    return 0;
  }
};

H2TestClient::H2TestClient(uint16_t proxyPort, const std::string& authority, const std::string& serverName, const std::string& caFile)
    : _authority(authority) {
  _fd = tunnel(proxyPort, authority).first;
  // Each early return leaves _session null, by which readUntil() knows that there is no HTTP/2
  // connection.
  if (_fd < 0) return;
  beyondAnyWait(_fd);
  _context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_load_verify_locations(_context, caFile.c_str(), nullptr);
  SSL_CTX_set_verify(_context, SSL_VERIFY_PEER, nullptr);
  _ssl = SSL_new(_context);
  SSL_set_fd(_ssl, _fd);
  SSL_set_tlsext_host_name(_ssl, serverName.c_str());
  // Makes the handshake check the certificate's name too; SSL_VERIFY_PEER by itself checks only
  // the chain up to caFile.
  SSL_set1_host(_ssl, serverName.c_str());
  SSL_set_alpn_protos(_ssl, kProtocols, sizeof kProtocols);
  if (SSL_connect(_ssl) != 1) return;
  const unsigned char* chosen = nullptr;
  unsigned length = 0;
  SSL_get0_alpn_selected(_ssl, &chosen, &length);
  if (std::string(reinterpret_cast<const char*>(chosen), chosen ? length : 0) != "h2") return;
  nghttp2_session_callbacks* cb = nullptr;
  nghttp2_session_callbacks_new(&cb);
  nghttp2_session_callbacks_set_on_header_callback(cb, Callbacks::header);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cb, Callbacks::data);
  nghttp2_session_callbacks_set_on_frame_recv_callback(cb, Callbacks::frame);
  nghttp2_session_callbacks_set_on_stream_close_callback(cb, Callbacks::closed);
  nghttp2_session_client_new(&_session, cb, this);
  nghttp2_session_callbacks_del(cb);
  nghttp2_submit_settings(_session, NGHTTP2_FLAG_NONE, nullptr, 0);
}

H2TestClient::~H2TestClient() {
  if (_session) nghttp2_session_del(_session);
  if (_ssl) SSL_free(_ssl);
  if (_context) SSL_CTX_free(_context);
  if (_fd >= 0) close(_fd);
}

bool H2TestClient::flush() { return sendQueued(_session, _ssl); }

int32_t H2TestClient::get(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> headers = {
      {":method", "GET"}, {":scheme", "https"}, {":authority", _authority}, {":path", path}};
  std::vector<nghttp2_nv> nva = block(headers);
  // There is no body provider, so the request is complete with its HEADERS. A session has to exist
  // here, as only readUntil() checks for one.
  const int32_t id = nghttp2_submit_request(_session, nullptr, nva.data(), nva.size(), nullptr, nullptr);
  flush();
  return id;
}

bool H2TestClient::readUntil(const std::function<bool()>& done) {
  if (!_session) return false;
  std::vector<uint8_t> buffer(16 * 1024);
  // done() is asked before reading, so an answer that already came in during an earlier wait
  // returns at once instead of blocking.
  while (!done()) {
    // Also sends the window updates; without them a body larger than the flow-control window would
    // stall.
    if (!flush()) return false;
    const int n = SSL_read(_ssl, buffer.data(), int(buffer.size()));
    if (n <= 0) return false;
    if (nghttp2_session_mem_recv(_session, buffer.data(), size_t(n)) < 0) return false;
  }
  flush();
  return true;
}

bool H2TestClient::await(int32_t id) {
  return readUntil([&] { return answers[id].ended; });
}

bool H2TestClient::awaitGoAway() {
  return readUntil([&] { return goAway; });
}

}  // namespace ovcoretest
