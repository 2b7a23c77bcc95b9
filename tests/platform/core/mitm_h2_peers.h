#pragma once

// The two HTTP/2 ends the interception tests put around the core: an HTTPS origin on
// loopback that speaks HTTP/2 (or HTTP/1.1 only) and serves each connection on its own
// thread, and a client that sends several streams at once through the mixed port.

#include <openssl/ssl.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "harness.h"

struct nghttp2_session;

namespace ovcoretest {

// Answers by path: /hello ("hello over " and the protocol), /echo (the request's headers as
// "name: value" lines), /echo-body (the request's body), /big/N (N bytes of "x"), /late (held
// until release()), /close (answered, then the connection ends: GOAWAY over HTTP/2,
// "Connection: close" over HTTP/1.1).
class H2Origin {
public:
  H2Origin(const std::pair<std::string, std::string>& certificate, bool offerH2);
  ~H2Origin();
  H2Origin(const H2Origin&) = delete;
  H2Origin& operator=(const H2Origin&) = delete;

  uint16_t port() const { return _server.port(); }
  void release();  // the /late answers go out
  int connections() const { return _connections; }
  int requests() const { return _requests; }

  struct Answer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool late = false, close = false;
  };
  // What a request gets; `protocol` "h2" or "http/1.1".
  static Answer answerFor(const std::string& path, const std::vector<std::pair<std::string, std::string>>& headers,
                          const std::string& body, const std::string& protocol);

private:
  void serve(int fd);
  void serveH2(SSL* ssl, int fd);
  void serveHttp11(SSL* ssl);
  bool waitReleased();  // false when the origin is going away

  SSL_CTX* _context;
  bool _offerH2;
  std::atomic<bool> _stop{false};
  std::atomic<int> _connections{0}, _requests{0};
  std::mutex _mutex;
  std::condition_variable _changed;
  bool _released = false;
  std::vector<int> _fds;
  std::vector<std::thread> _threads;
  LoopbackServer _server;  // hands each connection to a thread of its own
};

// An HTTP/2 client through the mixed port's CONNECT to `authority`, trusting `caFile` for
// `serverName`. Reads block for at most a minute: a stream that never completes fails the
// wait instead of hanging the test.
class H2TestClient {
public:
  H2TestClient(uint16_t proxyPort, const std::string& authority, const std::string& serverName, const std::string& caFile);
  ~H2TestClient();
  H2TestClient(const H2TestClient&) = delete;
  H2TestClient& operator=(const H2TestClient&) = delete;

  bool connected() const { return _session != nullptr; }  // tunnelled, TLS checked, "h2" agreed
  int32_t get(const std::string& path);
  // Reads until stream `id` has ended (answered whole or reset); false when the connection
  // ended or fell silent first.
  bool await(int32_t id);
  // Reads until the peer sends GOAWAY; false when the connection ended or fell silent first.
  bool awaitGoAway();

  struct Answer {
    int status = 0;
    std::string body;
    bool ended = false;
    uint32_t reset = 0;  // the error code of a reset stream
  };
  std::map<int32_t, Answer> answers;
  std::vector<int32_t> completed;  // stream ids in the order they ended
  bool goAway = false;

  struct Callbacks;

private:
  bool flush();
  bool readUntil(const std::function<bool()>& done);

  std::string _authority;
  int _fd = -1;
  SSL_CTX* _context = nullptr;
  SSL* _ssl = nullptr;
  nghttp2_session* _session = nullptr;
};

}  // namespace ovcoretest
