#pragma once

// What the core's tests stand on: the program's end of the pipe with a core running behind it,
// upstream proxies started from their Debian packages, a local HTTP destination and plain
// blocking clients for the mixed port.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "platform/core/lib/control/core.h"

namespace ovcoretest {

using Json = ovplat::core::Json;

uint16_t freePort();
// A private temporary folder, removed with the object.
struct TempDir {
  TempDir();
  ~TempDir();
  std::string path;
  std::string write(const std::string& name, const std::string& text) const;
};

// The program's side of the pipe, with a core connected to it on its own thread.
class PipeHarness {
public:
  PipeHarness();
  ~PipeHarness();
  Json call(const std::string& method, const Json& arguments = nullptr);
  // The reply frame, as written; the core's events that arrive before it are kept.
  Json frame(const std::string& body);
  Json result(const std::string& method, const Json& arguments = nullptr);
  // The next event of `type` ("log", "dns"), waiting for it up to the pipe's read time-out;
  // events of other types on the way are kept. Throws when none comes.
  Json event(const std::string& type);
  // The events of `type` that arrived so far (with the replies read), taken out of the queue.
  std::vector<Json> takeEvents(const std::string& type);

private:
  Json readFrame();
  std::vector<Json> _events;  // each event {"type", "data"}, in arrival order
  bool _waitingForEvent = false;
  TempDir _dir;
  int _listenFd = -1;
  int _fd = -1;
  int _next = 0;
  boost::asio::io_context _io;
  std::unique_ptr<ovplat::core::Core> _core;
  std::thread _thread;
};

// Whether 127.0.0.1:port comes to accept connections (`listening`) or to refuse them within
// `bound`.
bool awaitListener(uint16_t port, bool listening, std::chrono::milliseconds bound);

// Whether a UDP socket of this host comes to be bound to `port` within `bound`.
bool awaitUdpBound(uint16_t port, std::chrono::milliseconds bound);

// A server process, ended by pid; returns once it listens on `waitPort` (TCP, or UDP with `udp`).
class Process {
public:
  Process(std::vector<std::string> argv, uint16_t waitPort, bool udp = false);
  ~Process();
  void stop();

private:
  pid_t _pid = -1;
};

Process startMicrosocks(uint16_t port, const std::string& user = "", const std::string& password = "");
Process startTinyproxy(uint16_t port, const TempDir& dir);
// With `udp`, its UDP relay on the same port too.
Process startSsServer(uint16_t port, const std::string& cipher, const std::string& password, bool udp = false);
// A SOCKS5 server that also relays UDP (and BIND), without authentication.
Process startDante(uint16_t port, const TempDir& dir);
// A self-signed certificate for `name` (and 127.0.0.1) made with the openssl tool:
// {certificate path, key path}.
std::pair<std::string, std::string> makeCertificate(const TempDir& dir, const std::string& name);
// A Trojan server with that certificate; what is not Trojan goes to `fallbackPort`.
Process startTrojan(uint16_t port, const TempDir& dir, const std::string& password,
                    const std::pair<std::string, std::string>& certificate, uint16_t fallbackPort);
// Runs a program to its end: its exit status.
int runProgram(std::vector<std::string> argv);
// Runs a program (found on the PATH) to its end: what it wrote to its standard output.
std::string programOutput(const std::vector<std::string>& argv);

// A loopback listener on a free port and its own thread, serving one client at a time with
// `serve` (which gets the client's socket; the server closes it after).
class LoopbackServer {
public:
  explicit LoopbackServer(std::function<void(int)> serve);
  ~LoopbackServer();
  uint16_t port() const { return _port; }

private:
  int _fd = -1;
  uint16_t _port = 0;
  std::atomic<bool> _stop{false};
  std::thread _thread;
};

// Accepts every connection and never answers, until destroyed; counts what it accepted.
class Holder {
public:
  Holder();
  ~Holder();
  uint16_t port() const { return _port; }
  int accepted() const { return _accepted; }

private:
  int _fd;
  uint16_t _port;
  std::atomic<int> _accepted{0};
  std::vector<int> _held;
  std::thread _thread;
};

// Answers every request with 200 and "sink:" followed by the request's path; closes after it.
class HttpSink {
public:
  HttpSink();
  uint16_t port() const { return _server.port(); }
  int requests() const { return *_requests; }

private:
  std::shared_ptr<std::atomic<int>> _requests = std::make_shared<std::atomic<int>>(0);
  LoopbackServer _server;
};

// Sends back every byte it receives, one client at a time, until that client ends.
class EchoServer {
public:
  EchoServer();
  uint16_t port() const { return _server.port(); }

private:
  LoopbackServer _server;
};

// An NTP server on 127.0.0.1 whose clock runs `skewSeconds` ahead; counts the requests.
class SkewedNtp {
public:
  explicit SkewedNtp(int64_t skewSeconds);
  ~SkewedNtp();
  uint16_t port() const { return _port; }
  int requests() const { return _requests; }

private:
  void serve();
  int64_t _skewSeconds;
  int _fd = -1;
  uint16_t _port = 0;
  std::atomic<int> _requests{0};
  std::atomic<bool> _stop{false};
  std::thread _thread;
};

// Sends every datagram back to its sender, from 127.0.0.1; counts them.
class UdpEcho {
public:
  UdpEcho();
  ~UdpEcho();
  uint16_t port() const { return _port; }
  int count() const { return _count; }

private:
  int _fd = -1;
  uint16_t _port = 0;
  std::atomic<int> _count{0};
  std::thread _thread;
};

// The SOCKS5 UDP header of a datagram to or from 127.0.0.1:port.
std::string udpHeader(uint16_t port);

// A SOCKS5 UDP association with the mixed port, as a client makes one (without authentication).
class UdpAssociationClient {
public:
  explicit UdpAssociationClient(uint16_t proxyPort);
  ~UdpAssociationClient();
  // One datagram to 127.0.0.1:port through the association.
  void send(uint16_t port, const std::string& payload);
  // Sends until the answer `expected` (header and payload) comes back, as datagrams may be lost:
  // true when it came.
  bool roundTrip(uint16_t port, const std::string& payload, const std::string& expected);
  // The next datagram that comes back (header and payload); empty after a pause with none.
  std::string receive();
  // Ends the association.
  void end();

private:
  int _control = -1, _udp = -1;
  std::string _relay;  // the relay's sockaddr_in
};

// Sends `bytes` over fd while reading as many back; fewer when the peer closed first. (Some
// upstream servers end both halves when the client ends its sending half, so no half-close.)
std::string exchange(int fd, const std::string& bytes);

int connectTo(const std::string& ip, uint16_t port);  // -1 when refused
uint16_t portOf(int fd);  // the local port of a socket
int listenLoopback(uint16_t port);  // a listening socket on 127.0.0.1 (0: a free port); throws when it cannot
void sendAll(int fd, const std::string& bytes);
std::string readAll(int fd);              // until the peer closes
std::string readHead(int fd);             // up to and including the blank line
std::string readSome(int fd, size_t n);  // exactly n bytes, fewer when the peer closes

// A plain request for an absolute URL through the mixed port; the whole answer.
std::string proxiedGet(uint16_t proxyPort, const std::string& url, const std::string& extraHeaders = "");
// `bytes` as one gzip member.
std::string gzip(const std::string& bytes);
// A CONNECT tunnel: the socket and the proxy's status line (the socket is closed unless 200).
std::pair<int, std::string> tunnel(uint16_t proxyPort, const std::string& authority, const std::string& extraHeaders = "");
// SOCKS5 CONNECT by name: the socket and the reply code (0 on success; -1 when the method or
// the credentials were refused).
std::pair<int, int> socks5(uint16_t proxyPort, const std::string& host, uint16_t port, const std::string& user = "",
                           const std::string& password = "");

}  // namespace ovcoretest
