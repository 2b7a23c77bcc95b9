/*
 * Serves icon bytes by address from a folder of cached files, downloading what is absent or stale.
 * read either answers from the file or adds the callback to _waiting and the address to _queue;
 * _startNext moves queued addresses into downloads while slots are free. When a download finishes,
 * its handler stores the bytes, answers the waiting callbacks through _finish and calls _startNext
 * again, which keeps the queue moving.
 */
#include "app/common/remote_icon_files.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include "app/common/path.h"
#include "app/common/print.h"
#include "app/common/request.h"

namespace ov {

RemoteIconFiles::RemoteIconFiles(QString directory) : _directory(std::move(directory)) {}

// Timers and reply handlers hold their own copy of this flag and test it before going on. The flag
// is shared because a client that is not owned can finish a reply after this object is gone.
RemoteIconFiles::~RemoteIconFiles() { *_alive = false; }

void RemoteIconFiles::setClient(QNetworkAccessManager* client) { _client = client; }

QNetworkAccessManager& RemoteIconFiles::_network() {
  // The QPointer turns null when its client is destroyed, which leads to the own client.
  if (_client) return *_client;
  if (!_own) _own = std::make_unique<QNetworkAccessManager>();
  return *_own;
}

QString RemoteIconFiles::_pathOf(const QString& address) const {
  // The address itself never reaches the file system: its digest names the file.
  return _directory + u'/' + QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha1).toHex());
}

void RemoteIconFiles::read(const QString& address, std::function<void(QByteArray)> done) {
  const QFileInfo file(_pathOf(address));
  // daysTo counts midnights passed, not spans of 24 hours. A file dated in the future gives a
  // negative count and so passes as fresh.
  if (file.exists() && file.lastModified().daysTo(QDateTime::currentDateTime()) < kMaxAgeDays) {
    QFile f(file.filePath());
    QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    // A cached file that is empty or cannot be opened falls through to a new download.
    if (!bytes.isEmpty()) {
      // Answers from the event loop, so the callback does not run before read has returned, just
      // as with a download.
      QTimer::singleShot(0, [alive = _alive, done = std::move(done), bytes = std::move(bytes)] {
        if (*alive) done(bytes);
      });
      return;
    }
  }
  auto& waiting = _waiting[address];
  waiting.append(std::move(done));
  // Only the first caller queues the address. Three reads in a row make one download and three
  // answers, since the entry stays in _waiting until _finish takes it.
  if (waiting.size() > 1) return;  // its download runs or waits already
  _queue.append(address);
  _startNext();
}

void RemoteIconFiles::_startNext() {
  while (_running < kMaxDownloads && !_queue.isEmpty()) {
    const QString address = _queue.takeFirst();
    // The slot is given back in the finished handler, which also runs after an abort.
    ++_running;
    ++_downloads;
    QNetworkRequest request = Request::browserRequest(QUrl(address));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(int(Request::kTimeout.count()));
    QNetworkReply* reply = _network().get(request);
    // An icon past the limit is no icon: the download stops there and gives no bytes.
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64 total) {
      // An unknown total arrives as -1 and passes, so such a download is measured by the received
      // count alone.
      if (*tooLarge || (received <= kMaxBytes && total <= kMaxBytes)) return;
      *tooLarge = true;
      // The flag must be set first: abort makes the reply emit finished, and that handler reads
      // the flag to choose its message.
      reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, alive = _alive, reply, address, tooLarge] {
      // Comes before the _alive test so that the reply is released even when this object no longer
      // exists.
      reply->deleteLater();
      if (!*alive) return;
      --_running;
      QByteArray bytes;
      if (*tooLarge)
        commonPrint().log(QStringLiteral("Failed to read icon ") + address + QStringLiteral(": larger than ") +
                          QString::number(kMaxBytes) + QStringLiteral(" bytes"));
      else if (reply->error() == QNetworkReply::NoError)
        bytes = reply->readAll();
      else
        commonPrint().log(QStringLiteral("Failed to read icon ") + address + QStringLiteral(": ") + reply->errorString());
      // A failed download stores nothing, so the next read of the address tries again.
      if (!bytes.isEmpty()) _store(address, bytes);
      _finish(address, bytes);
      _startNext();
    });
  }
}

void RemoteIconFiles::_finish(const QString& address, const QByteArray& bytes) {
  // Takes the entry out before calling anyone. A callback that reads the same address again then
  // opens a new entry instead of changing the list being walked.
  const QList<std::function<void(QByteArray)>> callbacks = _waiting.take(address);
  for (const auto& done : callbacks) done(bytes);
}

void RemoteIconFiles::_store(const QString& address, const QByteArray& bytes) {
  QDir().mkpath(_directory);
  // Listed before the new file is written. Later stores only adjust the list, which spares reading
  // the folder each time.
  if (!_index) {
    ++_listings;
    _index.emplace();
    for (const QFileInfo& f : QDir(_directory).entryInfoList(QDir::Files, QDir::Time | QDir::Reversed))  // oldest first
      _index->append(f.fileName());
  }
  const QString path = _pathOf(address);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return;
  file.close();
  const QString name = QFileInfo(path).fileName();
  // A file written again leaves its old place and joins the end, so it appears once and counts as
  // the newest. With 200 names present, a new one makes 201 and the first is deleted.
  _index->removeOne(name);
  _index->append(name);  // the newest
  while (_index->size() > kMaxFiles) QFile::remove(_directory + u'/' + _index->takeFirst());
}

namespace {
std::shared_ptr<RemoteIconFiles>& sharedFiles() {
  static std::shared_ptr<RemoteIconFiles> files;
  return files;
}
}  // namespace

RemoteIconFiles& remoteIconFiles() {
  std::shared_ptr<RemoteIconFiles>& files = sharedFiles();
  if (!files) files = std::make_shared<RemoteIconFiles>(appPath().iconCacheDirPath());
  return *files;
}

// The returned pointer keeps the former instance alive; once it is dropped, references obtained
// earlier from remoteIconFiles may dangle.
std::shared_ptr<RemoteIconFiles> replaceRemoteIconFiles(std::shared_ptr<RemoteIconFiles> next) {
  std::shared_ptr<RemoteIconFiles> previous = std::move(sharedFiles());
  sharedFiles() = std::move(next);
  return previous;
}

}  // namespace ov
