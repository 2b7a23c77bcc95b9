/*
 * Talks to a WebDAV server and tracks whether it can be reached. DAVClient turns backup steps into
 * DAVTransport calls; these go through send, which handles one login challenge and the redirects,
 * and request, which performs a single exchange and streams its body through DavBodyReader. An
 * accepted challenge stays in the transport, so later calls authenticate from their first request.
 * DAVConnectionController makes a new client per settings update and pings when the account
 * changes, using a generation number to discard answers that come too late.
 */
#include "app/features/backup/webdav.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>

#include <QCoro/QCoroNetworkReply>

#include "app/common/exception.h"
#include "app/common/file.h"
#include "app/common/print.h"
#include "app/common/request.h"

namespace ov {

namespace {

// Hashes the UTF-8 bytes and gives 32 lowercase hex digits, the form in which Digest feeds one
// hash into the next.
QString md5Hex(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// QUrl reports -1 when no port is written. Filling in the default makes an https address without a
// port equal to the same one with :443.
int portOf(const QUrl& url) {
  if (url.port() != -1) return url.port();
  return url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
}

// Deletion waits for the event loop because the coroutine may be resumed from one of the reply's
// own signals, where deleting it at once would destroy an object still in use.
struct ReplyDeleter {
  void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

}  // namespace

// ---- Digest

std::optional<DigestChallenge> DigestChallenge::parse(const QString& header) {
  // The scheme name is looked for anywhere in the value, as one header may list Basic before
  // Digest.
  const qsizetype at = header.indexOf(QStringLiteral("digest"), 0, Qt::CaseInsensitive);
  if (at < 0) return std::nullopt;
  // Group 2 is a quoted value, which may contain spaces and commas; group 3 is a bare one, which
  // ends at either. In `realm="a, b", qop=auth` this gives `a, b` and `auth`.
  static const QRegularExpression parameter(QStringLiteral(R"re((\w+)\s*=\s*(?:"([^"]*)"|([^\s,]*)))re"));
  QHash<QString, QString> values;
  auto it = parameter.globalMatch(header.mid(at + 6));
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    // The start position separates an empty quoted value from a group that took no part:
    // `opaque=""` is kept as an empty value. Names are lowercased for the lookups below, and a
    // repeated name keeps its last value.
    values.insert(m.captured(1).toLower(), m.capturedStart(2) >= 0 ? m.captured(2) : m.captured(3));
  }
  if (!values.contains(QStringLiteral("nonce"))) return std::nullopt;
  DigestChallenge c;
  if (values.contains(QStringLiteral("algorithm"))) {
    c.algorithm = values.value(QStringLiteral("algorithm"));
    // authorize computes plain MD5, so a challenge with another algorithm, such as SHA-256, is
    // refused and adoptChallenge goes on to the next header.
    if (c.algorithm->compare(QStringLiteral("MD5"), Qt::CaseInsensitive) != 0) return std::nullopt;
  }
  c.realm = values.value(QStringLiteral("realm"));
  c.nonce = values.value(QStringLiteral("nonce"));
  if (values.contains(QStringLiteral("opaque"))) c.opaque = values.value(QStringLiteral("opaque"));
  // The server may offer a list: `auth-int, auth` is split and trimmed, and `auth` is chosen. With
  // no qop at all the field stays empty, which selects the shorter response in authorize.
  for (const QString& offered : values.value(QStringLiteral("qop")).split(QLatin1Char(',')))
    if (offered.trimmed().toLower() == QStringLiteral("auth")) c.qop = QStringLiteral("auth");
  return c;
}

// Builds the header value for one request. The server repeats the same hashes, so method, target
// and count must be exactly those of the request being sent.
QString DigestChallenge::authorize(const QString& method, int nonceCount, const QString& user, const QString& password,
                                   const QUrl& target, const QString& cnonce) const {
  // The encoded path and query, as they go over the wire. The same string is hashed and quoted in
  // the header; a decoded one would not match what the server sees.
  QString uri = target.path(QUrl::FullyEncoded);
  if (target.hasQuery()) uri += QLatin1Char('?') + target.query(QUrl::FullyEncoded);
  const QString ha1 = md5Hex(user + QLatin1Char(':') + realm + QLatin1Char(':') + password);
  const QString ha2 = md5Hex(method + QLatin1Char(':') + uri);
  // Eight hex digits padded with zeros: a count of 1 becomes 00000001 and 26 becomes 0000001a.
  const QString nc = QStringLiteral("%1").arg(nonceCount, 8, 16, QLatin1Char('0'));
  const QString response = qop ? md5Hex(ha1 + QLatin1Char(':') + nonce + QLatin1Char(':') + nc + QLatin1Char(':') +
                                        cnonce + QLatin1Char(':') + *qop + QLatin1Char(':') + ha2)
                               : md5Hex(ha1 + QLatin1Char(':') + nonce + QLatin1Char(':') + ha2);
  const auto quoted = [](const QString& name, const QString& value) {
    return name + QStringLiteral("=\"") + value + QLatin1Char('"');
  };
  QStringList parts{quoted(QStringLiteral("username"), user), quoted(QStringLiteral("realm"), realm),
                    quoted(QStringLiteral("nonce"), nonce), quoted(QStringLiteral("uri"), uri),
                    quoted(QStringLiteral("response"), response)};
  // Sent back just when the server gave it, and without quotes, as are qop and nc.
  if (algorithm) parts.append(QStringLiteral("algorithm=") + *algorithm);
  if (opaque) parts.append(quoted(QStringLiteral("opaque"), *opaque));
  if (qop) {
    parts.append(QStringLiteral("qop=auth"));
    parts.append(QStringLiteral("nc=") + nc);
    parts.append(quoted(QStringLiteral("cnonce"), cnonce));
  }
  return QStringLiteral("Digest ") + parts.join(QStringLiteral(", "));
}

QString digestClientNonce() {
  // Eight random bytes become 16 hex digits.
  QByteArray bytes(8, Qt::Uninitialized);
  QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
  return QString::fromLatin1(bytes.toHex());
}

// Decides where credentials and bodies may go. A change of scheme or port alone counts as another
// server.
bool davSameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0 &&
         a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && portOf(a) == portOf(b);
}

// Tells whether a partial answer is in fact the complete file. With a body of 100 bytes, `bytes
// 0-99/100` passes, since 99 + 1 equals the total, while `bytes 0-49/100` fails. A total of `*`
// does not match the pattern and fails too.
bool davCoversWhole(const QString& contentRange, qsizetype bodySize) {
  static const QRegularExpression range(QStringLiteral(R"(^bytes\s+(\d+)-(\d+)/(\d+)$)"),
                                        QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = range.match(contentRange.trimmed());
  if (!m.hasMatch()) return false;
  // The pattern admits digits of any length, so a number too large for 64 bits is caught by these
  // flags.
  bool ok1 = false, ok2 = false, ok3 = false;
  const qint64 first = m.captured(1).toLongLong(&ok1);
  const qint64 last = m.captured(2).toLongLong(&ok2);
  const qint64 total = m.captured(3).toLongLong(&ok3);
  return ok1 && ok2 && ok3 && first == 0 && last + 1 == total && qint64(bodySize) == total;
}

// ---- transport

DAVTransport::DAVTransport(const DAVProps& props, Clock& clock, BackupLimits limits)
    : _clock(clock),
      _limits(limits),
      _user(props.user),
      _password(props.password),
      _base(QUrl(props.uri.trimmed())),
      _client(std::make_unique<QNetworkAccessManager>()) {
  // Redirects are followed by hand, so that credentials and bodies never leave the named server.
  _client->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  // Qt aborts a transfer when no bytes have moved for this long; it does not limit the total time,
  // so a large archive may take longer.
  _client->setTransferTimeout(int(kTransferTimeout.count()));
}

// Appends `path` to the path of the configured address. With a base path of `/dav/`, `a b.zip`
// becomes `/dav/a%20b.zip`. Empty parts are dropped, so doubled slashes collapse and `/` stands
// for the base itself. Scheme, host and port are copied; a query in the configured address is not.
QUrl DAVTransport::resolve(const QString& path, bool collection) const {
  QStringList segments;
  // Decoded first and then encoded again, so that a `%20` already in the address stays `%20` and
  // does not turn into `%2520`.
  for (const QString& part : _base.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts))
    segments.append(QString::fromLatin1(QUrl::toPercentEncoding(part)));
  for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
    segments.append(QString::fromLatin1(QUrl::toPercentEncoding(part)));
  QString encoded = QLatin1Char('/') + segments.join(QLatin1Char('/'));
  // WebDAV addresses a folder with a trailing slash. With no segments the path is already `/`, and
  // another one would double it.
  if (collection && !segments.isEmpty()) encoded += QLatin1Char('/');
  QUrl url;
  url.setScheme(_base.scheme());
  url.setHost(_base.host());
  if (_base.port() != -1) url.setPort(_base.port());
  url.setPath(encoded, QUrl::StrictMode);
  return url;
}

std::optional<QByteArray> DAVTransport::authorization(const QString& method, const QUrl& target, const QUrl& origin) {
  if (!davSameOrigin(target, origin) || !hasCredentials()) return std::nullopt;
  if (_challenge) {
    // Digest requires a higher count for each request that reuses a nonce. adoptChallenge resets
    // it to 0, so the first request with a new nonce carries 1.
    ++_nonceCount;
    return _challenge->authorize(method, _nonceCount, _user, _password, target, digestClientNonce()).toUtf8();
  }
  // Basic only once the server asked for it: never offered unasked.
  if (_basic) return "Basic " + (_user + QLatin1Char(':') + _password).toUtf8().toBase64();
  return std::nullopt;
}

// Stores the way to log in for the requests that follow. False means that nothing offered can be
// used, and send then lets the 401 fail.
bool DAVTransport::adoptChallenge(const HttpHeaders& headers) {
  const QList<QString> offered = headers.values("www-authenticate");
  // Digest first, whatever the order the server gave them in.
  for (const QString& value : offered)
    if (std::optional<DigestChallenge> challenge = DigestChallenge::parse(value)) {
      _challenge = std::move(challenge);
      _nonceCount = 0;
      _basic = false;
      return true;
    }
  // Looks for the scheme word at the start or after a comma, followed by a space, a comma or the
  // end. `Basic realm="x"` matches; `realm="basic"` does not.
  static const QRegularExpression basic(QStringLiteral(R"((?:^|,)\s*basic(?:\s|,|$))"),
                                        QRegularExpression::CaseInsensitiveOption);
  for (const QString& value : offered)
    if (basic.match(value).hasMatch()) {
      // An old Digest challenge has to go, because authorization tries it before Basic.
      _challenge.reset();
      _basic = true;
      return true;
    }
  return false;
}

namespace {

// Bytes per read of a body; also the reply's own buffer, so that a fast server cannot fill
// memory faster than the body is written out.
constexpr qint64 kDavReadChunk = 256 * 1024;

// Drains a reply's body as it arrives: into the sink when the answer's status is accepted, else
// into memory, never past the bound (the reply is aborted at it).
struct DavBodyReader {
  // Not owned: request holds the reply and must keep it alive while drain can be called.
  QNetworkReply* reply = nullptr;
  QIODevice* sink = nullptr;
  QList<int> accepted;
  qint64 bound = 0;
  std::optional<bool> toSink;  // decided at the first bytes
  QByteArray buffered;
  // Counts the body bytes taken in, whether they went to the sink or to memory.
  qint64 received = 0;
  bool tooLarge = false;
  std::optional<QString> writeError;

  // Called at each readyRead and once more after the reply has finished, to collect what is left.
  void drain() {
    // After a failure the rest of the body is not wanted, and the closing call from request must
    // not add to it.
    if (tooLarge || writeError) return;
    // Bodies of a 401, a redirect or an error go to memory even when a sink is given. Otherwise
    // their text would end up in the file ahead of the archive, as send uses the same sink for all
    // its rounds.
    if (!toSink) toSink = sink && accepted.contains(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    while (reply->bytesAvailable() > 0) {
      const QByteArray chunk = reply->read(std::min(reply->bytesAvailable(), kDavReadChunk));
      // Checked before the chunk is stored. With a bound of 1000 and 900 received, a chunk of 200
      // is refused whole, while one of 100 just fits.
      if (received + chunk.size() > bound) {
        tooLarge = true;
        reply->abort();
        return;
      }
      received += chunk.size();
      if (!*toSink) {
        buffered.append(chunk);
      } else if (sink->write(chunk) != chunk.size()) {
        // Saved before the abort, and a short write counts as a failure as much as an error does.
        writeError = sink->errorString();
        reply->abort();
        return;
      }
    }
  }
};

// Transport failures of Qt below the HTTP level (connection refused, closed, time-out...).
bool isTransportError(QNetworkReply::NetworkError error) {
  // Relies on the order of Qt's enum: connection and proxy errors come before ContentAccessDenied,
  // and the errors derived from an HTTP status, such as a 404, from there on.
  return error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

}  // namespace

// One exchange with no retry. A status outside `accepted` is returned for send to judge;
// exceptions are for a missing answer, an incomplete or oversized body, or a failed write.
// `origin` is the server that may see the credentials, and `target` may differ from it after a
// redirect.
QCoro::Task<DavResponse> DAVTransport::request(QByteArray method, QUrl target, QUrl origin,
                                               std::optional<QByteArray> body,
                                               QList<std::pair<QByteArray, QByteArray>> headers, QList<int> accepted,
                                               QIODevice* sink) {
  QNetworkRequest request(target);
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  // Our own authorisation header only: Qt's stored credentials must not answer for us.
  request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  if (const auto header = authorization(QString::fromLatin1(method), target, origin))
    request.setRawHeader("authorization", *header);
  std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
      body ? _client->sendCustomRequest(request, method, *body) : _client->sendCustomRequest(request, method));
  reply->setReadBufferSize(kDavReadChunk);
  // Shared by this frame and the readyRead handler, so it lives as long as either of them needs
  // it.
  const auto reader = std::make_shared<DavBodyReader>();
  reader->reply = reply.get();
  reader->sink = sink;
  reader->accepted = accepted;
  reader->bound = _limits.maxDownloadBytes;
  QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [reader] { reader->drain(); });
  // The connection (and its TLS handshake) must be up within the connect time-out.
  const QPointer<QNetworkReply> guard(reply.get());
  // Marks an abort made by the timer, which the reply itself reports like any other cancelled
  // operation.
  const auto timedOut = std::make_shared<bool>(false);
  TimerHandle connecting = _clock.startTimer(kConnectTimeout, [guard, timedOut] {
    if (!guard || guard->isFinished()) return;
    *timedOut = true;
    guard->abort();
  });
  // The request leaving (its first body bytes, for an upload) or any answer means connected.
  auto connected = [connecting]() mutable { connecting.cancel(); };
  QObject::connect(reply.get(), &QNetworkReply::requestSent, reply.get(), connected);
  QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), connected);
  QObject::connect(reply.get(), &QNetworkReply::uploadProgress, reply.get(),
                   [connecting](qint64 sent, qint64) mutable {
                     // A report of zero bytes does not show that anything has left, so the timer
                     // keeps running.
                     if (sent > 0) connecting.cancel();
                   });
  if (!reply->isFinished()) co_await qCoro(reply.get()).waitForFinished();
  connecting.cancel();
  if (*timedOut)
    throw HttpClientException(QNetworkReply::TimeoutError, std::nullopt,
                              QStringLiteral("Connect timeout of %1 s for %2")
                                  .arg(kConnectTimeout.count() / 1000)
                                  .arg(redactedUrl(target)));
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // No status means that no HTTP answer came. This follows the time-out test, since an attempt
  // aborted by the timer has no status either and would lose its own message.
  if (!status.isValid()) throw HttpClientException::fromReply(*reply);
  // Must come before the two checks below: the last bytes may be the ones that pass the bound or
  // fail to be written.
  reader->drain();
  const QString path = target.path();
  if (reader->tooLarge)
    throw DAVException(QString::fromLatin1(method), path, status.toInt(),
                       QStringLiteral("body larger than %1 bytes refused").arg(_limits.maxDownloadBytes));
  if (reader->writeError)
    throw FileSystemException(QStringLiteral("Cannot write the download: ") + *reader->writeError, path, 0);
  DavResponse response;
  response.status = status.toInt();
  response.headers = HttpHeaders(reply->rawHeaderPairs());
  bool lengthGiven = false;
  const qint64 length = response.headers.values("content-length").value(0).trimmed().toLongLong(&lengthGiven);
  // Catches a connection that closed early: 600 bytes received of an announced 1000 is an error. A
  // HEAD answer is exempt because it states a length without sending a body.
  if (method != "HEAD" && lengthGiven && reader->received < length)
    throw DAVException(QString::fromLatin1(method), path, response.status,
                       QStringLiteral("body ended after %1 of %2 bytes").arg(reader->received).arg(length));
  // A body cut off without a length to compare with (a closed chunked stream) is no answer.
  if (isTransportError(reply->error())) throw HttpClientException::fromReply(*reply);
  // Empty when the body went to the sink; bodyBytes gives the size in both cases.
  response.body = std::move(reader->buffered);
  response.bodyBytes = reader->received;
  co_return response;
}

// Repeats the request until its status is accepted. A 401 from the named server is answered once,
// redirects are followed within their limit, and anything else ends in a DAVException carrying the
// last status and body.
QCoro::Task<DavResponse> DAVTransport::send(QByteArray method, QString path, QList<int> accepted,
                                            std::optional<QByteArray> body, bool collection,
                                            QList<std::pair<QByteArray, QByteArray>> headers, QIODevice* sink) {
  // Fixed for the whole call: `target` moves with redirects, but credentials and bodies are
  // measured against this address.
  const QUrl first = resolve(path, collection);
  QUrl target = first;
  bool answered = false;
  int redirects = 0;
  DavResponse last;
  // At most kMaxRedirects + 2 requests: the redirects, one challenge answer and the last.
  for (;;) {
    // Body and headers are passed as copies, because a challenge or a redirect needs them again in
    // the next round.
    QCoro::Task<DavResponse> sending = request(method, target, first, body, headers, accepted, sink);
    last = co_await std::move(sending);
    if (accepted.contains(last.status)) co_return last;
    // One challenge per call, and only the named server's: elsewhere no credentials are sent.
    if (last.status == 401 && !answered && hasCredentials() && davSameOrigin(target, first) &&
        adoptChallenge(last.headers)) {
      // A second 401 means that the credentials were refused; without this flag a wrong password
      // would loop forever.
      answered = true;
      continue;
    }
    if (isRedirect(last.status)) {
      const QString location = last.headers.values("location").value(0).trimmed();
      // A relative location is resolved against the address that sent it, which may itself be the
      // result of a redirect. A missing one gives an empty URL and ends the loop.
      const QUrl next = location.isEmpty() ? QUrl() : target.resolved(QUrl(location));
      // Five redirects are followed; the sixth answer fails. A body (the archive) is never sent
      // to another server than the named one.
      if (next.isValid() && !next.isEmpty() && redirects < kMaxRedirects && (!body || davSameOrigin(next, first))) {
        ++redirects;
        target = next;
        continue;
      }
    }
    break;
  }
  throw DAVException(QString::fromLatin1(method), path, last.status, QString::fromUtf8(last.body));
}

// The tasks are named: GCC 12 cannot keep literal arguments of an awaited call in the frame.
QCoro::Task<void> DAVTransport::options() {
  // Asks about the configured folder itself, which is enough to test address and login without
  // changing anything on the server.
  QCoro::Task<DavResponse> sending = send(QByteArrayLiteral("OPTIONS"), QStringLiteral("/"), QList<int>{200, 204},
                                          std::nullopt, true, {});
  co_await std::move(sending);
}

// A 405 is WebDAV's answer when the folder already exists, so accepting it lets upload call this
// every time.
QCoro::Task<void> DAVTransport::mkcol() {
  QCoro::Task<DavResponse> sending = send(QByteArrayLiteral("MKCOL"), QString::fromLatin1(kDavFolder),
                                          QList<int>{200, 201, 204, 405}, std::nullopt, true, {});
  co_await std::move(sending);
}

QCoro::Task<void> DAVTransport::put(QString path, QByteArray bytes) {
  // Taken here because `bytes` is moved away in the call below.
  const QByteArray length = QByteArray::number(bytes.size());
  QList<std::pair<QByteArray, QByteArray>> headers{{QByteArrayLiteral("content-type"), QByteArrayLiteral("application/octet-stream")},
                                                   {QByteArrayLiteral("content-length"), length}};
  QCoro::Task<DavResponse> sending =
      send(QByteArrayLiteral("PUT"), path, QList<int>{200, 201, 204}, std::move(bytes), false, std::move(headers));
  co_await std::move(sending);
}

// Keeps the whole body in memory, up to the download bound. A 206 is accepted by send but then has
// to prove that it covers the complete file.
QCoro::Task<QByteArray> DAVTransport::get(QString path) {
  QCoro::Task<DavResponse> sending = send(QByteArrayLiteral("GET"), path, QList<int>{200, 206}, std::nullopt, false, {});
  DavResponse response = co_await std::move(sending);
  if (response.status == 206 &&
      !davCoversWhole(response.headers.values("content-range").value(0), response.body.size()))
    throw DAVException(QStringLiteral("GET"), path, 206, QString::fromUtf8(response.body));
  co_return std::move(response.body);
}

QCoro::Task<void> DAVTransport::getInto(QString path, QString localPath) {
  QDir().mkpath(QFileInfo(localPath).absolutePath());
  // Renamed into place on commit only; dropped unfinished on every failure.
  QSaveFile file(localPath);
  // Also catches a folder that could not be created, as the result of mkpath is not looked at.
  if (!file.open(QIODevice::WriteOnly))
    throw FileSystemException(QStringLiteral("Cannot write file: ") + file.errorString(), localPath, 0);
  // The file is passed by address and lives in this coroutine's frame, which lasts until the
  // answer is complete.
  QCoro::Task<DavResponse> sending =
      send(QByteArrayLiteral("GET"), path, QList<int>{200, 206}, std::nullopt, false, {}, &file);
  const DavResponse response = co_await std::move(sending);
  // Thrown before the commit, so a file already at localPath keeps its content when the server
  // sends just a part.
  if (response.status == 206 &&
      !davCoversWhole(response.headers.values("content-range").value(0), response.bodyBytes))
    throw DAVException(QStringLiteral("GET"), path, 206, std::nullopt);
  if (!file.commit())
    throw FileSystemException(QStringLiteral("Cannot write file: ") + file.errorString(), localPath, 0);
}

// ---- client

QCoro::Task<bool> DAVClient::ping() {
  std::exception_ptr failure;
  QCoro::Task<void> asking = _transport.options();
  try {
    co_await std::move(asking);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return true;
  commonPrint().log(QStringLiteral("dav ping error ") + compactError(failure), LogLevel::warning);
  co_return false;
}

QCoro::Task<void> DAVClient::upload(QString localPath) {
  // The folder has to exist first: a WebDAV server refuses a PUT into a missing one.
  QCoro::Task<void> folder = _transport.mkcol();
  co_await std::move(folder);
  QFile file(localPath);
  if (!file.open(QIODevice::ReadOnly))
    throw FileSystemException(QStringLiteral("Cannot read file: ") + file.errorString(), localPath, 0);
  // The archive is read whole, so that send can transmit it again after a login challenge.
  QByteArray bytes = file.readAll();
  file.close();
  QCoro::Task<void> sending = _transport.put(backupFile(), std::move(bytes));
  co_await std::move(sending);
}

QCoro::Task<void> DAVClient::download(QString localPath) {
  QCoro::Task<void> receiving = _transport.getInto(backupFile(), std::move(localPath));
  co_await std::move(receiving);
}

// ---- connection state

struct DAVConnectionController::State {
  std::shared_ptr<DAVClient> client;
  std::optional<DAVProps> lastSeen;
  // Separates "no update yet" from "last update had no account", as lastSeen is empty in both.
  // Without it, a first update with no settings would return early and the value would never
  // become false.
  bool seenAny = false;
  // Numbers the checks; a result counts just while its number is the current one.
  int generation = 0;
  bool disposed = false;
  // Empty while a check runs, then true or false.
  std::optional<bool> value;
  QList<Listener> listeners;

  void set(std::optional<bool> next) {
    if (next == value) return;
    value = next;
    // Works on a copy, since a listener may add others or dispose the controller during the loop.
    const QList<Listener> current = listeners;
    for (const Listener& listener : current) listener(value);
  }
};

DAVConnectionController::DAVConnectionController() : _state(std::make_shared<State>()) {}
DAVConnectionController::~DAVConnectionController() { dispose(); }

std::optional<bool> DAVConnectionController::value() const { return _state->value; }
std::shared_ptr<DAVClient> DAVConnectionController::client() const { return _state->client; }
void DAVConnectionController::addListener(Listener listener) { _state->listeners.append(std::move(listener)); }

// Gives every settings change a client of its own, but pings again just when something other than
// the file name has changed.
void DAVConnectionController::update(const std::optional<DAVProps>& props) {
  if (_state->disposed) return;
  // Replaced before the comparison, because the client holds the file name and must use the new
  // one even when no ping follows.
  _state->client = props ? std::make_shared<DAVClient>(*props) : nullptr;
  const auto withoutFileName = [](std::optional<DAVProps> p) {
    if (p) p->fileName.clear();
    return p;
  };
  if (_state->seenAny && withoutFileName(props) == withoutFileName(_state->lastSeen)) return;
  _state->seenAny = true;
  _state->lastSeen = props;
  const int generation = ++_state->generation;
  // Comes after the new generation is set, so an older check can no longer write over the empty
  // value.
  _state->set(std::nullopt);
  // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
  // handle. With no client there is nothing to wait for, and the value goes straight to false.
  check(_state, _state->client, generation);
}

// Takes the state and the client by value and uses no member of the controller, which may be gone
// when the ping returns.
QCoro::Task<void> DAVConnectionController::check(std::shared_ptr<State> state, std::shared_ptr<DAVClient> client,
                                                 int generation) {
  bool reachable = false;
  if (client) {
    QCoro::Task<bool> pinging = client->ping();  // never throws
    reachable = co_await std::move(pinging);
  }
  // If the settings change while ping 1 is running, ping 2 raises the generation to 2, and a late
  // answer from ping 1 is discarded.
  if (!state->disposed && state->generation == generation) state->set(reachable);
}

// May run twice, from the page and again from the destructor; the second call changes nothing that
// matters.
void DAVConnectionController::dispose() {
  _state->disposed = true;
  ++_state->generation;
  _state->listeners.clear();
}

}  // namespace ov
