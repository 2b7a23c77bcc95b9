#pragma once

// The self-update's traffic with the update service and the disk: the release feed, the newer-
// release check, the verified download of one release file, the elevated install of a verified
// Linux package, and the small platform facts (which file this copy updates from, the update
// folder, the running version's label).
//
// Trust: a release file is believed only when the release's checksum list carries a valid
// Ed25519 signature of the release key, the file's SHA-256 equals the digest that signed list
// gives, and (for the Linux package) the package's own Package and Version fields name this
// program and the release's tag. Anything less is ReleaseNotVerifiedException and the file is
// removed.

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "app/common/json.h"
#include "app/common/release_asset.h"
#include "app/common/release_version.h"
#include "app/enum/update.h"

namespace ov {

// The Debian package name of this program.
inline constexpr const char* kLinuxPackageName = "ostrel-veltra";

// ---- The update service ----------------------------------------------------------------------

// The service's origin ("https://host[:port]"): the build's default, OV_UPDATE_SERVICE_ORIGIN
// when set, or what `setUpdateServiceOrigin` installed (tests, a loopback stub).
QUrl updateServiceOrigin();
void setUpdateServiceOrigin(std::optional<QUrl> origin);

QUrl releaseFeedUri();
// "/native-client-download.php?version=<releaseVersionOfTag>&file=<name>".
QUrl releaseAssetUri(const QString& tag, const QString& fileName);
QUrl releasePageUri();
// The source archive of an installed version "X.Y.Z" or "X.Y.Z+N"; ReleaseFormatException
// "Invalid installed version" for anything else.
QUrl ostrelCorrespondingSourceUri(const QString& installedVersion);

// Opens the release page; replaceable (tests record instead of opening a browser).
void openReleasePage();
void setReleasePageLauncher(std::function<void(const QUrl&)> launcher);

// ---- Trust -----------------------------------------------------------------------------------

// The raw 32-byte Ed25519 public key that signs the checksum lists: the shipped constant, or
// the key a test installed.
QByteArray releaseSigningKey();
void setReleaseSigningKey(std::optional<QByteArray> rawPublicKey);
// True when `signature` (64 bytes) is a valid Ed25519 signature of `message` under `rawPublicKey`.
bool verifyEd25519(const QByteArray& message, const QByteArray& signature, const QByteArray& rawPublicKey);

// The package's control fields, read with dpkg-deb (arguments as a list, never a shell).
struct DebFields {
  QString package;
  QString version;
};
// Fails (ReleaseNotVerifiedException for the file's name) when dpkg-deb cannot read it.
QCoro::Task<DebFields> readDebFields(QString path);
// Throws ReleaseNotVerifiedException unless the package is this program at the tag's version.
void checkDebFields(const DebFields& fields, const QString& tag, const QString& fileName);

// Lower-case hexadecimal SHA-256 of the file, computed in a background worker.
QCoro::Task<QString> fileSha256(QString path);

// ---- This copy -------------------------------------------------------------------------------

// Whether `executable` belongs to an installed package ("dpkg-query -S <path>" succeeds).
using InstalledPackageQuery = std::function<bool(const QString& executable)>;
bool dpkgOwnsFile(const QString& executable);
// Whether the running program was installed from the package; evaluated on every call.
bool isInstalledLinuxBuild();
void setInstalledPackageQuery(InstalledPackageQuery query);  // empty: dpkg-query again

// The file this copy updates from: the Linux package when installed, else none.
std::optional<ReleaseAsset> selfUpdateAsset();

// The running version: the package version parsed, else 0.0.0.
ReleaseVersion installedReleaseVersion(const QString& packageVersion);
// "v" and the package version as it stands; the name is the label without the "v".
QString installedVersionLabel(const QString& packageVersion);
QString installedVersionName(const QString& packageVersion);

// ---- Downloads -------------------------------------------------------------------------------

// The update folder's release client: no redirects, certificates always checked.
QNetworkAccessManager& releaseClient();

// Cancels one download; the reply in flight is aborted.
class UpdateCancelToken final {
 public:
  void cancel();
  bool isCancelled() const { return _cancelled; }
  void setAbort(std::function<void()> abort) { _abort = std::move(abort); }

 private:
  bool _cancelled = false;
  std::function<void()> _abort;
};

// A cancelled download.
class UpdateCancelledException final : public std::exception {
 public:
  const char* what() const noexcept override { return "UpdateCancelledException"; }
};

inline constexpr qint64 kMaxReleaseFeedBytes = 131072;

// The validated feed. Fails with ReleaseFormatException ("Invalid release response", "Release
// feed too large", the validation texts), a decoding error, a time-out of 25 s, or
// HttpClientException.
QCoro::Task<Json> latestOstrelRelease();
// The feed when its tag is newer than `packageVersion` (build number included), else none.
QCoro::Task<std::optional<Json>> checkForUpdate(UpdateChannel channel, QString packageVersion);

using ReleaseProgress = std::function<void(qint64 received, qint64 total)>;

struct VerifiedRelease {
  QString path;
  QString digest;  // lower-case SHA-256 from the signed list
};
// Fetches the checksum list and its signature, checks the signature, keeps both in `folder` (the
// installer checks them again), downloads the file straight into `folder`, checks its digest and (for a .deb) its package fields. ReleaseFileMissingException
// for a 404 or a list without the file (before the file is asked for), ReleaseNotVerifiedException
// for any failed check (the file removed), UpdateCancelledException once `token` is cancelled.
QCoro::Task<VerifiedRelease> downloadVerifiedRelease(std::shared_ptr<UpdateCancelToken> token, QString folder,
                                                     QString fileName, ReleaseProgress onProgress, QString tag);

// ---- Install ---------------------------------------------------------------------------------

// Starts a program as administrator; its exit code, or none when it did not run (the prompt
// was refused or could not be shown).
using UpdateElevation = std::function<QCoro::Task<std::optional<int>>(QString program, QStringList arguments)>;
// The process's elevation for installs; none until the desktop installs pkexec's.
const UpdateElevation& updateElevation();
void setUpdateElevation(UpdateElevation elevation);

// The privileged installer beside the running program, and its command line for the download
// of `tag` in `folder`: "install <version> <folder>". It copies the package and the signed list
// from there into root's own folder, checks the copy and installs it (never removing another
// package); the package's polkit action names it.
inline constexpr const char* kUpdateInstallerName = "OstrelVeltraUpdateInstall";
QString updateInstallerProgram();
QStringList linuxInstallArguments(const QString& tag, const QString& folder);

// The version of this program's package the system has installed now ("dpkg-query --show"), or
// none; replaceable. The elevation only tells that apt-get ran, not that it installed.
using InstalledVersionQuery = std::function<std::optional<QString>()>;
std::optional<QString> dpkgInstalledVersion();
QCoro::Task<std::optional<QString>> installedPackageVersionNow();
void setInstalledVersionQuery(InstalledVersionQuery query);  // empty: dpkg-query again

// Hashes the file again (ReleaseNotVerifiedException when it changed since it was verified),
// then runs the installer through `elevation`. False when the prompt was refused;
// ReleaseNotVerifiedException (the file removed) when the installer refused its own copy; true
// when it ran otherwise (whether it installed, the package's version tells).
QCoro::Task<bool> installVerifiedRelease(UpdateElevation elevation, QString path, QString digest, QString tag);

// Removes the update folder; a file-system failure is logged, never thrown.
void clearUpdateDownloads();

}  // namespace ov
