/*
 * Runs libssh without blocking on an asio loop: one coroutine brings a session up, then a detached
 * pump serves its channels until the session dies. Server bytes go from libssh through toClient
 * and sending to the bridge; client bytes go through toServer into the channel. Callers enter by
 * sessionFor and open, which starts a fresh session and then waits on _progress for passes of the
 * pump, while kick wakes the pump through _wake. There are no locks, so a session's calls and
 * handlers must not run at the same time.
 */
#include "platform/core/lib/outbound/ssh/ssh_session.h"

#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <libssh/libssh.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <chrono>
#include <map>

#include "platform/core/lib/outbound/outbound.h"

namespace ovplat::core::ssh {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using Clock = asio::steady_timer::clock_type;

// What a channel holds each way before it stops taking more from that side (libssh's window
// then holds the server back, the socket pair the client).
constexpr size_t kHold = 64 * 1024;
// A session without channels this long is ended.
constexpr auto kIdle = std::chrono::seconds(60);

// Whether `fd` has something for `events` now (the loop's waits see only new readiness).
bool readyNow(int fd, short events) {
  // The zero timeout makes this a query, not a wait. poll also reports errors and hang-ups that
  // were not asked for, so a broken socket counts as ready and the next libssh call finds the
  // failure.
  pollfd p{fd, events, 0};
  return ::poll(&p, 1, 0) > 0 && p.revents != 0;
}

// Lets a unique_ptr own a libssh key, so the throws in checkHostKey and login free it too.
struct KeyFree {
  void operator()(ssh_key key) const { ssh_key_free(key); }
};
using Key = std::unique_ptr<ssh_key_struct, KeyFree>;

// Turns libssh's bit mask into a comma-separated list: the publickey and password bits give
// "publickey,password". Bits outside the table are dropped, and no known bit gives an empty text.
std::string methodsText(int methods) {
  std::string out;
  const std::pair<int, const char*> names[] = {{SSH_AUTH_METHOD_PUBLICKEY, "publickey"},
                                               {SSH_AUTH_METHOD_PASSWORD, "password"},
                                               {SSH_AUTH_METHOD_INTERACTIVE, "keyboard-interactive"},
                                               {SSH_AUTH_METHOD_HOSTBASED, "hostbased"},
                                               {SSH_AUTH_METHOD_GSSAPI_MIC, "gssapi-with-mic"}};
  for (const auto& [bit, name] : names)
    if (methods & bit) out += (out.empty() ? "" : ",") + std::string(name);
  return out;
}

// The algorithms to offer for host keys: the configured ones (short names widened), else
// those of the listed keys, else libssh's own (empty).
std::string hostKeyAlgorithms(const ProxyDef& p) {
  std::string out;
  auto add = [&](const std::string& name) {
    // "ssh-rsa" names the key's format; the rsa-sha2 names are the signature algorithms used with
    // the same key, so a listed ssh-rsa key still matches.
    if (name == "rsa" || name == "ssh-rsa") out += (out.empty() ? "" : ",") + std::string("rsa-sha2-512,rsa-sha2-256");
    else if (name == "ed25519") out += (out.empty() ? "" : ",") + std::string("ssh-ed25519");
    else if (name == "ecdsa") out += (out.empty() ? "" : ",") + std::string("ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521");
    else if (!name.empty() && out.find(name) == std::string::npos) out += (out.empty() ? "" : ",") + name;
  };
  for (const auto& name : p.hostKeyAlgorithms) add(name);
  // Without this the server could present a key of a type that is not listed, and checkHostKey
  // would refuse it although another of its keys is listed.
  if (p.hostKeyAlgorithms.empty())
    for (const auto& line : p.hostKeys) add(line.substr(0, line.find(' ')));
  return out;
}

// The reason a server gave for refusing a channel, from libssh's text "… error (N) text".
std::string refusalText(const std::string& error) {
  const auto at = error.find("error (");
  if (at == std::string::npos) return error;
  // "error (" is 7 characters, so the number starts at + 7. "… error (2) open failed" gives code 2
  // and the result "connect failed: open failed"; a code outside 1 to 4 gives "refused (N)".
  const int code = std::atoi(error.c_str() + at + 7);
  const auto close = error.find(") ", at);
  const std::string said = close == std::string::npos ? std::string() : error.substr(close + 2);
  static const char* const reasons[] = {"", "administratively prohibited", "connect failed", "unknown channel type", "resource shortage"};
  const std::string reason = code >= 1 && code <= 4 ? reasons[code] : "refused (" + std::to_string(code) + ")";
  return said.empty() ? reason : reason + ": " + said;
}

}  // namespace

// One forwarded connection. It lives in a std::list because the bridge handlers keep a reference
// to it, which must stay valid while other channels come and go.
struct Session::Channel {
  Channel(ssh_channel channel, asio::local::stream_protocol::socket bridge) : ssh(channel), bridge(std::move(bridge)) {}
  ssh_channel ssh;
  asio::local::stream_protocol::socket bridge;
  std::string toClient, toServer;
  std::string sending;  // toClient's bytes on their way to the bridge
  // Target of the pending bridge read, so it has to live as long as the channel rather than on a
  // stack.
  std::array<char, 16 * 1024> in{};
  // A bridge operation is pending; at most one each way. The pump does not erase the entry while
  // either is set.
  bool reading = false, writing = false;
  // The two directions end separately: clientEnded leads to eofSent once toServer is empty,
  // serverEnded to shut once toClient is written. closed means the bridge is closed and ssh is no
  // longer to be used.
  bool clientEnded = false, serverEnded = false, eofSent = false, shut = false, closed = false;
};

Session::Session(asio::any_io_executor executor, ProxyDef proxy)
    : _executor(executor), _proxy(std::move(proxy)), _socket(executor), _ssh(ssh_new()), _wake(executor), _progress(executor) {
  // A new timer counts as already expired; at the maximum time, a wait on it ends only when the
  // timer is set again or cancelled.
  _progress.expires_at(Clock::time_point::max());
}

Session::~Session() { abandon(); }

// May run more than once: each handle is nulled after it is freed, so the destructor can follow
// the shutdown of the loop's sessions.
void Session::abandon() {
  _state = State::dead;
  // ssh_free frees the channels with the session.
  for (auto& c : _channels) {
    // Marked closed by hand, because closeChannel would send a close and free the channel itself.
    c.ssh = nullptr;
    c.closed = true;
    boost::system::error_code ignored;
    c.bridge.close(ignored);
  }
  if (_event) {
    // The event refers to the session, so it lets go of it before ssh_free.
    if (_ssh) ssh_event_remove_session(_event, _ssh);
    ssh_event_free(_event);
    _event = nullptr;
  }
  if (_ssh) ssh_free(_ssh);
  _ssh = nullptr;
  boost::system::error_code ignored;
  _socket.close(ignored);
  _wake.cancel();
  _progress.cancel();
}

// Reads libssh's latest error, so call it before another libssh call can replace that text.
std::string Session::failure(const std::string& step) const {
  const char* error = _ssh ? ssh_get_error(_ssh) : "";
  return _proxy.type + " upstream " + _proxy.name + ": " + step + (error && *error ? std::string(": ") + error : std::string());
}

// Only the first failure is kept; later calls return at once. _ssh is not freed here, since a
// suspended open or the pump may still use it when it resumes.
void Session::fail(const std::string& why) {
  if (_state == State::dead) return;
  _state = State::dead;
  _failure = why;
  // The connection ends now, though libssh's descriptor stays open until the session is freed.
  boost::system::error_code ignored;
  // shutdown acts on the connection itself, which both descriptors share; close alone would leave
  // it open through libssh's duplicate.
  _socket.shutdown(tcp::socket::shutdown_both, ignored);
  _socket.close(ignored);
  kick();
  _progress.cancel();
}

void Session::kick() {
  // Cancelling ends only a wait that has begun. The flag covers a kick that comes during a pass,
  // which then gets another pass instead of a sleep.
  _kicked = true;
  _wake.cancel();
}

// Used during handshake and login, before the pump exists. The caller repeats its libssh call
// afterwards, as being woken does not mean the step is done.
asio::awaitable<void> Session::waitSocket() {
  const bool writing = ssh_get_poll_flags(_ssh) & SSH_WRITE_PENDING;
  if (readyNow(_socket.native_handle(), short(POLLIN | (writing ? POLLOUT : 0)))) {
    // Posting gives the loop's other handlers a turn before the retry.
    co_await asio::post(_executor, asio::use_awaitable);
    co_return;
  }
  co_await _socket.async_wait(writing ? tcp::socket::wait_write : tcp::socket::wait_read, asio::use_awaitable);
}

asio::awaitable<void> Session::nextPass() {
  if (_state == State::dead) co_return;
  boost::system::error_code ignored;
  // The pump ends this wait by setting the timer again, which arrives as an aborted wait; hence
  // the ignored error. Callers must check the state again.
  co_await _progress.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

asio::awaitable<void> Session::ready() {
  if (_state == State::fresh) co_await start();
  while (_state == State::starting) co_await nextPass();
  // _failure is empty after abandon, which records no reason.
  if (_state == State::dead) throw DialError(_failure.empty() ? failure("the session ended") : _failure);
}

// Runs once per session, in the first caller of ready. Each DialError or system error goes through
// fail, so callers waiting in the starting state wake and throw the same text.
asio::awaitable<void> Session::start() {
  _state = State::starting;
  auto self = shared_from_this();
  try {
    if (!_ssh) throw DialError(failure("no session"));
    co_await connectTo(_socket, _proxy.server, _proxy.port);
    // libssh closes the descriptor it is given: it gets its own.
    int fd = ::dup(_socket.native_handle());
    if (fd < 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
      // Not yet handed to libssh, so it must be closed here.
      if (fd >= 0) ::close(fd);
      throw DialError(failure("no descriptor"), DialCause::other);
    }
    const bool no = false;
    const int quiet = SSH_LOG_NOLOG;
    // Keeps ssh_connect from reading ssh config files, so that the proxy entry alone decides the
    // settings.
    ssh_options_set(_ssh, SSH_OPTIONS_PROCESS_CONFIG, &no);
    ssh_options_set(_ssh, SSH_OPTIONS_LOG_VERBOSITY, &quiet);
    ssh_options_set(_ssh, SSH_OPTIONS_FD, &fd);
    // libssh keeps this pointer and counts into the member from now on; the destructor frees the
    // session before the member goes.
    ssh_set_counters(_ssh, &_socketCount, nullptr);
    ssh_options_set(_ssh, SSH_OPTIONS_HOST, _proxy.server.c_str());
    const unsigned int port = _proxy.port;
    ssh_options_set(_ssh, SSH_OPTIONS_PORT, &port);
    if (!_proxy.username.empty()) ssh_options_set(_ssh, SSH_OPTIONS_USER, _proxy.username.c_str());
    const std::string algorithms = hostKeyAlgorithms(_proxy);
    if (!algorithms.empty() && ssh_options_set(_ssh, SSH_OPTIONS_HOSTKEYS, algorithms.c_str()) != SSH_OK)
      throw DialError(failure("host-key-algorithms \"" + algorithms + "\" are not spoken"), DialCause::other);
    // From here libssh calls return SSH_AGAIN instead of blocking the loop, which the loops around
    // waitSocket rely on.
    ssh_set_blocking(_ssh, 0);
    int rc;
    while ((rc = ssh_connect(_ssh)) == SSH_AGAIN) co_await waitSocket();
    if (rc != SSH_OK) throw DialError(failure("handshake"));
    // Must come before login, so that no password is sent to a server whose key does not match.
    checkHostKey();
    co_await login();
    _event = ssh_event_new();
    if (!_event || ssh_event_add_session(_event, _ssh) != SSH_OK) throw DialError(failure("no event"), DialCause::other);
    _state = State::up;
  } catch (const DialError& e) {
    fail(e.what());
    throw;
  } catch (const boost::system::system_error& e) {
    fail(failure(e.code().message()));
    throw DialError(_failure);
  }
  // Wakes the callers waiting in ready, which now find the state up.
  _progress.expires_at(Clock::time_point::max());
  asio::co_spawn(_executor, [self] { return self->pump(); }, asio::detached);
}

void Session::checkHostKey() {
  ssh_key got = nullptr;
  if (ssh_get_server_publickey(_ssh, &got) != SSH_OK) throw DialError(failure("no host key"));
  const Key key(got);
  // With no listed keys any key is taken, but the server must still have presented one.
  if (_proxy.hostKeys.empty()) return;
  for (const auto& line : _proxy.hostKeys) {
    const auto space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string type = line.substr(0, space);
    // "ssh-ed25519 AAAA comment" has its first space at 11, giving the type "ssh-ed25519" and the
    // blob "AAAA"; the rest is ignored.
    std::string blob = line.substr(line.find_first_not_of(' ', space));
    blob = blob.substr(0, blob.find(' '));
    ssh_key listed = nullptr;
    // A line that cannot be parsed is passed over; one matching line is enough.
    if (ssh_pki_import_pubkey_base64(blob.c_str(), ssh_key_type_from_name(type.c_str()), &listed) != SSH_OK) continue;
    const Key owned(listed);
    if (ssh_key_cmp(listed, key.get(), SSH_KEY_CMP_PUBLIC) == 0) return;
  }
  // Only for the message: the fingerprint stays "?" if hashing fails.
  unsigned char* hash = nullptr;
  size_t length = 0;
  std::string fingerprint = "?";
  if (ssh_get_publickey_hash(key.get(), SSH_PUBLICKEY_HASH_SHA256, &hash, &length) == SSH_OK) {
    if (char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length)) {
      fingerprint = text;
      ssh_string_free_char(text);
    }
    ssh_clean_pubkey_hash(&hash);
  }
  const char* type = ssh_key_type_to_char(ssh_key_type(key.get()));
  throw DialError(_proxy.type + " upstream " + _proxy.name + ": host key mismatch: got " + (type ? type : "?") + " " + fingerprint,
                  DialCause::certificate);
}

asio::awaitable<void> Session::login() {
  // Starts as denied so that an entry without a private key goes straight on to the password.
  int rc = SSH_AUTH_DENIED;
  if (!_proxy.privateKey.empty()) {
    const char* passphrase = _proxy.privateKeyPassphrase.empty() ? nullptr : _proxy.privateKeyPassphrase.c_str();
    // private-key holds either the key's text or a path; the PEM header tells them apart.
    const bool text = _proxy.privateKey.find("-----BEGIN ") != std::string::npos;
    ssh_key loaded = nullptr;
    if ((text ? ssh_pki_import_privkey_base64(_proxy.privateKey.c_str(), passphrase, nullptr, nullptr, &loaded)
              : ssh_pki_import_privkey_file(_proxy.privateKey.c_str(), passphrase, nullptr, nullptr, &loaded)) != SSH_OK)
      throw DialError(_proxy.type + " upstream " + _proxy.name + ": the private key" + (text ? "" : " file") + " cannot be read" +
                          (passphrase ? " with its private-key-passphrase" : ""),
                      DialCause::other);
    const Key key(loaded);
    while ((rc = ssh_userauth_publickey(_ssh, nullptr, key.get())) == SSH_AUTH_AGAIN) co_await waitSocket();
    // Only an error ends the login here. A denied key, or one that is only part of what the server
    // wants, goes on to the password if there is one.
    if (rc == SSH_AUTH_ERROR) throw DialError(failure("publickey login"));
  }
  if (rc != SSH_AUTH_SUCCESS && !_proxy.password.empty()) {
    while ((rc = ssh_userauth_password(_ssh, nullptr, _proxy.password.c_str())) == SSH_AUTH_AGAIN) co_await waitSocket();
    if (rc == SSH_AUTH_ERROR) throw DialError(failure("password login"));
  }
  if (rc != SSH_AUTH_SUCCESS)
    throw DialError(_proxy.type + " upstream " + _proxy.name + ": Permission denied (" + methodsText(ssh_userauth_list(_ssh, nullptr)) + ")",
                    DialCause::badId);
}

// `host` is read again after each wait, so the caller must keep it alive until this finishes.
// `bridge` is taken over only on success and otherwise closes with the coroutine.
asio::awaitable<void> Session::open(const std::string& host, uint16_t port, asio::local::stream_protocol::socket bridge) {
  auto self = shared_from_this();
  co_await ready();
  ssh_channel channel = ssh_channel_new(_ssh);
  if (!channel) throw DialError(failure("no channel"));
  int rc;
  bool sent = false;
  // Keeps the pump from ending the session as idle while no channel is listed yet.
  ++_opening;
  while (true) {
    const uint64_t read = _socketCount.in_bytes;
    // Repeated with the same channel until it is answered; libssh sends the request once and then
    // reports on it. The last two arguments are the originator address the protocol asks for.
    rc = ssh_channel_open_forward(channel, host.c_str(), port, "127.0.0.1", 0);
    // The pump sees the request out, and serves what this call read for the other channels.
    if (!std::exchange(sent, true) || _socketCount.in_bytes != read) kick();
    if (rc != SSH_AGAIN || _state != State::up) break;
    co_await nextPass();
  }
  --_opening;
  if (rc != SSH_OK || _state != State::up) {
    // If the session died meanwhile, its recorded reason explains more than libssh's last error.
    const std::string why = _state == State::up ? refusalText(ssh_get_error(_ssh)) : _failure;
    if (_ssh) ssh_channel_free(channel);
    throw DialError(_proxy.type + " upstream " + _proxy.name + ": channel to " + host + ":" + std::to_string(port) + " refused: " + why);
  }
  // From here the pump serves and closes the channel; the kick makes it start reading the bridge.
  _channels.emplace_back(channel, std::move(bridge));
  kick();
}

asio::awaitable<void> Session::pump() {
  auto self = shared_from_this();
  auto idleSince = Clock::now();
  while (_state == State::up) {
    // Cleared before the work, so that a kick during this pass leads to another.
    _kicked = false;
    // A timeout of 0 moves whatever can be read or written now without holding up the loop.
    if (ssh_event_dopoll(_event, 0) == SSH_ERROR || !ssh_is_connected(_ssh)) {
      fail(failure("the session ended"));
      break;
    }
    // A call for one channel may read what is for another served before it: another pass then.
    const uint64_t read = _socketCount.in_bytes;
    for (auto it = _channels.begin(); it != _channels.end();) {
      serve(*it);
      // A closed channel stays listed until its pending handlers have run, as they still refer to
      // it.
      if (it->closed && !it->reading && !it->writing) it = _channels.erase(it);
      else ++it;
    }
    if (_socketCount.in_bytes != read) _kicked = true;
    // Callers waiting for a pass (channel opens) go on.
    _progress.expires_at(Clock::time_point::max());
    // A channel being opened counts as use too, so the 60 seconds run only while there is neither.
    if (!_channels.empty() || _opening > 0) idleSince = Clock::now();
    else if (Clock::now() - idleSince >= kIdle) {
      ssh_disconnect(_ssh);
      fail(failure("the session was idle"));
      break;
    }
    const bool writing = ssh_get_poll_flags(_ssh) & SSH_WRITE_PENDING;
    if (_kicked || readyNow(_socket.native_handle(), short(POLLIN | (writing ? POLLOUT : 0)))) {
      // Yields between passes, so a busy session does not starve the loop's other work.
      co_await asio::post(_executor, asio::use_awaitable);
      continue;
    }
    // The pump may wake for other reasons while this wait is still pending; the flag prevents
    // piling up a second one.
    if (!_readWait) {
      _readWait = true;
      _socket.async_wait(tcp::socket::wait_read, [self](const boost::system::error_code&) {
        self->_readWait = false;
        self->kick();
      });
    }
    if (writing && !_writeWait) {
      _writeWait = true;
      _socket.async_wait(tcp::socket::wait_write, [self](const boost::system::error_code&) {
        self->_writeWait = false;
        self->kick();
      });
    }
    // With nothing to serve, sleep just until the idle limit: idle since second 10 means waking at
    // second 70. Otherwise only a kick ends the wait.
    _wake.expires_at(_channels.empty() && _opening == 0 ? idleSince + kIdle : Clock::time_point::max());
    boost::system::error_code ignored;
    co_await _wake.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
  // Reached once the session is dead. Closing the bridges aborts their pending operations, whose
  // handlers keep the session alive until they have run.
  for (auto& c : _channels) closeChannel(c);
  _progress.cancel();
}

void Session::serve(Channel& c) {
  if (c.closed) return;
  // Server to client.
  std::array<char, 16 * 1024> chunk;
  // The limit is checked before each read, so it can be passed by up to one chunk: with 60000
  // bytes held, a read may bring it to 76384, and then reading stops.
  while (!c.serverEnded && c.toClient.size() + c.sending.size() < kHold) {
    const int n = ssh_channel_read_nonblocking(c.ssh, chunk.data(), chunk.size(), 0);
    if (n > 0) c.toClient.append(chunk.data(), size_t(n));
    else if (n == SSH_EOF) c.serverEnded = true;
    else if (n == 0) break;
    else {
      closeChannel(c);
      return;
    }
  }
  if (!c.toClient.empty() && !c.writing) writeBridge(c);
  // The bridge's sending half ends only after the last byte is written; otherwise the client would
  // lose the tail. The write's handler kicks, and a later pass gets here.
  if ((c.serverEnded || ssh_channel_is_closed(c.ssh)) && c.toClient.empty() && !c.writing && !c.shut) {
    boost::system::error_code ignored;
    c.bridge.shutdown(asio::socket_base::shutdown_send, ignored);
    c.shut = true;
  }
  // Client to server, within the server's window.
  if (!c.toServer.empty()) {
    // With 5000 bytes held and a window of 3000, at most 3000 go out and the rest waits for a
    // later pass. A window of 0 sends nothing.
    const size_t n = std::min<size_t>(c.toServer.size(), ssh_channel_window_size(c.ssh));
    if (n > 0) {
      const int written = ssh_channel_write(c.ssh, c.toServer.data(), uint32_t(n));
      if (written < 0) {
        closeChannel(c);
        return;
      }
      c.toServer.erase(0, size_t(written));
    }
  }
  // EOF goes out after all the client's bytes; the server may still send its own.
  if (c.clientEnded && c.toServer.empty() && !c.eofSent) {
    ssh_channel_send_eof(c.ssh);
    c.eofSent = true;
  }
  // Not reading while toServer is full lets the socket pair fill, which slows the client.
  if (!c.reading && !c.clientEnded && c.toServer.size() < kHold) readBridge(c);
  // Both ends said all they will, or the server closed the channel and all it sent is passed on.
  if ((c.eofSent && c.shut) || (ssh_channel_is_closed(c.ssh) && c.shut)) closeChannel(c);
}

// The handler's references stay good because `self` holds the session and `reading` keeps the pump
// from erasing the channel.
void Session::readBridge(Channel& c) {
  c.reading = true;
  c.bridge.async_read_some(asio::buffer(c.in), [self = shared_from_this(), &c](const boost::system::error_code& ec, size_t n) {
    c.reading = false;
    if (!ec) {
      c.toServer.append(c.in.data(), n);
    } else if (ec == asio::error::eof && !c.closed) {
      c.clientEnded = true;
      // Closed whole rather than only its sending half: nothing will take the server's bytes.
      pollfd p{c.bridge.native_handle(), POLLIN, 0};
      if (::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP)) self->closeChannel(c);
    } else {
      self->closeChannel(c);
    }
    // Also needed after an error or a close: the pump erases the entry on its next pass.
    self->kick();
  });
}

void Session::writeBridge(Channel& c) {
  c.writing = true;
  // The bytes being written must not move, so they get their own buffer while serve appends to
  // toClient. `sending` is empty here, so toClient is left empty.
  c.sending.swap(c.toClient);
  asio::async_write(c.bridge, asio::buffer(c.sending), [self = shared_from_this(), &c](const boost::system::error_code& ec, size_t) {
    c.writing = false;
    c.sending.clear();
    if (ec) self->closeChannel(c);
    self->kick();
  });
}

// Can be called from any stage, a second call doing nothing. It leaves the entry in _channels,
// since serve and the handlers still hold a reference to it.
void Session::closeChannel(Channel& c) {
  if (c.closed) return;
  c.closed = true;
  if (c.ssh && _ssh) {
    // Freed once the server's close comes, if it has not yet.
    ssh_channel_close(c.ssh);
    ssh_channel_free(c.ssh);
  }
  c.ssh = nullptr;
  boost::system::error_code ignored;
  // Aborts pending reads and writes; their handlers still run later and clear the flags the pump
  // checks.
  c.bridge.close(ignored);
}

namespace {

// The sessions of one event loop's proxies, ended with the loop.
class Sessions : public asio::execution_context::service {
public:
  using key_type = Sessions;
  // asio finds a service by this id and keeps one per execution context.
  static inline asio::execution_context::id id;
  explicit Sessions(asio::execution_context& context) : service(context) {}

  std::shared_ptr<Session> of(const asio::any_io_executor& executor, const ProxyDef& p) {
    // Dropping a dead session here only releases the map's share; coroutines still using it keep
    // it alive.
    std::erase_if(_sessions, [](const auto& entry) { return entry.second->dead(); });
    std::string key;
    // The key covers the whole login and host key setup, so an edited password gets a new session
    // instead of the old one. The separators keep "ab" + "c" apart from "a" + "bc".
    for (const std::string* part : {&p.name, &p.server, &p.username, &p.password, &p.privateKey, &p.privateKeyPassphrase})
      key += *part + '\0';
    key += std::to_string(p.port) + '\0';
    for (const auto* list : {&p.hostKeys, &p.hostKeyAlgorithms})
      for (const auto& item : *list) key += item + '\n';
    auto& session = _sessions[key];
    if (!session) session = std::make_shared<Session>(executor, p);
    return session;
  }

private:
  void shutdown() override {
    // Clearing the map alone would not end a session that a suspended coroutine still holds.
    for (auto& [key, session] : _sessions) session->abandon();
    _sessions.clear();
  }
  std::map<std::string, std::shared_ptr<Session>> _sessions;
};

}  // namespace

// The first call on a loop creates its Sessions service. The returned session may still be fresh;
// open brings it up.
std::shared_ptr<Session> sessionFor(const asio::any_io_executor& executor, const ProxyDef& proxy) {
  return asio::use_service<Sessions>(asio::query(executor, asio::execution::context)).of(executor, proxy);
}

}  // namespace ovplat::core::ssh
