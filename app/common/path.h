#pragma once

#include "app/common/datetime.h"  // getBackupFileName

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace ov {

// Executable names beside the app (no extension on Linux).
inline constexpr char kCoreExecutableName[] = "HarbexCore";
inline constexpr char kHelperExecutableName[] = "OstrelVeltraHelperService";
// The app's own folder under the platform's data and cache folders.
inline constexpr char kAppFolderName[] = "OstrelVeltra";

// A name that would leave its folder when joined into a path: empty, ".", "..", or holding a
// separator or NUL.
class UnsafePathNameException : public std::invalid_argument {
public:
    UnsafePathNameException(const QString& what, const QString& name);
};

// The four folders the app asks the platform for. Each returns an absolute path; the
// downloads request returns an empty text when there is none; a failure is an exception.
struct AppDirectories {
    std::function<QString()> supportDirectory;
    std::function<QString()> downloadDirectory;
    std::function<QString()> temporaryDirectory;
    std::function<QString()> cacheDirectory;

    // XDG folders through QStandardPaths, under kAppFolderName; the temporary folder is the
    // private (0700) folder "tmp" in the cache folder. Environment overrides, for tests and
    // fresh runs: OV_APP_ROOT puts "data", "cache" and "temp" under one folder; OV_DATA_HOME,
    // OV_CACHE_HOME, OV_TEMP_DIR and OV_DOWNLOAD_DIR set one folder each and win over it.
    static AppDirectories platform();
};

// Names every file and folder of the app. Paths are computed, not created (except the private
// temporary folder and `ensureProviderDirs`). Each platform folder is asked for at most once;
// a failed request is remembered and every path built on it fails the same way.
// Safe to use from any thread.
class AppPath final {
public:
    explicit AppPath(AppDirectories directories = AppDirectories::platform());

    QString homeDirPath() const;
    QString databasePath() const;
    QString configFilePath() const;
    QString sharedPreferencesPath() const;
    QString lockFilePath() const;
    QString profilesPath() const;
    QString getProfilePath(const QString& id) const;
    QString getProfilePath(qint64 id) const { return getProfilePath(QString::number(id)); }
    QString getProvidersRootPath() const;
    QString getProviderDirPath(qint64 profileId, const QString& name) const;
    // Creates the profile's "proxies" and "rules" provider folders when missing.
    void ensureProviderDirs(qint64 profileId) const;
    QString providerCacheRootPath() const;
    QString ruleProviderCacheDirPath() const;
    QString getProviderCachePath(const QString& name) const;
    QString scriptsDirPath() const;
    QString getScriptPath(const QString& id) const;
    static QString scriptPathIn(const QString& dir, const QString& id);
    QString mitmModulesDirPath() const;
    QString mitmResourcesDirPath() const;
    // The downloads folder; the data folder when the platform has none.
    QString downloadDirPath() const;
    QString updateDirPath() const;
    // Downloaded remote icons, one file per address.
    QString iconCacheDirPath() const;
    QString tempPath() const;
    // A fresh path in the temporary folder: "temp" and a new uniqueId.
    QString tempFilePath() const;

    static QString executableDirPath();
    static QString corePath();
    static QString executableExtension();
    static QString helperPath();

private:
    class Resolved {
    public:
        explicit Resolved(std::function<QString()> request) : _request(std::move(request)) {}
        QString get() const;

    private:
        std::function<QString()> _request;
        mutable std::once_flag _once;
        mutable QString _value;
        mutable std::exception_ptr _error;
    };

    Resolved _dataDir;
    Resolved _downloadDir;
    Resolved _tempDir;
    Resolved _cacheDir;
};

// The process-wide AppPath; tests install their own.
AppPath& appPath();
// Installs `path` (nullptr restores the platform one) and returns the previous one.
std::shared_ptr<AppPath> setAppPath(std::shared_ptr<AppPath> path);

// Refuses names that would leave their folder (see UnsafePathNameException); returns `name`.
const QString& checkedPathName(const QString& what, const QString& name);

}  // namespace ov
