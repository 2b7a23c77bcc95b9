#pragma once

// The UI program's HTTP layer for downloads: the proxy choice (straight out, or through the
// running core's mixed port), the certificate policy, Basic authorisation from the URL's user
// information, the 20-second limit of a whole request, and unlabeled gzip/zlib bodies.

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "app/common/http_body.h"
#include "app/common/http_headers.h"

namespace ov {

// What the HTTP layer reads of the app's settings when a connection is opened.
struct HttpSettings {
  bool isStarted = false;    // the proxy runs
  bool isSuspended = false;  // the proxy runs but is suspended (excluded Wi-Fi network)
  int mixedPort = 7890;
  // "user:password" when authentication is enabled and the user name is not empty.
  std::optional<QString> authentication;
  bool checkCertificate = true;
  // The "global-ua" setting as stored (blank: the program's own agent).
  std::optional<QString> globalUa;
};
using HttpSettingsReader = std::function<HttpSettings()>;

// The proxy directive for a connection to `uri`: "DIRECT", or "PROXY " [credentials "@"]
// "localhost:" port. Only the literal host 127.0.0.1 is always direct.
QString findProxyForReader(const HttpSettingsReader& read, const QUrl& uri);
// The directive as a Qt proxy.
QNetworkProxy proxyForDirective(const QString& directive);

// Answers the proxy choice per connection from the reader, "DIRECT" while there is none.
class HarbexProxyFactory final : public QNetworkProxyFactory {
 public:
  explicit HarbexProxyFactory(HttpSettingsReader read) : _read(std::move(read)) {}
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;

 private:
  HttpSettingsReader _read;
};

// Whether a certificate that failed verification is accepted: exactly when checkCertificate is
// false. Logs "untrusted certificate for host:port issued by ..., check: true|false".
bool allowBadCertificateForReader(const HttpSettingsReader& read, const QString& issuer, const QString& host,
                                  int port);

// The browser agent of the general and release clients.
inline constexpr const char* kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 Safari/537.36";

// Adds the core's root certificates (a PEM bundle at `bundlePath`) to the process's default
// trusted roots. A missing or empty bundle is skipped; an unreadable one is logged as
// "trustCoreRoots error " and its short form. Never throws.
void trustCoreRoots(const QString& bundlePath);

// The program's own subscription agent: "OstrelVeltra/v" version " dovad-urudu Platform/linux".
QString programUserAgent(const QString& appVersion);
// The "global-ua" setting trimmed when not blank, else the program's agent.
QString subscriptionUserAgent(const HttpSettings& settings, const QString& appVersion);

// The headers to send and the address to request for `url`: user information becomes an
// "authorization: Basic" header and leaves the address. Throws HttpClientException
// (ProtocolUnknownError) for a malformed URL.
std::pair<QList<std::pair<QByteArray, QByteArray>>, QUrl> downloadTarget(const QString& url);
// One piece of user information percent-decoded as UTF-8; kept as written when an escape is
// malformed.
QString decodeUserInfo(const QString& part);

// The address for messages and log lines: no user information, query or fragment.
QString redactedUrl(const QUrl& url);
QString redactedUrl(const QString& url);

struct HttpTextResponse {
  int statusCode = 0;
  HttpHeaders headers;
  QString body;
};

// Downloads of at least this size report their progress.
inline constexpr qint64 kProgressReportBytes = 1024 * 1024;
// Received and total bytes (total -1 when the server did not say).
using DownloadProgress = std::function<void(qint64 received, qint64 total)>;

// The process's downloads, through one access manager on the UI loop. Failures are
// HttpClientException (no URL user information or query in their text), logged at warning
// level with their short form and passed on.
class Request final {
 public:
  static constexpr std::chrono::milliseconds kTimeout{20000};
  static constexpr int kMaxRedirects = 5;

  explicit Request(QString appVersion, HttpSettingsReader read = {});

  // The settings reader; until it is set every connection goes straight out.
  void setReader(HttpSettingsReader read);

  // A body (as sent) over `maxBytes` is refused as soon as that much has arrived, as
  // BodyDecompressionException tooLarge.
  QCoro::Task<HttpFileResponse> getFileResponseForUrl(QString url, DownloadProgress progress = {},
                                                      qint64 maxBytes = kMaxDecompressedBodyBytes);
  QCoro::Task<HttpTextResponse> getTextResponseForUrl(QString url, DownloadProgress progress = {});

  // The three clients share the proxy choice; the general and subscription clients take the
  // certificate policy, the release client refuses every certificate that fails verification.
  QNetworkAccessManager& generalClient() { return _generalClient; }
  QNetworkAccessManager& subscriptionClient() { return _subscriptionClient; }
  QNetworkAccessManager& releaseClient() { return _releaseClient; }
  // A request for the general or release client: the browser agent set.
  static QNetworkRequest browserRequest(const QUrl& url);

 private:
  QCoro::Task<HttpFileResponse> _get(QString url, DownloadProgress progress, qint64 maxBytes);
  HttpSettings _settings() const;

  QString _appVersion;
  HttpSettingsReader _read;
  QNetworkAccessManager _generalClient;
  QNetworkAccessManager _subscriptionClient;
  QNetworkAccessManager _releaseClient;
};

}  // namespace ov
