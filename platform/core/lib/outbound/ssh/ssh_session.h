#pragma once

// One SSH session to an ssh upstream (libssh, non-blocking on the core's loop): connected, its
// host key checked and logged in once, then shared by every connection through that proxy, each
// a direct-tcpip channel. A channel is carried to one end of a socket pair; the other end is the
// connection's upstream socket, so the relay treats it as a plain socket.

// Boost 1.74's coroutine support uses std::exchange without including it.
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "platform/core/lib/outbound/proxy_def.h"

#include <libssh/libssh.h>

namespace ovplat::core::ssh {

class Session : public std::enable_shared_from_this<Session> {
public:
  Session(boost::asio::any_io_executor executor, ProxyDef proxy);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Connects, checks the host key and logs in; once only, later callers wait for the first.
  // Throws DialError naming the cause.
  boost::asio::awaitable<void> ready();
  // Whether it can no longer carry channels (a new session is made in its place).
  bool dead() const { return _state == State::dead; }
  // A direct-tcpip channel to host:port carried to `bridge` (one end of a socket pair) until
  // either side ends. Throws DialError with the server's refusal.
  boost::asio::awaitable<void> open(const std::string& host, uint16_t port, boost::asio::local::stream_protocol::socket bridge);
  // Ends it at once without a word to the server (its loop is going away).
  void abandon();

private:
  struct Channel;
  enum class State { fresh, starting, up, dead };

  boost::asio::awaitable<void> start();
  boost::asio::awaitable<void> login();
  void checkHostKey();
  // Until libssh has something new to read or can write what it holds.
  boost::asio::awaitable<void> waitSocket();
  // Until the next pass of the pump.
  boost::asio::awaitable<void> nextPass();
  boost::asio::awaitable<void> pump();
  void serve(Channel& channel);
  void readBridge(Channel& channel);
  void writeBridge(Channel& channel);
  void kick();
  void fail(const std::string& why);
  void closeChannel(Channel& channel);
  std::string failure(const std::string& step) const;

  boost::asio::any_io_executor _executor;
  ProxyDef _proxy;
  boost::asio::ip::tcp::socket _socket;  // to the server; libssh holds a duplicate of its descriptor
  ssh_session _ssh = nullptr;
  ssh_event _event = nullptr;
  State _state = State::fresh;
  std::string _failure;
  std::list<Channel> _channels;
  boost::asio::steady_timer _wake;      // the pump waits on it; cancelled to wake it
  boost::asio::steady_timer _progress;  // expired after every pass: callers waiting for one go on
  // What libssh read from the socket and wrote to it so far (a call that reads may fill any
  // channel).
  ssh_counter_struct _socketCount{};
  bool _kicked = false, _readWait = false, _writeWait = false;
  int _opening = 0;  // channels being opened (an idle session is not ended under them)
};

// The live session of `proxy` on the loop of `executor`; a new one (not yet started) when it has
// none or its last one died.
std::shared_ptr<Session> sessionFor(const boost::asio::any_io_executor& executor, const ProxyDef& proxy);

}  // namespace ovplat::core::ssh
