/*
 * Takes a self-update from the release feed to the installed package, using HTTP, the disk and the
 * dpkg tools. checkForUpdate decides whether there is an offer, downloadVerifiedRelease fetches
 * and proves the file, and its path and digest then go to installVerifiedRelease.
 * installedPackageVersionNow tells afterwards which version the system really has. Requests are
 * awaited on the event loop, while hashing and reading package fields go through compute.
 * Replaceable parts sit in one shared object, and the functions fall back to the built-in service,
 * key and dpkg queries when nothing is set there.
 */
#include "app/common/app_update.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrlQuery>

#include <QCoro/QCoroNetworkReply>

#include <mutex>

#include "app/common/async.h"
#include "app/common/clock.h"
#include "app/common/exception.h"
#include "app/common/file.h"
#include "app/common/path.h"
#include "app/common/print.h"
#include "app/common/request.h"
#include "app/common/url_launcher.h"
#include "platform/os/release_trust.h"

namespace ov {

namespace {

constexpr const char* kDefaultUpdateOrigin = "https://update.ostrelveltra.net";
// Limits the whole feed request, while the receive time-out below only limits a pause between
// bytes. A server sending one byte every 10 s would never reach the 20 s pause, but is cut off
// here after 25 s.
constexpr std::chrono::milliseconds kFeedDeadline{25000};
constexpr int kReceiveTimeoutMs = 20000;
constexpr int kDpkgWaitMs = 30000;

// Replacements for the built-in service, key, dpkg queries and browser; an empty field selects the
// built-in one. `elevation` has no built-in counterpart here and stays empty until it is set.
struct AppUpdateSeams {
  std::mutex lock;
  std::optional<QUrl> origin;
  std::optional<QByteArray> signingKey;
  InstalledPackageQuery installedQuery;
  InstalledVersionQuery versionQuery;
  std::function<void(const QUrl&)> pageLauncher;
  UpdateElevation elevation;
};

AppUpdateSeams& appUpdateSeams() {
  static AppUpdateSeams seams;
  return seams;
}

// Only the path is replaced, so scheme, host and port stay those of the origin. `path` needs its
// leading slash, or the URL becomes invalid.
QUrl updateServiceUrl(const QString& path) {
  QUrl url = updateServiceOrigin();
  url.setPath(path);
  return url;
}

QNetworkRequest releaseRequest(const QUrl& url) {
  QNetworkRequest request(url);
  // A redirect is not followed: a 302 arrives as the final status and fails the callers' test for
  // 200.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // Counts time without any transfer, not the total, so a large package may take as long as it
  // needs while bytes keep coming.
  request.setTransferTimeout(kReceiveTimeoutMs);
  request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kBrowserUserAgent));
  return request;
}

// Empty when no HTTP response was received, for example after a failed host lookup or TLS
// handshake; callers then rely on the reply's own error.
std::optional<int> replyStatus(const QNetworkReply& reply) {
  const QVariant value = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (value.isValid() && value.toInt() > 0) return value.toInt();
  return std::nullopt;
}

// A finished release file request: 404 is the file missing, anything but 200 a failure.
void checkReleaseReply(const QNetworkReply& reply, const QString& fileName) {
  const std::optional<int> status = replyStatus(reply);
  // Tested before the reply's error, because Qt reports a 404 as an error too and the missing file
  // would be lost in a general client failure.
  if (status == 404) throw ReleaseFileMissingException(fileName);
  if (reply.error() != QNetworkReply::NoError) throw HttpClientException::fromReply(reply);
  // Catches replies that Qt does not call an error but that are not the file, such as an
  // unfollowed 302 or a 204.
  if (status != 200)
    throw HttpClientException(QNetworkReply::ProtocolUnknownError, status,
                              QStringLiteral("HTTP status %1 for %2").arg(status.value_or(0)).arg(fileName));
}

// One small release file (the checksum list, its signature) read whole, at most `maxBytes`.
QCoro::Task<QByteArray> fetchSmallReleaseFile(std::shared_ptr<UpdateCancelToken> token, QString tag, QString fileName,
                                              qint64 maxBytes) {
  std::unique_ptr<QNetworkReply> reply(releaseClient().get(releaseRequest(releaseAssetUri(tag, fileName))));
  // The callbacks hold a QPointer, which turns null when the reply is destroyed, so a late call
  // finds nothing to abort.
  QPointer<QNetworkReply> guard(reply.get());
  auto tooLarge = std::make_shared<bool>(false);
  token->setAbort([guard] {
    if (guard) guard->abort();
  });
  QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [guard, tooLarge, maxBytes] {
    // Nothing is read before the end, so bytesAvailable() is everything received so far. With a
    // limit of 4096, 4096 bytes pass and 4097 abort the reply.
    if (guard && guard->bytesAvailable() > maxBytes) {
      *tooLarge = true;
      guard->abort();
    }
  });
  if (!reply->isFinished()) co_await qCoro(reply.get()).waitForFinished();
  // The callback is dropped because the reply is done. The two flags are then tested before the
  // reply's status, since an aborted reply also carries an error that would hide the real cause.
  token->setAbort({});
  if (token->isCancelled()) throw UpdateCancelledException();
  if (*tooLarge) throw ReleaseNotVerifiedException(fileName);
  checkReleaseReply(*reply, fileName);
  co_return reply->readAll();
}

// The release file written straight to `path` as it arrives; progress in bytes written.
QCoro::Task<void> downloadReleaseFileTo(std::shared_ptr<UpdateCancelToken> token, QString tag, QString fileName,
                                        QString path, ReleaseProgress onProgress) {
  auto file = std::make_shared<QFile>(path);
  // Opened before the request is sent, so an unwritable folder fails without any traffic. Truncate
  // drops what an earlier attempt left under the same name.
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw FileSystemException(QStringLiteral("Cannot write"), path, 0);
  std::unique_ptr<QNetworkReply> reply(releaseClient().get(releaseRequest(releaseAssetUri(tag, fileName))));
  QPointer<QNetworkReply> guard(reply.get());
  auto writeFailed = std::make_shared<bool>(false);
  auto written = std::make_shared<qint64>(0);
  token->setAbort([guard] {
    if (guard) guard->abort();
  });
  QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [guard, file, written, writeFailed, onProgress] {
    if (!guard || *writeFailed) return;
    // Only a 200 body is the file; an error page is not written.
    if (replyStatus(*guard) != 200) return;
    // Each chunk goes to disk as it arrives, so the package is never held in memory as a whole.
    const QByteArray chunk = guard->readAll();
    if (file->write(chunk) != chunk.size()) {
      *writeFailed = true;
      guard->abort();
      return;
    }
    *written += chunk.size();
    bool known = false;
    // Without a Content-Length header the conversion fails and the total is reported as 0, which a
    // progress display must read as unknown size.
    const qint64 total = guard->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (onProgress) onProgress(*written, known ? total : 0);
  });
  if (!reply->isFinished()) co_await qCoro(reply.get()).waitForFinished();
  token->setAbort({});
  // Closing flushes buffered bytes, which has to happen before the file is hashed through another
  // handle.
  file->close();
  if (token->isCancelled()) throw UpdateCancelledException();
  if (*writeFailed) throw FileSystemException(QStringLiteral("Cannot write"), path, 0);
  // Checked last: after an error status the file exists but holds no body, and the caller removes
  // it when this throws.
  checkReleaseReply(*reply, fileName);
}

QString sha256OfFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw FileSystemException(QStringLiteral("Cannot read"), path, 0);
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // Reads the device piece by piece, so the file size does not matter for memory. The result is 64
  // lower-case hexadecimal digits, the form the signed list's digest is compared in.
  if (!hash.addData(&file))
    throw FileSystemException(QStringLiteral("Cannot read"), path, 0);
  return QString::fromLatin1(hash.result().toHex());
}

DebFields dpkgDebFields(const QString& path, const QString& fileName) {
  QProcess process;
  process.start(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), path, QStringLiteral("Package"),
                                            QStringLiteral("Version")});
  // A tool that is missing, hangs for 30 s, crashes or exits with an error all count as an
  // unreadable package. The kill and the short wait end a process that is still running before its
  // object is destroyed.
  if (!process.waitForFinished(kDpkgWaitMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    process.kill();
    process.waitForFinished(1000);
    throw ReleaseNotVerifiedException(fileName);
  }
  DebFields fields;
  for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n')) {
    // Both prefixes are 9 characters long, so "Package: ostrel-veltra" gives "ostrel-veltra". A
    // missing Package line leaves the name empty, which checkDebFields refuses.
    if (line.startsWith(QStringLiteral("Package: "))) fields.package = line.mid(9).trimmed();
    if (line.startsWith(QStringLiteral("Version: "))) fields.version = line.mid(9).trimmed();
  }
  return fields;
}

// Callers remove the file while reporting another failure. An error from the removal is therefore
// only logged, so that it cannot replace the one they are about to throw.
void removeUnverified(const QString& path) {
  try {
    safeDelete(path);
  } catch (const std::exception& error) {
    commonPrint().log(QStringLiteral("Removing an unverified download failed: ") + compactError(error), LogLevel::warning);
  }
}

}  // namespace

// ---- The update service ----------------------------------------------------------------------

QUrl updateServiceOrigin() {
  auto& seams = appUpdateSeams();
  {
    std::lock_guard held(seams.lock);
    if (seams.origin) return *seams.origin;
  }
  const QByteArray fromEnv = qgetenv("OV_UPDATE_SERVICE_ORIGIN");
  // A variable that is set but empty counts as unset.
  if (!fromEnv.isEmpty()) return QUrl(QString::fromUtf8(fromEnv));
  return QUrl(QString::fromLatin1(kDefaultUpdateOrigin));
}

void setUpdateServiceOrigin(std::optional<QUrl> origin) {
  auto& seams = appUpdateSeams();
  std::lock_guard held(seams.lock);
  seams.origin = std::move(origin);
}

QUrl releaseFeedUri() { return updateServiceUrl(QStringLiteral("/native-client-release.php")); }

QUrl releaseAssetUri(const QString& tag, const QString& fileName) {
  QUrl url = updateServiceUrl(QStringLiteral("/native-client-download.php"));
  QUrlQuery query;
  // Values are encoded here because QUrlQuery leaves a plus sign as it is, and form decoding would
  // read it as a space: "1.2.3+4" is sent as "1.2.3%2B4".
  query.addQueryItem(QStringLiteral("version"), QString::fromLatin1(QUrl::toPercentEncoding(releaseVersionOfTag(tag))));
  query.addQueryItem(QStringLiteral("file"), QString::fromLatin1(QUrl::toPercentEncoding(fileName)));
  url.setQuery(query);
  return url;
}

QUrl releasePageUri() { return updateServiceUrl(QStringLiteral("/native-client-downloads.php")); }

QUrl ostrelCorrespondingSourceUri(const QString& installedVersion) {
  // Refuses leading zeros such as "01.4.2". The end is matched with \z because $ would also accept
  // a trailing newline.
  static const QRegularExpression pattern(
      QStringLiteral(R"(^((?:0|[1-9]\d*)\.(?:0|[1-9]\d*)\.(?:0|[1-9]\d*))(?:\+\d+)?\z)"));
  const QRegularExpressionMatch m = pattern.match(installedVersion);
  if (!m.hasMatch()) throw ReleaseFormatException(QStringLiteral("Invalid installed version"));
  // The build number is left out of the capture: "1.4.2+37" asks for
  // "OstrelVeltra-1.4.2-source.zip" of version 1.4.2.
  const QString version = m.captured(1);
  return releaseAssetUri(version, QStringLiteral("OstrelVeltra-") + version + QStringLiteral("-source.zip"));
}

void openReleasePage() {
  // The launcher is copied under the lock and called after it is released. The mutex is not
  // recursive, so a launcher that called a setter of this file would otherwise deadlock.
  std::function<void(const QUrl&)> launcher;
  {
    auto& seams = appUpdateSeams();
    std::lock_guard held(seams.lock);
    launcher = seams.pageLauncher;
  }
  if (launcher) {
    launcher(releasePageUri());
    return;
  }
  XdgOpenLauncher().launch(releasePageUri());
}

void setReleasePageLauncher(std::function<void(const QUrl&)> launcher) {
  auto& seams = appUpdateSeams();
  std::lock_guard held(seams.lock);
  seams.pageLauncher = std::move(launcher);
}

// ---- Trust -----------------------------------------------------------------------------------

QByteArray releaseSigningKey() {
  auto& seams = appUpdateSeams();
  std::lock_guard held(seams.lock);
  if (seams.signingKey) return *seams.signingKey;
  const std::string_view shipped = ovplat::shippedReleaseKey();
  return QByteArray(shipped.data(), qsizetype(shipped.size()));
}

// Passing nullopt brings back the shipped key; an empty byte array does not, and is used as the
// key.
void setReleaseSigningKey(std::optional<QByteArray> rawPublicKey) {
  auto& seams = appUpdateSeams();
  std::lock_guard held(seams.lock);
  seams.signingKey = std::move(rawPublicKey);
}

bool verifyEd25519(const QByteArray& message, const QByteArray& signature, const QByteArray& rawPublicKey) {
  return ovplat::verifyEd25519(std::string_view(message.constData(), size_t(message.size())),
                               std::string_view(signature.constData(), size_t(signature.size())),
                               std::string_view(rawPublicKey.constData(), size_t(rawPublicKey.size())));
}

QCoro::Task<DebFields> readDebFields(QString path) {
  const QString fileName = QFileInfo(path).fileName();
  // The dpkg-deb call blocks for up to 30 s, so it is handed to compute and not run on the event
  // loop.
  auto reading = compute([](const QString& p, const QString& n) { return dpkgDebFields(p, n); }, path, fileName);
  DebFields fields = co_await std::move(reading);
  co_return fields;
}

void checkDebFields(const DebFields& fields, const QString& tag, const QString& fileName) {
  // The digest proves which file this is, the fields prove what it installs: for a tag of version
  // 1.4.2, a package that says 1.4.1 is refused even if its digest matched.
  if (fields.package != QLatin1String(kLinuxPackageName) || fields.version != releaseVersionOfTag(tag))
    throw ReleaseNotVerifiedException(fileName);
}

QCoro::Task<QString> fileSha256(QString path) {
  auto hashing = compute([](const QString& p) { return sha256OfFile(p); }, path);
  QString digest = co_await std::move(hashing);
  co_return digest;
}

// ---- This copy -------------------------------------------------------------------------------

bool dpkgOwnsFile(const QString& executable) {
  QProcess process;
  process.start(QStringLiteral("dpkg-query"), {QStringLiteral("--search"), executable});
  // A dpkg-query that cannot be started also returns false here, so a system without dpkg counts
  // as not installed from a package.
  if (!process.waitForFinished(kDpkgWaitMs)) {
    process.kill();
    process.waitForFinished(1000);
    return false;
  }
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool isInstalledLinuxBuild() {
  InstalledPackageQuery query;
  {
    auto& seams = appUpdateSeams();
    std::lock_guard held(seams.lock);
    query = seams.installedQuery;
  }
  // dpkg compares paths as text, so a link to the program is resolved to the real file before
  // asking.
  const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
  // Tested before the cached answer, so a replacement takes effect even after dpkg has been asked.
  if (query) return query(executable);
  // The package owning the running file does not change while it runs: asked once.
  static const bool owned = dpkgOwnsFile(executable);
  return owned;
}

void setInstalledPackageQuery(InstalledPackageQuery query) {
  auto& seams = appUpdateSeams();
  std::lock_guard held(seams.lock);
  seams.installedQuery = std::move(query);
}

std::optional<ReleaseAsset> selfUpdateAsset() {
  return selfUpdateAssetFor(ReleaseOs::linux, ReleaseArch::amd64, isInstalledLinuxBuild());
}

ReleaseVersion installedReleaseVersion(const QString& packageVersion) {
  // An unreadable package version counts as the oldest, so a valid release above 0.0.0 is still
  // offered.
  return ReleaseVersion::tryParse(packageVersion).value_or(ReleaseVersion::zero);
}

QString installedVersionLabel(const QString& packageVersion) { return u'v' + packageVersion; }

QString installedVersionName(const QString& packageVersion) {
  const QString label = installedVersionLabel(packageVersion);
  return label.startsWith(u'v') ? label.mid(1) : label;
}

// ---- Downloads -------------------------------------------------------------------------------

QNetworkAccessManager& releaseClient() {
  // Made on the first call and owned by the application object, which must exist by then. A
  // network manager belongs to one thread, so keep calls on the application's thread.
  static QNetworkAccessManager* client = [] {
    auto* made = new QNetworkAccessManager(QCoreApplication::instance());
    made->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    return made;
  }();
  return *client;
}

// The flag is set first because abort() finishes the reply and can resume the waiting download,
// which then asks isCancelled(). The callback is moved out before it runs, so it may be cleared
// during the call and a second cancel() aborts nothing.
void UpdateCancelToken::cancel() {
  _cancelled = true;
  if (auto abort = std::exchange(_abort, {})) abort();
}

QCoro::Task<Json> latestOstrelRelease() {
  std::unique_ptr<QNetworkReply> reply(releaseClient().get(releaseRequest(releaseFeedUri())));
  QPointer<QNetworkReply> guard(reply.get());
  auto body = std::make_shared<QByteArray>();
  auto tooLarge = std::make_shared<bool>(false);
  auto timedOut = std::make_shared<bool>(false);
  QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [guard, body, tooLarge] {
    if (!guard || *tooLarge) return;
    *body += guard->readAll();
    // Chunks are drained into `body`, so its size is the running total: 131072 bytes are accepted
    // and one more aborts the reply.
    if (body->size() > kMaxReleaseFeedBytes) {
      *tooLarge = true;
      guard->abort();
    }
  });
  TimerHandle deadline = appClock().startTimer(kFeedDeadline, [guard, timedOut] {
    // The timer can fire when the reply is already finished or gone; a complete answer must not be
    // marked as timed out.
    if (!guard || guard->isFinished()) return;
    *timedOut = true;
    guard->abort();
  });
  if (!reply->isFinished()) co_await qCoro(reply.get()).waitForFinished();
  deadline.cancel();
  // Both flags come before the reply's error, since abort() leaves only a general cancelled error
  // there.
  if (*timedOut)
    throw HttpClientException(QNetworkReply::TimeoutError, std::nullopt, QStringLiteral("Release feed timed out"));
  if (*tooLarge) throw ReleaseFormatException(QStringLiteral("Release feed too large"));
  const std::optional<int> status = replyStatus(*reply);
  // With a status, the response itself is judged first, so a 500 is reported as an invalid release
  // response. Without one, the network error below decides.
  if (status) {
    const QByteArray type = reply->rawHeader("content-type");
    // Drops parameters after the semicolon: "application/json; charset=utf-8" is compared as
    // "application/json".
    const QByteArray mediaType = type.left(type.indexOf(';') < 0 ? type.size() : type.indexOf(';'));
    if (*status != 200 || mediaType != "application/json")
      throw ReleaseFormatException(QStringLiteral("Invalid release response"));
  }
  if (reply->error() != QNetworkReply::NoError) throw HttpClientException::fromReply(*reply);
  *body += reply->readAll();
  // Tested again because bytes read after the last readyRead have just been added.
  if (body->size() > kMaxReleaseFeedBytes) throw ReleaseFormatException(QStringLiteral("Release feed too large"));
  // Decoding serves to refuse malformed bytes, and the stateless flag makes a character cut off at
  // the end an error too. The JSON parser below reads the raw body.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8(*body);
  if (utf8.hasError()) throw ReleaseFormatException(QStringLiteral("Release feed is not UTF-8"));
  Json decoded;
  try {
    decoded = Json::parse(body->constData(), body->constData() + body->size());
  } catch (const Json::exception& error) {
    throw ReleaseFormatException(QStringLiteral("Invalid release feed JSON: ") + QString::fromUtf8(error.what()));
  }
  co_return validateOstrelReleaseFeed(decoded);
}

QCoro::Task<std::optional<Json>> checkForUpdate(UpdateChannel, QString packageVersion) {
  // The feed describes stable releases only; the channel does not alter the request.
  auto fetching = latestOstrelRelease();
  const Json feed = co_await std::move(fetching);
  const std::optional<ReleaseVersion> offered =
      ReleaseVersion::tryParse(fromUtf8(feed.at("tag_name").get_ref<const std::string&>()));
  // Only a strictly newer release counts: with 1.4.2 installed, an offer of 1.4.2 gives none and
  // 1.4.3 gives the feed. A tag that does not parse gives none instead of a failure.
  if (offered && *offered > installedReleaseVersion(packageVersion)) co_return feed;
  co_return std::nullopt;
}

QCoro::Task<VerifiedRelease> downloadVerifiedRelease(std::shared_ptr<UpdateCancelToken> token, QString folder,
                                                     QString fileName, ReleaseProgress onProgress, QString tag) {
  constexpr qint64 kMaxListBytes = 65536;
  const QString listName = updateChecksumsName(tag);
  auto listing = fetchSmallReleaseFile(token, tag, listName, kMaxListBytes);
  const QByteArray list = co_await std::move(listing);
  auto signing = fetchSmallReleaseFile(token, tag, updateSignatureName(tag), 4096);
  const QByteArray signature = co_await std::move(signing);
  // Nothing is taken from the list until its signature holds, because the digest read next decides
  // which file is believed.
  if (!verifyEd25519(list, signature, releaseSigningKey())) throw ReleaseNotVerifiedException(listName);
  const std::optional<QString> digest = releaseChecksum(QString::fromUtf8(list), fileName);
  if (!digest) throw ReleaseFileMissingException(fileName);

  // Built outside the try block: if this throws, no download exists yet that would need removing.
  const QString path = QDir(folder).filePath(checkedPathName(QStringLiteral("file"), fileName));
  std::exception_ptr failure;
  try {
    auto saving = downloadReleaseFileTo(token, tag, fileName, path, std::move(onProgress));
    co_await std::move(saving);
    // The hash is taken from the file on disk and not from the received bytes, so it also covers
    // damage while writing.
    const QString actual = co_await fileSha256(path);
    if (actual != *digest) throw ReleaseNotVerifiedException(fileName);
    // Comes after the digest check, so dpkg-deb opens only a file the signed list vouches for.
    // Other file types have no such fields and rest on the digest alone.
    if (fileName.endsWith(QStringLiteral(".deb"))) {
      const DebFields fields = co_await readDebFields(path);
      checkDebFields(fields, tag, fileName);
    }
    // Beside the file: the installer checks its own copy of the signed list.
    for (const auto& [name, bytes] : {std::pair{listName, &list}, std::pair{updateSignatureName(tag), &signature}}) {
      QFile kept(QDir(folder).filePath(name));
      // A failure here fails the whole download and removes the package as well, because the
      // installer needs the list and signature beside it.
      if (!kept.open(QIODevice::WriteOnly | QIODevice::Truncate) || kept.write(*bytes) != bytes->size())
        throw FileSystemException(QStringLiteral("Cannot write"), kept.fileName(), 0);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Reached by cancelled and broken transfers too, so a partial file is removed just like one
    // with a wrong digest. The first exception is then thrown on unchanged.
    removeUnverified(path);
    std::rethrow_exception(failure);
  }
  co_return VerifiedRelease{path, *digest};
}

// ---- Install ---------------------------------------------------------------------------------

const UpdateElevation& updateElevation() { return appUpdateSeams().elevation; }

void setUpdateElevation(UpdateElevation elevation) { appUpdateSeams().elevation = std::move(elevation); }

QString updateInstallerProgram() {
  return QDir(AppPath::executableDirPath()).filePath(QLatin1String(kUpdateInstallerName));
}

QStringList linuxInstallArguments(const QString& tag, const QString& folder) {
  // The folder is made absolute because the elevated program may start in another working
  // directory.
  return {QStringLiteral("install"), releaseVersionOfTag(tag), QDir(folder).absolutePath()};
}

QCoro::Task<bool> installVerifiedRelease(UpdateElevation elevation, QString path, QString digest, QString tag) {
  // The file sat in a user-writable folder since it was verified: it is hashed again here, and
  // the installer checks its own copy once more, since the file can change while the prompt waits.
  const QString fileName = QFileInfo(path).fileName();
  const QString actual = co_await fileSha256(path);
  // `digest` has to be the one from VerifiedRelease, which came from the signed list; a hash
  // computed later from the file would prove nothing.
  if (actual != digest) {
    removeUnverified(path);
    throw ReleaseNotVerifiedException(fileName);
  }
  // The installer is given the folder, not the file, so the package must still lie beside the list
  // and signature that downloadVerifiedRelease stored.
  auto running = elevation(updateInstallerProgram(), linuxInstallArguments(tag, QFileInfo(path).absolutePath()));
  const std::optional<int> code = co_await std::move(running);
  // The prompt was refused or not shown; the package stays in place, so the install can be tried
  // again without a new download.
  if (!code) co_return false;
  if (*code == ovplat::kUpdateNotVerifiedExit) {
    commonPrint().log(QStringLiteral("The installer refused its copy of ") + fileName, LogLevel::warning);
    removeUnverified(path);
    throw ReleaseNotVerifiedException(fileName);
  }
  // Any other exit code ends here as well, even a failure such as 1. Callers compare
  // installedPackageVersionNow() to learn whether the version changed.
  co_return true;
}

std::optional<QString> dpkgInstalledVersion() {
  QProcess process;
  // No shell is involved, so ${Version} reaches dpkg-query as written and is filled in there.
  process.start(QStringLiteral("dpkg-query"), {QStringLiteral("--show"), QStringLiteral("--showformat=${Version}"),
                                              QString::fromLatin1(kLinuxPackageName)});
  if (!process.waitForFinished(kDpkgWaitMs)) {
    process.kill();
    process.waitForFinished(1000);
    return std::nullopt;
  }
  // dpkg-query exits with an error for a package it does not know, which becomes none.
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return std::nullopt;
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QCoro::Task<std::optional<QString>> installedPackageVersionNow() {
  InstalledVersionQuery query;
  {
    auto& seams = appUpdateSeams();
    std::lock_guard held(seams.lock);
    query = seams.versionQuery;
  }
  // A replacement is called directly on the caller's thread, so it should return quickly; the real
  // query may block and goes through compute.
  if (query) co_return query();
  auto asking = compute([] { return dpkgInstalledVersion(); });
  std::optional<QString> version = co_await std::move(asking);
  co_return version;
}

void setInstalledVersionQuery(InstalledVersionQuery query) {
  auto& seams = appUpdateSeams();
  std::lock_guard held(seams.lock);
  seams.versionQuery = std::move(query);
}

void clearUpdateDownloads() {
  try {
    // Takes the package, list and signature together, so do not call it while a download in this
    // folder still waits to be installed.
    safeDeletePath(appPath().updateDirPath());
  } catch (const FileSystemException& error) {
    commonPrint().log(QStringLiteral("Clearing update downloads failed: ") + compactError(error), LogLevel::warning);
  }
}

}  // namespace ov
