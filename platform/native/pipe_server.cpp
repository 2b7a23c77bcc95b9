/*
 * Serves one client of a Unix stream socket from a background thread that sleeps in poll. Incoming
 * bytes gather in _inbox, are cut into length-prefixed frames and reach the listener through emit,
 * or wait in _pending until a listener is set. With an empty queue, send writes on the caller's
 * thread; what remains goes through _outgoing to the server thread, woken by an eventfd. _mutex
 * guards the state both sides touch. While the thread runs, it alone closes the client socket, so
 * a descriptor it read under the lock stays valid for it.
 */
#include "platform/native/pipe_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ovplat::native {

Result<std::unique_ptr<PipeServer>> PipeServer::bind(const std::string& socketPath) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The terminating zero must fit too, hence >= and not >.
  if (socketPath.size() >= sizeof addr.sun_path) return Error("pipe path too long: " + socketPath);
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Error::fromErrno().context("cannot create the pipe socket");
  // A socket left behind would make bind fail with EADDRINUSE. Another kind of file, or a link, is
  // left in place and bind reports the error.
  struct stat st {};
  if (::lstat(socketPath.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(socketPath.c_str());
  // The socket file is created 0600: no moment in which another account could connect.
  const mode_t old = ::umask(0177);
  const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  const int bindErrno = errno;
  ::umask(old);
  if (bound != 0) {
    ::close(fd);
    return Error::fromOs(bindErrno).context("cannot bind the pipe " + socketPath);
  }
  ::chmod(socketPath.c_str(), 0600);
  if (::listen(fd, 4) != 0) {
    Error e = Error::fromErrno().context("cannot listen on the pipe " + socketPath);
    ::close(fd);
    ::unlink(socketPath.c_str());
    return e;
  }
  int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd < 0) {
    Error e = Error::fromErrno();
    ::close(fd);
    ::unlink(socketPath.c_str());
    return e;
  }
  std::unique_ptr<PipeServer> server(new PipeServer(fd, wakeFd, socketPath));
  // The thread keeps a bare pointer, which works because the object stays at one address and its
  // destructor joins the thread.
  server->_thread = std::thread([s = server.get()] { s->loop(); });
  return server;
}

PipeServer::PipeServer(int listenFd, int wakeFd, std::string path)
    : _listenFd(listenFd), _wakeFd(wakeFd), _path(std::move(path)) {}

PipeServer::~PipeServer() {
  close();
  ::close(_wakeFd);
}

// Wake-ups before the thread's next read merge into one. A write refused because the counter is
// full loses nothing: the descriptor is readable already.
void PipeServer::wake() {
  const uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(_wakeFd, &one, sizeof one);
}

// The join happens without the lock, since the thread needs _mutex to see _stopping. A client
// dropped here gets no disconnected event.
void PipeServer::close() {
  {
    std::lock_guard lock(_mutex);
    _stopping = true;
  }
  wake();
  if (_thread.joinable()) _thread.join();
  std::lock_guard lock(_mutex);
  if (_clientFd >= 0) ::close(_clientFd);
  _clientFd = -1;
  _outgoing.clear();
  if (_listenFd >= 0) {
    ::close(_listenFd);
    ::unlink(_path.c_str());
    _listenFd = -1;
  }
}

void PipeServer::setListener(Listener listener) {
  std::vector<PipeEvent> pending;
  // Held during delivery, so an event from the server thread cannot overtake the pending ones.
  std::lock_guard lock(_mutex);
  _listener = std::move(listener);
  pending.swap(_pending);
  for (const auto& e : pending) _listener(e);
}

// The listener runs with _mutex held, which is not recursive, so it must not call send, close or
// setListener on this server.
void PipeServer::emit(PipeEvent event) {
  std::lock_guard lock(_mutex);
  if (_listener)
    _listener(event);
  else
    _pending.push_back(std::move(event));
}

// Success means the frame was taken, not that it arrived: queued frames are discarded when the
// client drops.
Status PipeServer::send(std::string frame) {
  if (frame.size() > kMaxPipeFrame) return Error("frame of " + std::to_string(frame.size()) + " bytes exceeds the pipe's limit");
  {
    std::lock_guard lock(_mutex);
    if (_stopping) return Error("the pipe server is closed");
    if (_clientFd < 0) return Error("no client is connected to the pipe");
    const uint32_t n = uint32_t(frame.size());
    std::string framed;
    framed.reserve(4 + frame.size());
    // A 300-byte frame gets the prefix 2C 01 00 00 on a little-endian host and becomes 304 bytes.
    framed.append(reinterpret_cast<const char*>(&n), 4).append(frame);
    // Nothing queued: written here at once, so a small call waits for no wake-up of the
    // pipe's thread; what the socket does not take (or a failure, which that thread reports)
    // is left to it.
    if (_outgoing.empty()) {
      const ssize_t wrote = ::send(_clientFd, framed.data(), framed.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (wrote == ssize_t(framed.size())) return {};
      // If the socket took 100 of 304 bytes, flushClient goes on at byte 100.
      _written = wrote > 0 ? size_t(wrote) : 0;  // the front's bytes already written
    }
    _outgoing.push_back(std::move(framed));
  }
  wake();
  return {};
}

void PipeServer::dropClient(std::optional<std::string> error) {
  {
    std::lock_guard lock(_mutex);
    if (_clientFd < 0) return;
    ::close(_clientFd);
    _clientFd = -1;
    _outgoing.clear();
    // Reset with the queue, or the next client's first frame would lose its beginning.
    _written = 0;
  }
  _inbox.clear();
  emit({PipeEvent::Kind::disconnected, std::nullopt, {}, std::move(error)});
}

// Reads what the client sent and emits each whole frame. False when the client is gone.
bool PipeServer::readClient() {
  char chunk[65536];
  for (;;) {
    int fd;
    {
      std::lock_guard lock(_mutex);
      fd = _clientFd;
    }
    if (fd < 0) return false;
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n > 0) {
      _inbox.append(chunk, size_t(n));
      while (_inbox.size() >= 4) {
        uint32_t length;
        std::memcpy(&length, _inbox.data(), 4);
        if (length > kMaxPipeFrame) {
          dropClient("frame of " + std::to_string(length) + " bytes exceeds the pipe's limit");
          return false;
        }
        // With a length of 6, 10 buffered bytes hold a whole frame and 9 wait for more. A length
        // of 0 gives an empty message.
        if (_inbox.size() - 4 < length) break;
        emit({PipeEvent::Kind::message, std::nullopt, _inbox.substr(4, length), std::nullopt});
        _inbox.erase(0, 4 + size_t(length));
      }
      // A large frame (a profile of many proxies) grew the buffer: once drained it goes, so the
      // largest frame ever read is not held for the program's life.
      if (_inbox.empty() && _inbox.capacity() > kKeptInbox) std::string().swap(_inbox);
      continue;
    }
    if (n == 0) {
      dropClient(_inbox.empty() ? std::nullopt : std::optional<std::string>("the client closed the pipe inside a frame"));
      return false;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
    dropClient(osErrorText(errno));
    return false;
  }
}

// Writes queued frames until the socket is full. False when the client is gone.
bool PipeServer::flushClient() {
  for (;;) {
    // Taken anew for each write, so send can queue in between; released before dropClient, which
    // locks it again.
    std::unique_lock lock(_mutex);
    if (_clientFd < 0) return false;
    if (_outgoing.empty()) return true;
    const std::string& front = _outgoing.front();
    const ssize_t n = ::send(_clientFd, front.data() + _written, front.size() - _written, MSG_NOSIGNAL);
    if (n >= 0) {
      _written += size_t(n);
      if (_written == front.size()) {
        _outgoing.pop_front();
        _written = 0;
      }
      continue;
    }
    const int error = errno;
    if (error == EINTR) continue;
    if (error == EAGAIN || error == EWOULDBLOCK) return true;
    lock.unlock();
    dropClient(osErrorText(error));
    return false;
  }
}

void PipeServer::loop() {
  for (;;) {
    int clientFd;
    bool wantWrite;
    {
      std::lock_guard lock(_mutex);
      if (_stopping) return;
      clientFd = _clientFd;
      wantWrite = !_outgoing.empty();
    }
    // POLLOUT is asked for only with frames queued: a writable socket would otherwise end each
    // poll at once and spin the loop.
    pollfd fds[3] = {{_listenFd, POLLIN, 0}, {_wakeFd, POLLIN, 0}, {clientFd, short(POLLIN | (wantWrite ? POLLOUT : 0)), 0}};
    const int ready = ::poll(fds, clientFd >= 0 ? 3 : 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      emit({PipeEvent::Kind::failed, std::nullopt, {}, osErrorText(errno)});
      return;
    }
    if (fds[1].revents & POLLIN) {
      // Reading resets the counter to zero; otherwise poll would keep returning at once.
      uint64_t value;
      [[maybe_unused]] ssize_t n = ::read(_wakeFd, &value, sizeof value);
    }
    if (fds[0].revents & (POLLERR | POLLNVAL)) {
      emit({PipeEvent::Kind::failed, std::nullopt, {}, "the pipe's listening socket failed"});
      return;
    }
    if (fds[0].revents & POLLIN) {
      const int fd = ::accept4(_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        ucred cred{};
        socklen_t len = sizeof cred;
        const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0;
        std::unique_lock lock(_mutex);
        // Only this account's processes or root's (a core the root helper started; root can
        // reach this account's processes anyway), and one client at a time. Which process may
        // stay is the program's choice: exactly the launched core's pid.
        if (!known || (cred.uid != ::geteuid() && cred.uid != 0) || _clientFd >= 0) {
          lock.unlock();
          ::close(fd);
        } else {
          // Set before the event goes out, so another thread that sends on seeing it finds the
          // client.
          _clientFd = fd;
          lock.unlock();
          emit({PipeEvent::Kind::connected, cred.pid > 0 ? std::optional<uint32_t>(uint32_t(cred.pid)) : std::nullopt, {}, std::nullopt});
        }
      }
    }
    if (clientFd >= 0 && fds[2].revents) {
      if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
        if (!readClient()) continue;
      }
      if (fds[2].revents & POLLOUT) flushClient();
    }
    // Covers a frame queued after wantWrite was read: the wake-up ends poll without POLLOUT, yet
    // the socket may take the bytes now.
    if (clientFd < 0 || !(fds[2].revents & POLLOUT)) flushClient();
  }
}

}  // namespace ovplat::native
