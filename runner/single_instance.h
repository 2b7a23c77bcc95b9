#pragma once

// One running instance per user. The first start claims a lock file in the user's private
// runtime folder and listens on a local socket beside it; a later start finds the lock taken,
// connects, passes its start-up arguments and leaves. Both ends check the other's uid: only a
// process of the same user may hand over, and a start hands over only to its own user's
// instance. A hand-off frame is a 4-byte little-endian length and a UTF-8 JSON array of texts;
// the running instance answers one byte, 1, once it has taken them.

#include <QObject>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>

#include "platform/os/instance_lock.h"

class QLocalServer;
class QLocalSocket;

namespace ovrunner {

inline constexpr qint64 kMaxHandOffBytes = 1 << 20;

class SingleInstance final : public QObject {
public:
  struct Options {
    QString folder;         // the private runtime folder; created 0700 when missing
    uid_t peerUid;          // the only uid admitted at either end
    int handOffTimeoutMs;   // how long a later start waits for the running instance
  };
  // The user's runtime folder, the effective uid, 10 s.
  static Options defaults();

  explicit SingleInstance(Options options = defaults());
  ~SingleInstance() override;

  // Claims the instance lock; true when this is the first instance. A folder that cannot be
  // made private counts as no other instance (the start goes on, alone).
  bool claim();
  // The first instance: listens for hand-offs; each admitted one reaches `onHandOff` on this
  // thread's loop. False when the socket cannot be opened.
  bool listen(std::function<void(QStringList)> onHandOff);
  // A later start: hands `arguments` to the running instance; true once it answered. Needs no
  // event loop.
  bool handOff(const QStringList& arguments) const;

  QString socketPath() const;
  QString lockPath() const;
  // Connections turned away (another uid, a malformed or oversized frame).
  int refusedCount() const { return _refused; }

  // The frame of a hand-off, and the arguments of a frame's body (none when malformed).
  static QByteArray encode(const QStringList& arguments);
  static std::optional<QStringList> decodeBody(const QByteArray& body);

private:
  void accept();
  void read(QLocalSocket* socket);
  void refuse(QLocalSocket* socket);

  Options _options;
  std::optional<ovplat::InstanceLock> _lock;
  QLocalServer* _server = nullptr;
  std::function<void(QStringList)> _onHandOff;
  int _refused = 0;
};

}  // namespace ovrunner
