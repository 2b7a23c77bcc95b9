/*
 * Carries out the program's downloads and decides how each connection is made. Proxy and
 * certificate choices are plain functions over a settings reader, which Request hooks into its
 * network clients so that they follow the current settings. A download goes from a public getter
 * to _get, which splits credentials from the address, sends the request, watches size and time
 * while suspended, and then turns the outcome into a response or an exception. The getters log a
 * failure and pass it on. Addresses are redacted before they enter the messages built here.
 */
#include "app/common/request.h"

#include <QFile>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>

#include <QCoro/QCoroNetworkReply>

#include <memory>

#include "app/common/clock.h"
#include "app/common/exception.h"
#include "app/common/http_body.h"
#include "app/common/print.h"
#include "app/common/string.h"

namespace ov {

QString findProxyForReader(const HttpSettingsReader& read, const QUrl& uri) {
  const QString direct = QStringLiteral("DIRECT");
  if (uri.host() == QLatin1String("127.0.0.1")) return direct;
  if (!read) return direct;
  // One snapshot serves the whole decision, so the port and the credentials belong to the same
  // state.
  const HttpSettings settings = read();
  if (!settings.isStarted || settings.isSuspended) return direct;
  QString text = QStringLiteral("PROXY ");
  if (settings.authentication) text += *settings.authentication + QLatin1Char('@');
  // With port 7890 and authentication "user:pw" the result is "PROXY user:pw@localhost:7890", the
  // form that proxyForDirective takes apart.
  return text + QStringLiteral("localhost:") + QString::number(settings.mixedPort);
}

QNetworkProxy proxyForDirective(const QString& directive) {
  // Whatever lacks this prefix, "DIRECT" included, means no proxy.
  if (!directive.startsWith(QLatin1String("PROXY "))) return QNetworkProxy(QNetworkProxy::NoProxy);
  QString address = directive.mid(6);
  QString user, password;
  // Splits at the last "@" because a password may contain one while the address does not.
  // "a:b@c@localhost:7890" gives the user "a", the password "b@c" and the port 7890.
  const qsizetype at = address.lastIndexOf(u'@');
  if (at >= 0) {
    const QString credentials = address.left(at);
    address = address.mid(at + 1);
    // The first colon ends the user name, so further colons stay in the password.
    const qsizetype colon = credentials.indexOf(u':');
    user = colon < 0 ? credentials : credentials.left(colon);
    if (colon >= 0) password = credentials.mid(colon + 1);
  }
  const qsizetype colon = address.lastIndexOf(u':');
  return QNetworkProxy(QNetworkProxy::HttpProxy, address.left(colon), address.mid(colon + 1).toUShort(), user,
                       password);
}

QList<QNetworkProxy> HarbexProxyFactory::queryProxy(const QNetworkProxyQuery& query) {
  // The list has a single entry, so a proxy that does not answer fails the request; there is no
  // second choice to go direct.
  return {proxyForDirective(findProxyForReader(_read, query.url()))};
}

bool allowBadCertificateForReader(const HttpSettingsReader& read, const QString& issuer, const QString& host,
                                  int port) {
  // Having no reader counts as the check being on, so the certificate is refused.
  const bool check = read ? read().checkCertificate : true;
  commonPrint().log(QStringLiteral("untrusted certificate for %1:%2 issued by %3, check: %4")
                        .arg(host, QString::number(port), issuer,
                             check ? QStringLiteral("true") : QStringLiteral("false")),
                    LogLevel::warning);
  return !check;
}

// Call this before the connections that need the roots: the default configuration applies to those
// opened afterwards. The roots are added to the ones already there, not put in their place.
void trustCoreRoots(const QString& bundlePath) {
  try {
    QFile file(bundlePath);
    if (!file.exists()) return;
    // This and the throw below end in the catch of this same function, which only logs, so startup
    // can go on without the bundle.
    if (!file.open(QIODevice::ReadOnly)) throw MessageException(QStringLiteral("cannot read ") + bundlePath);
    const QByteArray bytes = file.readAll();
    if (bytes.trimmed().isEmpty()) return;
    const QList<QSslCertificate> roots = QSslCertificate::fromData(bytes, QSsl::Pem);
    if (roots.isEmpty()) throw MessageException(QStringLiteral("no certificate in ") + bundlePath);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(roots);
    QSslConfiguration::setDefaultConfiguration(config);
  } catch (const std::exception& error) {
    commonPrint().log(QStringLiteral("trustCoreRoots error ") + compactError(error), LogLevel::warning);
  }
}

QString programUserAgent(const QString& appVersion) {
  return QStringLiteral("OstrelVeltra/v") + appVersion + QStringLiteral(" dovad-urudu Platform/linux");
}

QString subscriptionUserAgent(const HttpSettings& settings, const QString& appVersion) {
  const QString ua = settings.globalUa ? trimWhitespace(*settings.globalUa) : QString();
  return ua.isEmpty() ? programUserAgent(appVersion) : ua;
}

QString decodeUserInfo(const QString& part) { return percentDecodedUtf8(part).value_or(part); }

std::pair<QList<std::pair<QByteArray, QByteArray>>, QUrl> downloadTarget(const QString& url) {
  // When webUri yields nothing, Qt's strict parse decides. It does not repair bad characters, so
  // malformed text ends up invalid and is refused below.
  QUrl uri = webUri(url).value_or(QUrl(url, QUrl::StrictMode));
  if (!uri.isValid() || uri.scheme().isEmpty())
    throw HttpClientException(QNetworkReply::ProtocolUnknownError, std::nullopt,
                              QStringLiteral("Invalid URL ") + redactedUrl(url));
  // Taken still encoded so that the split sees only literal colons. For "us%40er:p%3Aw" the pieces
  // decode to "us@er" and "p:w", and the header carries the Base64 of "us@er:p:w". Decoding first
  // would confuse an escaped colon with the separator.
  const QString userInfo = uri.userInfo(QUrl::FullyEncoded);
  if (userInfo.isEmpty()) return {{}, uri};
  QStringList pieces = userInfo.split(u':');
  for (QString& piece : pieces) piece = decodeUserInfo(piece);
  // The credentials now travel in the header, and later messages that use this address cannot show
  // them.
  uri.setUserInfo(QString());
  return {{{QByteArrayLiteral("authorization"), "Basic " + pieces.join(u':').toUtf8().toBase64()}}, uri};
}

QString redactedUrl(const QUrl& url) {
  return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

QString redactedUrl(const QString& url) {
  // Cut query and fragment first, then the authority's user information, so that a text that
  // does not parse as a URL is still cleaned.
  qsizetype end = url.size();
  for (const QChar mark : {u'?', u'#'}) {
    const qsizetype at = url.indexOf(mark);
    if (at >= 0 && at < end) end = at;
  }
  return redactUrlCredentials(url.left(end));
}

namespace {

// The reply's message with every spelling of the requested and final addresses redacted.
QString redactedMessage(QString message, const QList<QUrl>& urls) {
  for (const QUrl& url : urls) {
    const QString clean = redactedUrl(url);
    // Qt may write an address encoded, decoded or without its password, so each spelling is
    // searched for. An empty form is skipped, because replacing an empty text would insert the
    // clean address between all characters.
    for (const QString& form : {url.toString(QUrl::FullyEncoded), url.toString(), url.toDisplayString()})
      if (!form.isEmpty()) message.replace(form, clean);
  }
  return message;
}

// Deletion waits for the event loop because the coroutine may resume, and drop the reply, while
// the reply is still emitting finished. Holding it in a unique_ptr covers the paths that throw as
// well.
struct ReplyDeleter {
  void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

}  // namespace

Request::Request(QString appVersion, HttpSettingsReader read) : _appVersion(std::move(appVersion)), _read(std::move(read)) {
  // Goes through _settings instead of copying _read, so a reader set later by setReader reaches
  // clients configured here. It captures this, so the object must outlive its use.
  const HttpSettingsReader current = [this] { return _settings(); };
  for (QNetworkAccessManager* client : {&_generalClient, &_subscriptionClient, &_releaseClient}) {
    // Each manager takes ownership of its factory, hence one per client and not a shared one.
    client->setProxyFactory(new HarbexProxyFactory(current));
    client->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  }
  // The release client is left out on purpose of the policy: with no handler to ignore the errors,
  // a failed verification ends its request.
  for (QNetworkAccessManager* client : {&_generalClient, &_subscriptionClient})
    QObject::connect(client, &QNetworkAccessManager::sslErrors, client,
                     [current](QNetworkReply* reply, const QList<QSslError>& errors) {
                       if (errors.isEmpty()) return;
                       const QUrl at = reply->url();
                       const QString issuer = errors.first().certificate().issuerDisplayName();
                       // An address without a port logs 443, the HTTPS default, instead of -1.
                       if (allowBadCertificateForReader(current, issuer, at.host(), at.port(443)))
                         reply->ignoreSslErrors();
                     });
}

QNetworkRequest Request::browserRequest(const QUrl& url) {
  QNetworkRequest request(url);
  request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kBrowserUserAgent));
  return request;
}

void Request::setReader(HttpSettingsReader read) { _read = std::move(read); }

// With no reader the defaults apply: not started, so connections go direct, and certificates are
// checked.
HttpSettings Request::_settings() const { return _read ? _read() : HttpSettings{}; }

// The parameters are taken by value because the coroutine frame must own them across the wait.
// Failures come out as exceptions at the caller's co_await, and the reply is released on each way
// out.
QCoro::Task<HttpFileResponse> Request::_get(QString url, DownloadProgress progress, qint64 maxBytes) {
  // Throws for a malformed address before any request is made.
  auto [headers, uri] = downloadTarget(url);
  QNetworkRequest request(uri);
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  // Asked for by name, so the body arrives as sent and decompressUnlabeled (with its size cap)
  // expands it, labeled or not.
  request.setRawHeader("Accept-Encoding", "gzip");
  // The settings are read for each request, so a changed agent applies to the next download.
  request.setHeader(QNetworkRequest::UserAgentHeader, subscriptionUserAgent(_settings(), _appVersion));
  request.setMaximumRedirectsAllowed(kMaxRedirects);

  std::unique_ptr<QNetworkReply, ReplyDeleter> reply(_subscriptionClient.get(request));
  // The handlers check this pointer because it turns null once the reply is deleted; the timer's
  // callback is not tied to the reply's lifetime.
  QPointer<QNetworkReply> guard(reply.get());
  // These two flags record why the request was aborted. The reply itself would only report a
  // cancelled operation. They are shared between this frame and the handlers.
  auto timedOut = std::make_shared<bool>(false);
  auto tooLarge = std::make_shared<bool>(false);
  QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                   [guard, tooLarge, progress, maxBytes](qint64 received, qint64 total) {
                     if (!guard || *tooLarge) return;
                     // A total of -1, for a length the server did not give, never exceeds the cap,
                     // so the received count decides then.
                     if (received > maxBytes || total > maxBytes) {
                       *tooLarge = true;
                       guard->abort();
                       return;
                     }
                     // With a known total of 3 MiB, reports start at the first signal; with an
                     // unknown total they start once 1 MiB has arrived. Smaller downloads report
                     // nothing.
                     if (progress && (received >= kProgressReportBytes || total >= kProgressReportBytes))
                       progress(received, total);
                   });
  // The progress signal is choked (at most one in a while), so a body that arrives quickly and
  // then stalls could pass the cap unseen: every arrival is counted too.
  QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [guard, tooLarge, maxBytes] {
    // Nothing is read from the reply until it has finished, so bytesAvailable is the size of the
    // body so far and not just of the latest piece.
    if (!guard || *tooLarge || guard->bytesAvailable() <= maxBytes) return;
    *tooLarge = true;
    guard->abort();
  });
  // A length announced above the cap fails before the body arrives.
  QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [guard, tooLarge, maxBytes] {
    if (!guard || *tooLarge) return;
    bool known = false;
    // A missing or non-numeric length leaves known false, and the two counters above remain in
    // charge.
    const qint64 length = guard->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > maxBytes) {
      *tooLarge = true;
      guard->abort();
    }
  });
  // Started once and not restarted by arriving data, so it limits the whole request, redirects
  // included, and not just a silent gap.
  TimerHandle timer = appClock().startTimer(kTimeout, [guard, timedOut] {
    if (!guard || guard->isFinished()) return;
    *timedOut = true;
    guard->abort();
  });
  // A reply that is already finished will not emit finished again, so there is nothing to wait
  // for.
  if (!reply->isFinished()) co_await qCoro(reply.get()).waitForFinished();
  timer.cancel();

  // Both flags are tested before the reply's own error. After an abort that error is set too, and
  // checking it first would hide the timeout or the size limit behind a general cancellation.
  if (*timedOut)
    throw HttpClientException(QNetworkReply::TimeoutError, std::nullopt,
                              QStringLiteral("Receive timeout of %1 s for %2")
                                  .arg(kTimeout.count() / 1000)
                                  .arg(redactedUrl(uri)));
  // The shift turns bytes into whole MiB for the message: 5242880 becomes 5.
  if (*tooLarge)
    throw BodyDecompressionException(
        BodyDecompressionException::Reason::tooLarge,
        QStringLiteral("The download is larger than %1 MiB and was refused").arg(maxBytes >> 20));
  const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  std::optional<int> status;
  // Stays empty when no HTTP answer came, for instance when the host was not found.
  if (statusValue.isValid() && statusValue.toInt() > 0) status = statusValue.toInt();
  // Qt reports 4xx and 5xx answers as errors, so they leave here with their status. Its message
  // can quote the address, hence the redaction of both the requested and the final one.
  if (reply->error() != QNetworkReply::NoError)
    throw HttpClientException(reply->error(), status, redactedMessage(reply->errorString(), {uri, reply->url()}));
  // Catches what Qt does not call an error: an answer outside 200 to 299, or one with no status at
  // all, shown as 0.
  if (!status || *status < 200 || *status > 299)
    throw HttpClientException(QNetworkReply::ProtocolUnknownError, status,
                              QStringLiteral("HTTP status %1 for %2")
                                  .arg(status.value_or(0))
                                  .arg(redactedUrl(reply->url())));
  HttpFileResponse response;
  response.statusCode = *status;
  for (const auto& [name, value] : reply->rawHeaderPairs()) response.headers.append(name, value);
  response.body = reply->readAll();
  co_return response;
}

QCoro::Task<HttpFileResponse> Request::getFileResponseForUrl(QString url, DownloadProgress progress, qint64 maxBytes) {
  try {
    // Awaited inside the try instead of returning the task, since the exceptions of _get surface
    // at this await and would otherwise pass the catch by.
    HttpFileResponse response = co_await _get(std::move(url), std::move(progress), maxBytes);
    co_return response;
  } catch (const std::exception& error) {
    commonPrint().log(QStringLiteral("getFileResponseForUrl error ") + compactError(error), LogLevel::warning);
    // A bare throw keeps the exception's type, so callers can still tell a size refusal from a
    // network failure.
    throw;
  }
}

// Unlike the file getter it offers no limit of its own: kMaxDecompressedBodyBytes applies to each
// call.
QCoro::Task<HttpTextResponse> Request::getTextResponseForUrl(QString url, DownloadProgress progress) {
  try {
    HttpFileResponse file = co_await _get(std::move(url), std::move(progress), kMaxDecompressedBodyBytes);
    co_return HttpTextResponse{file.statusCode, std::move(file.headers), QString::fromUtf8(file.body)};
  } catch (const std::exception& error) {
    commonPrint().log(QStringLiteral("getTextResponseForUrl error ") + compactError(error), LogLevel::warning);
    throw;
  }
}

}  // namespace ov
