/*
 * Works out where the app keeps its files and hands the results out as plain strings.
 * AppDirectories::platform supplies four requests that consult environment variables first and the
 * platform second. AppPath stores them unrun in Resolved wrappers; the first getter that needs a
 * folder runs its request and keeps the result or the exception. Other paths are joined onto those
 * folders, with caller-supplied names passing through checkedPathName first. One AppPath behind a
 * mutex serves the whole process and can be swapped by setAppPath.
 */
#include "app/common/path.h"

#include "app/common/file.h"
#include "app/common/snowflake.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace ov {

namespace {

const QString kSeparator = QStringLiteral("/");

// A separator goes in only once something has been collected, so empty leading parts vanish:
// {"/d", "profiles"} gives "/d/profiles" and {"", "x"} gives "x". Parts are taken as they are,
// without cleaning or checks.
QString join(std::initializer_list<QString> parts) {
    QString path;
    for (const QString& part : parts) {
        if (!path.isEmpty()) path += kSeparator;
        path += part;
    }
    return path;
}

QString env(const char* name) { return QDir::cleanPath(qEnvironmentVariable(name)); }

// A variable that is set but empty counts as unset, so the next choice applies.
bool hasEnv(const char* name) { return !qEnvironmentVariable(name).isEmpty(); }

// The folder named by `own`, else `sub` under OV_APP_ROOT, else `fallback()`.
QString chooseDirectory(const char* own, const char* sub, const std::function<QString()>& fallback) {
    // A relative value is resolved against the current directory. With OV_APP_ROOT=/srv/x and no
    // own variable, "data" becomes /srv/x/data.
    if (hasEnv(own)) return QDir(env(own)).absolutePath();
    if (hasEnv("OV_APP_ROOT")) return QDir(env("OV_APP_ROOT")).absoluteFilePath(QString::fromLatin1(sub));
    return fallback();
}

QString standardLocation(QStandardPaths::StandardLocation location, const char* what) {
    const QString base = QStandardPaths::writableLocation(location);
    if (base.isEmpty()) throw FileSystemException(QStringLiteral("The platform names no %1 folder").arg(QLatin1String(what)), {}, 0);
    return join({QDir::cleanPath(base), QString::fromLatin1(kAppFolderName)});
}

// Creates (or tightens) a folder that only this user may enter, refusing a link or a folder
// owned by someone else.
QString privateDirectory(const QString& path) {
    // Parents get ordinary permissions; just the last folder is restricted. The result is not
    // looked at because a missing parent makes the mkdir below fail.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = path.toLocal8Bit();
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw FileSystemException(QStringLiteral("Creation of the temporary folder failed"), path, errno);
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link fails the S_ISDIR test even when it
    // points to a folder of this user.
    if (::lstat(native.constData(), &info) != 0)
        throw FileSystemException(QStringLiteral("Cannot read the temporary folder"), path, errno);
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        throw FileSystemException(QStringLiteral("The temporary folder is not a private folder of this user"), path, EACCES);
    // The mask takes in the setuid, setgid and sticky bits too, so 0755 and 01700 are both reset,
    // while an exact 0700 needs no call.
    if ((info.st_mode & 07777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        throw FileSystemException(QStringLiteral("Cannot protect the temporary folder"), path, errno);
    return path;
}

std::mutex installedMutex;
std::shared_ptr<AppPath> installedPath;

}  // namespace

UnsafePathNameException::UnsafePathNameException(const QString& what, const QString& name)
    : std::invalid_argument(QStringLiteral("Refusing %1 \"%2\": it must name one entry inside its folder")
                                .arg(what, name)
                                .toStdString()) {}

const QString& checkedPathName(const QString& what, const QString& name) {
    // The whole name is compared with the dots, so "a..b" passes while ".." does not. The
    // backslash is refused although Linux allows it in file names.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(u'/') ||
        name.contains(u'\\') || name.contains(QChar(u'\0')))
        throw UnsafePathNameException(what, name);
    return name;
}

AppDirectories AppDirectories::platform() {
    AppDirectories d;
    d.supportDirectory = [] {
        return chooseDirectory("OV_DATA_HOME", "data",
                               [] { return standardLocation(QStandardPaths::GenericDataLocation, "data"); });
    };
    d.cacheDirectory = [] {
        return chooseDirectory("OV_CACHE_HOME", "cache",
                               [] { return standardLocation(QStandardPaths::GenericCacheLocation, "cache"); });
    };
    d.temporaryDirectory = [] {
        // Never the shared /tmp: a private folder of this user.
        return privateDirectory(chooseDirectory("OV_TEMP_DIR", "temp", [] {
            return join({standardLocation(QStandardPaths::GenericCacheLocation, "cache"), QStringLiteral("tmp")});
        }));
    };
    d.downloadDirectory = []() -> QString {
        // The override is returned whether or not the folder exists; the platform's answer counts
        // only if it is an existing folder.
        if (hasEnv("OV_DOWNLOAD_DIR")) return QDir(env("OV_DOWNLOAD_DIR")).absolutePath();
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        return (!dir.isEmpty() && QFileInfo(dir).isDir()) ? QDir::cleanPath(dir) : QString();
    };
    return d;
}

QString AppPath::Resolved::get() const {
    // The exception is caught inside the callable because call_once leaves its flag unset when one
    // escapes, and the next call would run the request again. Concurrent callers wait here until
    // the value or error is stored.
    std::call_once(_once, [this] {
        try {
            _value = _request ? _request() : QString();
        } catch (...) {
            _error = std::current_exception();
        }
    });
    if (_error) std::rethrow_exception(_error);
    return _value;
}

// No request runs here, so a folder that cannot be determined raises only when a getter needs it.
AppPath::AppPath(AppDirectories directories)
    : _dataDir(std::move(directories.supportDirectory)),
      _downloadDir(std::move(directories.downloadDirectory)),
      _tempDir(std::move(directories.temporaryDirectory)),
      _cacheDir(std::move(directories.cacheDirectory)) {}

QString AppPath::homeDirPath() const { return _dataDir.get(); }
QString AppPath::databasePath() const { return join({homeDirPath(), QStringLiteral("database.sqlite")}); }
QString AppPath::configFilePath() const { return join({homeDirPath(), QStringLiteral("config.yaml")}); }
QString AppPath::sharedPreferencesPath() const { return join({homeDirPath(), QStringLiteral("shared_preferences.json")}); }
QString AppPath::lockFilePath() const { return join({homeDirPath(), QStringLiteral("Harbex.lock")}); }
QString AppPath::profilesPath() const { return join({homeDirPath(), QStringLiteral("profiles")}); }

QString AppPath::getProfilePath(const QString& id) const {
    // The id is checked before the extension is added; otherwise an empty id would pass as
    // ".yaml". Id "7" gives profiles/7.yaml.
    return join({profilesPath(), checkedPathName(QStringLiteral("profile id"), id) + QStringLiteral(".yaml")});
}

QString AppPath::getProvidersRootPath() const { return join({profilesPath(), QStringLiteral("providers")}); }

QString AppPath::getProviderDirPath(qint64 profileId, const QString& name) const {
    return join({getProvidersRootPath(), QString::number(profileId), checkedPathName(QStringLiteral("provider folder name"), name)});
}

void AppPath::ensureProviderDirs(qint64 profileId) const {
    for (const QString& name : {QStringLiteral("proxies"), QStringLiteral("rules")}) {
        const QString dir = getProviderDirPath(profileId, name);
        if (QFileInfo(dir).isDir()) continue;
        if (!QDir().mkpath(dir)) throw FileSystemException(QStringLiteral("Creation of the folder failed"), dir, errno);
    }
}

QString AppPath::providerCacheRootPath() const { return join({homeDirPath(), QStringLiteral("providers")}); }
QString AppPath::ruleProviderCacheDirPath() const { return join({providerCacheRootPath(), QStringLiteral("rules")}); }

QString AppPath::getProviderCachePath(const QString& name) const {
    return join({ruleProviderCacheDirPath(), checkedPathName(QStringLiteral("provider cache name"), name)});
}

QString AppPath::scriptsDirPath() const { return join({homeDirPath(), QStringLiteral("scripts")}); }
QString AppPath::getScriptPath(const QString& id) const { return scriptPathIn(scriptsDirPath(), id); }

QString AppPath::scriptPathIn(const QString& dir, const QString& id) {
    return join({dir, checkedPathName(QStringLiteral("script id"), id) + QStringLiteral(".js")});
}

QString AppPath::mitmModulesDirPath() const { return join({homeDirPath(), QStringLiteral("mitm"), QStringLiteral("modules")}); }
QString AppPath::mitmResourcesDirPath() const { return join({homeDirPath(), QStringLiteral("mitm"), QStringLiteral("resources")}); }

QString AppPath::downloadDirPath() const {
    const QString dir = _downloadDir.get();
    // The data folder is requested only in this fallback.
    return dir.isEmpty() ? homeDirPath() : dir;
}

QString AppPath::updateDirPath() const { return join({_cacheDir.get(), QStringLiteral("update")}); }
QString AppPath::iconCacheDirPath() const { return join({_cacheDir.get(), QStringLiteral("icons")}); }
QString AppPath::tempPath() const { return _tempDir.get(); }
QString AppPath::tempFilePath() const { return join({tempPath(), QStringLiteral("temp") + uniqueId()}); }

QString AppPath::executableDirPath() {
    // applicationDirPath needs a QCoreApplication; before one exists, the folder is taken from the
    // link that Linux keeps to the running executable.
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

QString AppPath::executableExtension() { return QString(); }

QString AppPath::corePath() {
    return join({executableDirPath(), QString::fromLatin1(kCoreExecutableName) + executableExtension()});
}

QString AppPath::helperPath() {
    return join({executableDirPath(), QString::fromLatin1(kHelperExecutableName) + executableExtension()});
}

// The lock covers the lookup, not the use of the result. The reference stays valid while some
// shared_ptr holds the object, so whoever swaps it out must keep the returned pointer as long as
// earlier references are in use.
AppPath& appPath() {
    std::lock_guard lock(installedMutex);
    if (!installedPath) installedPath = std::make_shared<AppPath>();
    return *installedPath;
}

std::shared_ptr<AppPath> setAppPath(std::shared_ptr<AppPath> path) {
    std::lock_guard lock(installedMutex);
    // After the swap `path` holds the previous object, or null if there was none. Installing null
    // makes the next appPath() build a new one with fresh requests.
    std::swap(installedPath, path);
    return path;
}


}  // namespace ov
