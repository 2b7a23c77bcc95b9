#pragma once

// The small WebDAV client of the backups: four requests (OPTIONS, MKCOL, PUT, GET) with the
// user's credentials, redirects followed by hand. Credentials go only to the origin the user
// named and only once it asked for them: the first request carries none; a 401 is answered
// with Digest (MD5, qop "auth" only) when offered, else with Basic, and the adopted answer goes
// with every later request to that origin. A redirect to another server gets no authorisation
// header, and a request with a body (the archive, which holds the user's secrets) does not
// follow it at all. Nothing here logs credentials.
//
// Backups live in one folder, "/OstrelVeltra", under the file name of the settings.

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "app/common/clock.h"
#include "app/common/http_headers.h"
#include "app/features/backup/backup_archive.h"
#include "app/models/dav_props.h"

class QIODevice;

namespace ov {

inline constexpr char kDavFolder[] = "/OstrelVeltra";

struct DigestChallenge {
  QString realm;  // empty when the server gave none
  QString nonce;
  std::optional<QString> qop;  // "auth" or none
  std::optional<QString> opaque;
  std::optional<QString> algorithm;  // as the server wrote it

  // One "www-authenticate" value; none unless it is a Digest challenge with a nonce and the
  // MD5 algorithm (or none named).
  static std::optional<DigestChallenge> parse(const QString& header);
  // The Digest answer for one request; `cnonce` is made fresh by the caller for each.
  QString authorize(const QString& method, int nonceCount, const QString& user, const QString& password,
                    const QUrl& target, const QString& cnonce) const;
};

// Sixteen lower-case hexadecimal digits from the system's secure random source.
QString digestClientNonce();

struct DavResponse {
  int status = 0;
  HttpHeaders headers;
  QByteArray body;       // empty when the body went to a sink
  qint64 bodyBytes = 0;  // as received, wherever it went
};

class DAVTransport {
 public:
  static constexpr std::chrono::milliseconds kConnectTimeout{8000};
  static constexpr std::chrono::milliseconds kTransferTimeout{60000};
  // Redirects followed per request; one more challenge answer may come on top of them.
  static constexpr int kMaxRedirects = 5;

  // Every response body is bounded by `limits.maxDownloadBytes`: past it the request is aborted
  // and fails.
  explicit DAVTransport(const DAVProps& props, Clock& clock = appClock(), BackupLimits limits = {});
  DAVTransport(const DAVTransport&) = delete;
  DAVTransport& operator=(const DAVTransport&) = delete;

  // The base address's scheme, host and port with its path segments and then those of `path`,
  // empty ones dropped, each percent-encoded; a collection ends in "/".
  QUrl resolve(const QString& path, bool collection = false) const;

  QCoro::Task<void> options();                      // 200, 204
  QCoro::Task<void> mkcol();                        // 200, 201, 204, 405
  QCoro::Task<void> put(QString path, QByteArray bytes);  // 200, 201, 204
  QCoro::Task<QByteArray> get(QString path);        // 200, or a 206 that covers the whole file
  // The same GET written into `localPath` as it arrives, never held whole in memory. The file
  // appears only complete: a body past the bound, short of its Content-Length or cut off fails
  // and leaves no file.
  QCoro::Task<void> getInto(QString path, QString localPath);

 private:
  // An accepted answer's body goes to `sink` when one is given; other bodies stay in memory.
  QCoro::Task<DavResponse> send(QByteArray method, QString path, QList<int> accepted, std::optional<QByteArray> body,
                                bool collection, QList<std::pair<QByteArray, QByteArray>> headers,
                                QIODevice* sink = nullptr);
  QCoro::Task<DavResponse> request(QByteArray method, QUrl target, QUrl origin, std::optional<QByteArray> body,
                                   QList<std::pair<QByteArray, QByteArray>> headers, QList<int> accepted,
                                   QIODevice* sink);
  std::optional<QByteArray> authorization(const QString& method, const QUrl& target, const QUrl& origin);
  // Takes the Digest challenge of a 401, else its Basic one; false when it offers neither.
  bool adoptChallenge(const HttpHeaders& headers);
  bool hasCredentials() const { return !_user.isEmpty() || !_password.isEmpty(); }

  Clock& _clock;
  BackupLimits _limits;
  QString _user;
  QString _password;
  QUrl _base;
  std::unique_ptr<QNetworkAccessManager> _client;
  std::optional<DigestChallenge> _challenge;
  bool _basic = false;  // the server asked for Basic
  int _nonceCount = 0;
};

// Whether the two addresses share scheme, host and port (443 for "https", else 80 when none).
bool davSameOrigin(const QUrl& a, const QUrl& b);
// A 206 answer that holds the whole file: "bytes 0-(n-1)/n" and a body of n bytes.
bool davCoversWhole(const QString& contentRange, qsizetype bodySize);

class DAVClient {
 public:
  explicit DAVClient(const DAVProps& props, Clock& clock = appClock(), BackupLimits limits = {})
      : _transport(props, clock, limits), _fileName(props.fileName) {}

  // Whether the server answers OPTIONS; a failure is logged ("dav ping error …") and gives false.
  QCoro::Task<bool> ping();
  // Creates the folder, then uploads the local file.
  QCoro::Task<void> upload(QString localPath);
  // Downloads the backup file into `localPath`, streamed (see DAVTransport::getInto).
  QCoro::Task<void> download(QString localPath);
  QString backupFile() const { return QString::fromLatin1(kDavFolder) + QLatin1Char('/') + _fileName; }
  DAVTransport& transport() { return _transport; }

 private:
  DAVTransport _transport;
  QString _fileName;
};

// Whether the WebDAV server of the settings answers: none while a test runs (or before any),
// true or false after. A new test starts for new settings, but not when only the file name
// changed; the last started test wins, and nothing changes after `dispose`.
class DAVConnectionController {
 public:
  using Listener = std::function<void(std::optional<bool>)>;

  DAVConnectionController();
  ~DAVConnectionController();
  DAVConnectionController(const DAVConnectionController&) = delete;
  DAVConnectionController& operator=(const DAVConnectionController&) = delete;

  void update(const std::optional<DAVProps>& props);
  void dispose();
  std::optional<bool> value() const;
  // The client for the current settings; none without settings.
  std::shared_ptr<DAVClient> client() const;
  void addListener(Listener listener);

 private:
  struct State;
  static QCoro::Task<void> check(std::shared_ptr<State> state, std::shared_ptr<DAVClient> client, int generation);
  std::shared_ptr<State> _state;  // shared with the tests in flight
};

}  // namespace ov
