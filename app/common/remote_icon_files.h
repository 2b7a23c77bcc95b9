#pragma once

// Remote icons kept as files: an address is read from its cached file while that is younger
// than 30 days, else downloaded (at most 8 at a time, one download per address however many
// ask) and stored; at most 200 files are kept, the oldest going first. Downloads go through the
// client given (the app's general client: its proxy choice and certificate policy), or an own
// default client while none is given or after it is gone. A download past kMaxBytes is stopped
// and gives no bytes. The folder is listed once, at the first
// store; the index of its files is kept from then on. Answers come on the event loop; an empty
// answer means no bytes. UI thread only.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace ov {

class RemoteIconFiles final {
 public:
  static constexpr int kMaxDownloads = 8;
  static constexpr int kMaxFiles = 200;
  static constexpr int kMaxAgeDays = 30;
  static constexpr qint64 kMaxBytes = 2 << 20;  // a larger download gives no bytes

  explicit RemoteIconFiles(QString directory);
  ~RemoteIconFiles();
  RemoteIconFiles(const RemoteIconFiles&) = delete;
  RemoteIconFiles& operator=(const RemoteIconFiles&) = delete;

  void read(const QString& address, std::function<void(QByteArray)> done);
  // Downloads from now on go through `client` (not owned; null: the own default client).
  void setClient(QNetworkAccessManager* client);
  int downloads() const { return _downloads; }  // started so far
  int listings() const { return _listings; }    // of the folder, so far

 private:
  QString _pathOf(const QString& address) const;
  void _startNext();
  void _finish(const QString& address, const QByteArray& bytes);
  void _store(const QString& address, const QByteArray& bytes);
  QNetworkAccessManager& _network();

  QString _directory;
  QPointer<QNetworkAccessManager> _client;
  std::unique_ptr<QNetworkAccessManager> _own;
  std::optional<QList<QString>> _index;  // file names, oldest first; listed at the first store
  int _listings = 0;
  QHash<QString, QList<std::function<void(QByteArray)>>> _waiting;  // by address
  QList<QString> _queue;
  int _running = 0;
  int _downloads = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The process-wide instance under the app's icon cache folder, made on first use.
RemoteIconFiles& remoteIconFiles();
// Installs `next` as the shared instance (null: the default one again); returns the previous.
std::shared_ptr<RemoteIconFiles> replaceRemoteIconFiles(std::shared_ptr<RemoteIconFiles> next);

}  // namespace ov
