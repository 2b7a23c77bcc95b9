/*
 * Checks how AppPath builds the program's paths from a few platform folders, and how
 * AppDirectories::platform() picks those folders from environment variables. The AppPathTest cases
 * feed AppPath lambdas that answer with strings under a chosen root, so most of them need no disk,
 * and a shared counter tells how often a folder was requested. The AppDirectoriesTest cases set
 * real variables through EnvScope and read folder modes with modeOf. The environment and the
 * process-wide AppPath belong to the whole test process, so a test that changes either has to put
 * it back.
 */
#include "app/common/path.h"

#include "app/common/clock.h"
#include "app/common/file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "qt_printers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <thread>

namespace ov {
namespace {

// Injected platform folders that count their requests.
struct CountingDirectories {
    QString root;
    // Shared so that the copies held by the lambdas from make() and this struct see one count, and
    // atomic because one test may request folders from several threads.
    std::shared_ptr<std::atomic<int>> requests = std::make_shared<std::atomic<int>>(0);
    bool hasDownloads = true;

    AppDirectories make() const {
        AppDirectories d;
        // Locals are copied first so that [=] captures them and not this. The result can then
        // outlive the struct, as it must for a temporary like CountingDirectories{"/r"}.make().
        auto count = requests;
        const QString r = root;
        d.supportDirectory = [=] { ++*count; return r + "/data"; };
        d.cacheDirectory = [=] { ++*count; return r + "/cache"; };
        d.temporaryDirectory = [=] { ++*count; return r + "/tmp"; };
        const bool downloads = hasDownloads;
        // A null QString plays a platform that has no downloads folder.
        d.downloadDirectory = [=] { ++*count; return downloads ? r + "/dl" : QString(); };
        return d;
    }
};

TEST(AppPathTest, MembersJoinFixedNamesOntoThePlatformFolders) {
    AppPath paths(CountingDirectories{"/r"}.make());
    struct Case {
        QString actual, expected;
    };
    // The actual paths are computed while this array is built, so a method that throws ends the
    // test before the first comparison. Ids come as text or as a number: qint64(42) gives 42.yaml.
    const Case cases[] = {
        {paths.homeDirPath(), "/r/data"},
        {paths.databasePath(), "/r/data/database.sqlite"},
        {paths.configFilePath(), "/r/data/config.yaml"},
        {paths.sharedPreferencesPath(), "/r/data/shared_preferences.json"},
        {paths.lockFilePath(), "/r/data/Harbex.lock"},
        {paths.profilesPath(), "/r/data/profiles"},
        {paths.getProfilePath(QStringLiteral("1700")), "/r/data/profiles/1700.yaml"},
        {paths.getProfilePath(qint64(42)), "/r/data/profiles/42.yaml"},
        {paths.getProvidersRootPath(), "/r/data/profiles/providers"},
        {paths.getProviderDirPath(7, "rules"), "/r/data/profiles/providers/7/rules"},
        {paths.providerCacheRootPath(), "/r/data/providers"},
        {paths.ruleProviderCacheDirPath(), "/r/data/providers/rules"},
        {paths.getProviderCachePath("geosite.mrs"), "/r/data/providers/rules/geosite.mrs"},
        {paths.scriptsDirPath(), "/r/data/scripts"},
        {paths.getScriptPath("99"), "/r/data/scripts/99.js"},
        {AppPath::scriptPathIn("/x/y", "5"), "/x/y/5.js"},
        {paths.mitmModulesDirPath(), "/r/data/mitm/modules"},
        {paths.mitmResourcesDirPath(), "/r/data/mitm/resources"},
        {paths.downloadDirPath(), "/r/dl"},
        {paths.updateDirPath(), "/r/cache/update"},
        {paths.tempPath(), "/r/tmp"},
        {AppPath::corePath(), AppPath::executableDirPath() + "/HarbexCore"},
        {AppPath::helperPath(), AppPath::executableDirPath() + "/OstrelVeltraHelperService"},
        {AppPath::executableExtension(), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
    // On Linux this link points at the running binary. section('/', 0, -2) drops the last part, so
    // /a/b/test gives /a/b.
    EXPECT_EQ(AppPath::executableDirPath(), QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section('/', 0, -2));
}

TEST(AppPathTest, EachFolderIsRequestedOnceEvenByThreadsTogether) {
    CountingDirectories dirs{"/r"};
    AppPath paths(dirs.make());
    std::vector<std::thread> readers;
    // The threads compete for the first request, and the later homeDirPath() call wants the same
    // folder for another path. A count of 1 means that neither a losing thread nor that call asked
    // again.
    for (int i = 0; i < 8; ++i) readers.emplace_back([&] { paths.databasePath(); });
    for (auto& reader : readers) reader.join();
    paths.homeDirPath();
    EXPECT_EQ(dirs.requests->load(), 1);
}

TEST(AppPathTest, FailedRequestIsRememberedForEveryPathBuiltOnIt) {
    int requests = 0;
    AppDirectories d = CountingDirectories{"/r"}.make();
    // Replaces the counting lambda, so this test keeps its own count. Three different paths throw
    // after a single request: the failure itself is kept, and this AppPath would not notice a
    // folder that became available later.
    d.supportDirectory = [&]() -> QString {
        ++requests;
        throw FileSystemException("no data folder", {}, 0);
    };
    AppPath paths(d);
    EXPECT_THROW(paths.homeDirPath(), FileSystemException);
    EXPECT_THROW(paths.configFilePath(), FileSystemException);
    EXPECT_THROW(paths.getScriptPath("1"), FileSystemException);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(paths.updateDirPath(), "/r/cache/update");  // other folders are unaffected
}

TEST(AppPathTest, DownloadsFallBackToTheDataFolder) {
    CountingDirectories dirs{"/r"};
    // With no downloads folder the path is the data folder itself, /r/data, with nothing added to
    // it.
    dirs.hasDownloads = false;
    EXPECT_EQ(AppPath(dirs.make()).downloadDirPath(), "/r/data");
}

TEST(AppPathTest, FreshTempFilePathsInTheTemporaryFolder) {
    AppPath paths(CountingDirectories{"/r"}.make());
    // The test creates no file between the two calls, so the names must differ without its having
    // taken the first one. The part after "temp" varies, which is why just the prefix is compared.
    const QString a = paths.tempFilePath();
    const QString b = paths.tempFilePath();
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith("/r/tmp/temp")) << a.toStdString();
}

TEST(AppPathTest, ProviderFoldersAreCreatedOnce) {
    // ensureProviderDirs writes to disk, so this test needs a real root. QTemporaryDir replaces
    // the XXXXXX with random characters and removes the tree when it is destroyed.
    QTemporaryDir root(QStringLiteral(OV_TEST_BINARY_DIR "/path-XXXXXX"));
    AppPath paths(CountingDirectories{root.path()}.make());
    paths.ensureProviderDirs(7);
    EXPECT_TRUE(QFileInfo(root.filePath("data/profiles/providers/7/proxies")).isDir());
    EXPECT_TRUE(QFileInfo(root.filePath("data/profiles/providers/7/rules")).isDir());
    // A marker file: if the second call emptied or rebuilt the folder, it would be gone.
    safeWriteAsString(root.filePath("data/profiles/providers/7/rules/r.yaml"), "kept");
    paths.ensureProviderDirs(7);
    EXPECT_TRUE(QFileInfo::exists(root.filePath("data/profiles/providers/7/rules/r.yaml")));
}

// Names from profiles, scripts, providers and caches are joined into paths under the data
// folder; one that could climb out of it is refused.
TEST(AppPathTest, NamesThatWouldLeaveTheirFolderAreRefused) {
    AppPath paths(CountingDirectories{"/r"}.make());
    // The last name is put together from pieces because a plain "x\0y" literal would end at the
    // null character and arrive as the acceptable name "x". The backslash is refused too, although
    // Linux allows it in file names.
    const QString unsafe[] = {"", ".", "..", "../etc/passwd", "a/b", "a\\b", "/abs", QString("x") + QChar(u'\0') + "y"};
    for (const QString& name : unsafe) {
        const std::string shown = name.toStdString();
        EXPECT_THROW(paths.getProfilePath(name), UnsafePathNameException) << shown;
        EXPECT_THROW(paths.getScriptPath(name), UnsafePathNameException) << shown;
        EXPECT_THROW(AppPath::scriptPathIn("/x", name), UnsafePathNameException) << shown;
        EXPECT_THROW(paths.getProviderCachePath(name), UnsafePathNameException) << shown;
        EXPECT_THROW(paths.getProviderDirPath(1, name), UnsafePathNameException) << shown;
    }
    // Dots are refused only when they are the whole name or part of a climb. "..rules" and "a.b"
    // each name one entry, so they pass unchanged.
    EXPECT_EQ(paths.getProviderCachePath("..rules"), "/r/data/providers/rules/..rules");
    EXPECT_EQ(paths.getProfilePath("a.b"), "/r/data/profiles/a.b.yaml");
    try {
        paths.getScriptPath("../x");
    } catch (const UnsafePathNameException& e) {
        EXPECT_STREQ(e.what(), "Refusing script id \"../x\": it must name one entry inside its folder");
    }
}

// Sets environment variables for one test and restores them.
class EnvScope {
public:
    void set(const char* name, const QString& value) {
        // Must run before qputenv overwrites the value. The flag is needed because qgetenv returns
        // an empty array both for an unset variable and for one set to nothing, and the destructor
        // has to tell them apart.
        _saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv(name, value.toLocal8Bit());
    }
    ~EnvScope() {
        for (const auto& s : _saved) {
            if (s.wasSet) qputenv(s.name, s.value);
            else qunsetenv(s.name);
        }
    }

private:
    struct Saved {
        // Just the pointer is kept, so the name must outlive the scope. The callers pass string
        // literals, which do.
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    QList<Saved> _saved;
};

// Uses lstat, so a symbolic link reports its own mode and not its target's. The mask keeps the
// setuid, setgid and sticky bits along with the permissions, so a match with 0700 also rules those
// out. A path that can't be read gives 0, which can't pass for 0700.
mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(path.toLocal8Bit().constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

TEST(AppDirectoriesTest, OneRootHoldsDataCacheAndAPrivateTemp) {
    QTemporaryDir root(QStringLiteral(OV_TEST_BINARY_DIR "/root-XXXXXX"));
    EnvScope env;
    env.set("OV_APP_ROOT", root.path());
    // The narrower variables are overridden as well, so that values from the shell running the
    // tests can't steer the result away from OV_APP_ROOT.
    env.set("OV_DATA_HOME", "");
    env.set("OV_CACHE_HOME", "");
    env.set("OV_TEMP_DIR", "");
    AppPath paths(AppDirectories::platform());
    EXPECT_EQ(paths.homeDirPath(), root.filePath("data"));
    EXPECT_EQ(paths.updateDirPath(), root.filePath("cache/update"));
    EXPECT_EQ(paths.tempPath(), root.filePath("temp"));
    // Relies on the tempPath() call above: asking for the temporary folder creates it, while
    // asking for the data path creates nothing.
    EXPECT_EQ(modeOf(root.filePath("temp")), 0700u);
    EXPECT_FALSE(QFileInfo::exists(root.filePath("data")));  // paths only; nothing else created
}

TEST(AppDirectoriesTest, OwnOverridesWinAndAnOpenTempIsTightened) {
    QTemporaryDir root(QStringLiteral(OV_TEST_BINARY_DIR "/root-XXXXXX"));
    // The folder exists beforehand and is opened to everybody. The mode is set with chmod because
    // the one mkpath gives depends on the umask.
    QDir().mkpath(root.filePath("shared-temp"));
    ::chmod(root.filePath("shared-temp").toLocal8Bit().constData(), 0777);
    EnvScope env;
    env.set("OV_APP_ROOT", root.filePath("unused"));
    // The trailing slash is there on purpose: the expected path has none, so joined paths don't
    // get a double slash.
    env.set("OV_DATA_HOME", root.filePath("mine/"));
    env.set("OV_CACHE_HOME", "");
    env.set("OV_TEMP_DIR", root.filePath("shared-temp"));
    AppPath paths(AppDirectories::platform());
    EXPECT_EQ(paths.homeDirPath(), root.filePath("mine"));
    EXPECT_EQ(paths.tempPath(), root.filePath("shared-temp"));
    EXPECT_EQ(modeOf(root.filePath("shared-temp")), 0700u);
}

TEST(AppDirectoriesTest, TempThatIsALinkIsRefused) {
    QTemporaryDir root(QStringLiteral(OV_TEST_BINARY_DIR "/root-XXXXXX"));
    QDir().mkpath(root.filePath("elsewhere"));
    // The link leads to a real, usable directory, so the refusal can only come from its being a
    // link and not from a missing target.
    ASSERT_TRUE(QFile::link(root.filePath("elsewhere"), root.filePath("temp")));
    EnvScope env;
    env.set("OV_APP_ROOT", root.path());
    env.set("OV_TEMP_DIR", "");
    AppPath paths(AppDirectories::platform());
    EXPECT_THROW(paths.tempPath(), FileSystemException);
    EXPECT_THROW(paths.tempFilePath(), FileSystemException);
}

TEST(AppDirectoriesTest, DefaultTempIsAPrivateFolderNotTheSharedTmp) {
    QTemporaryDir home(QStringLiteral(OV_TEST_BINARY_DIR "/home-XXXXXX"));
    EnvScope env;
    for (const char* name : {"OV_APP_ROOT", "OV_DATA_HOME", "OV_CACHE_HOME", "OV_TEMP_DIR"}) env.set(name, "");
    // Neither cache/OstrelVeltra nor its parent exists yet, so the parents must be created along
    // with tmp.
    env.set("XDG_CACHE_HOME", home.filePath("cache"));
    AppPath paths(AppDirectories::platform());
    EXPECT_EQ(paths.tempPath(), home.filePath("cache/OstrelVeltra/tmp"));
    EXPECT_EQ(modeOf(paths.tempPath()), 0700u);
}

TEST(AppPathTest, ProcessWideInstanceCanBeReplaced) {
    auto mine = std::make_shared<AppPath>(CountingDirectories{"/t"}.make());
    // setAppPath returns the instance it replaces. Putting that back keeps /t out of later tests
    // in the same process.
    auto previous = setAppPath(mine);
    EXPECT_EQ(appPath().homeDirPath(), "/t/data");
    setAppPath(previous);
}

}  // namespace
}  // namespace ov
