/*
 * Gives one start of the program a lock file and a listening socket, and lets later starts pass
 * their arguments to it. claim() comes first: listen() does nothing without the lock that claim()
 * stores, and handOff() suits a start whose claim() returned false. On the receiving side a
 * connection goes through accept(), which checks the peer's uid, to read(), which waits for a
 * whole frame and then answers and calls the callback, or ends in refuse(). That side runs on
 * signals of the Qt event loop, while handOff() blocks in plain socket calls.
 */
#include "runner/single_instance.h"

#include "platform/os/peer_account.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <chrono>
#include <thread>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/native/pipe_path.h"
#include "platform/os/process_launcher.h"

namespace ovrunner {

namespace {

constexpr char kSocketName[] = "instance.sock";
constexpr char kLockName[] = "instance.lock";
constexpr char kTaken = 1;

// Lowest byte first: the loop starts at the last byte and shifts what it has up by 8 each time, so
// 05 01 00 00 gives 0x0105, or 261. Needs at least 4 bytes.
quint32 readLength(const QByteArray& bytes) {
  quint32 n = 0;
  for (int i = 3; i >= 0; --i) n = (n << 8) | quint8(bytes.at(i));
  return n;
}

// Waits at most `remainingMs` for `fd` to be ready for `events`.
bool waitFor(int fd, short events, qint64 remainingMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    // A negative timeout would make poll wait forever, so a deadline already passed becomes 0: one
    // check, no wait.
    const int r = ::poll(&p, 1, int(std::max<qint64>(remainingMs, 0)));
    if (r > 0) return true;
    if (r == 0 || errno != EINTR) return false;
  }
}

}  // namespace

SingleInstance::Options SingleInstance::defaults() {
  return Options{QString::fromStdString(ovplat::native::pipeFolderFromEnvironment()), ::geteuid(), 10000};
}

SingleInstance::SingleInstance(Options options) : _options(std::move(options)) {}

// _server stays null in a start that never listened, so such a start leaves the running instance's
// socket file alone. This body runs before _lock is destroyed.
SingleInstance::~SingleInstance() {
  if (_server) {
    _server->close();
    // Only the lock holder listens, so the file is ours to remove.
    QLocalServer::removeServer(socketPath());
  }
}

QString SingleInstance::socketPath() const { return _options.folder + QLatin1Char('/') + QLatin1String(kSocketName); }
QString SingleInstance::lockPath() const { return _options.folder + QLatin1Char('/') + QLatin1String(kLockName); }

// Only EWOULDBLOCK, a lock held elsewhere, gives false. Without a folder, or on another lock
// error, it returns true with _lock empty, and a later listen() returns false.
bool SingleInstance::claim() {
  if (_options.folder.isEmpty() || !ovplat::native::ensurePrivateFolder(_options.folder.toStdString())) return true;
  auto lock = ovplat::InstanceLock::acquire(lockPath().toStdString());
  if (!lock) return lock.error().osCode() != EWOULDBLOCK;
  _lock.emplace(std::move(*lock));
  return true;
}

bool SingleInstance::listen(std::function<void(QStringList)> onHandOff) {
  if (!_lock) return false;
  _onHandOff = std::move(onHandOff);
  _server = new QLocalServer(this);
  _server->setSocketOptions(QLocalServer::UserAccessOption);
  // A socket file left by a crashed run; holding the lock makes it ours.
  QLocalServer::removeServer(socketPath());
  if (!_server->listen(socketPath())) {
    delete _server;
    // Back to null, so the destructor does not remove a socket file this object never listened on.
    _server = nullptr;
    return false;
  }
  connect(_server, &QLocalServer::newConnection, this, [this] { accept(); });
  return true;
}

void SingleInstance::accept() {
  while (QLocalSocket* socket = _server->nextPendingConnection()) {
    // The socket itself is the receiver here, so disconnect(this) in read() and refuse() leaves
    // this connection in place and the socket is still freed.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    const auto uid = ovplat::unixSocketPeerUid(int(socket->socketDescriptor()));
    if (!uid || *uid != _options.peerUid) {
      refuse(socket);
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
    // Bytes that came in before readyRead was connected may raise no further signal, so they are
    // read now.
    if (socket->bytesAvailable() > 0) read(socket);
  }
}

void SingleInstance::refuse(QLocalSocket* socket) {
  ++_refused;
  // Cut off first, so that no later signal of this socket calls read() again. The sender gets no
  // answer byte, and its handOff() returns false.
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
}

void SingleInstance::read(QLocalSocket* socket) {
  if (socket->bytesAvailable() < 4) return;
  // Only peeked: until the whole body is there, each readyRead starts again from the same 4 bytes.
  const quint32 length = readLength(socket->peek(4));
  if (length > kMaxHandOffBytes) return refuse(socket);
  if (socket->bytesAvailable() < 4 + qint64(length)) return;
  socket->read(4);
  const auto arguments = decodeBody(socket->read(length));
  if (!arguments) return refuse(socket);
  // One frame per connection: bytes after it are not read as a second one. The answer goes out
  // before the callback runs, so the sender does not wait for the callback.
  socket->disconnect(this);
  socket->write(&kTaken, 1);
  socket->flush();
  socket->disconnectFromServer();
  if (_onHandOff) _onHandOff(*arguments);
}

QByteArray SingleInstance::encode(const QStringList& arguments) {
  const QByteArray body = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
  QByteArray frame(4, '\0');
  // The list ["a"] has a 5-byte body, so its frame starts 05 00 00 00.
  for (int i = 0; i < 4; ++i) frame[i] = char((quint32(body.size()) >> (8 * i)) & 0xff);
  return frame + body;
}

std::optional<QStringList> SingleInstance::decodeBody(const QByteArray& body) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(body, &error);
  if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
  QStringList arguments;
  for (const auto& item : document.array()) {
    if (!item.isString()) return std::nullopt;
    arguments.append(item.toString());
  }
  return arguments;
}

bool SingleInstance::handOff(const QStringList& arguments) const {
  const std::string path = socketPath().toStdString();
  sockaddr_un address{};
  // The terminating zero must fit too, so a path exactly as long as sun_path is refused.
  if (path.size() >= sizeof(address.sun_path)) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  // The lock holder opens its socket a moment after taking the lock: until then a start may
  // find no socket, or nobody listening on the one a crashed run left.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(_options.handOffTimeoutMs);
  ovplat::UniqueFd fd;
  for (;;) {
    // A fresh socket for each try, since the state of one whose connect failed is not specified.
    fd = ovplat::UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return false;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) break;
    const bool notYet = errno == ENOENT || errno == ECONNREFUSED || errno == EINTR;
    if (!notYet || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The listener must be this user's own instance: nobody else gets our arguments.
  const auto uid = ovplat::unixSocketPeerUid(fd.get());
  if (!uid || *uid != _options.peerUid) return false;

  const QByteArray frame = encode(arguments);
  qint64 sent = 0;
  while (sent < frame.size()) {
    // Without MSG_NOSIGNAL, a listener that has already closed would end this process with SIGPIPE
    // instead of giving an error.
    const ssize_t n = ::send(fd.get(), frame.constData() + sent, size_t(frame.size() - sent), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += n;
  }
  // Connecting, sending and waiting share one deadline: after 3 s spent of 10, the answer has 7 s
  // left.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (!waitFor(fd.get(), POLLIN, left.count())) return false;
  char answer = 0;
  ssize_t n;
  do n = ::recv(fd.get(), &answer, 1, 0);
  while (n < 0 && errno == EINTR);
  return n == 1 && answer == kTaken;
}

}  // namespace ovrunner
