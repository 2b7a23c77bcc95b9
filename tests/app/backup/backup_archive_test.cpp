/*
 * Checks which files a backup archive takes in, that a written archive reads back to the same
 * settings, rows and files, and that broken, oversized or newer archives are refused with the
 * right reason. seed() fills the database and the home folder; writeArchive() then copies the
 * database, packs it and the files into two parts and joins them with the settings.
 * readBackupArchive() goes the other way, into a staging folder. Archives a backup would not write
 * are put together by hand with makeZip() or cut from a good one.
 */
#include "app/features/backup/backup_archive.h"

#include <QHash>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include "app/common/exception.h"
#include "app/database/clash_providers_dao.h"
#include "app/database/mitm_modules_dao.h"
#include "app/database/profiles_dao.h"
#include "app/database/proxy_groups_dao.h"
#include "app/database/restore.h"
#include "app/database/scripts_dao.h"
#include "backup_fixture.h"

namespace ov::test {
namespace {

Script script(qint64 id) {
  Script s;
  s.id = id;
  s.label = QStringLiteral("s%1").arg(id);
  return s;
}

ClashProvider provider(qint64 id, const QString& url = {}) {
  ClashProvider p = ClashProvider::create(QStringLiteral("r%1").arg(id), url.isEmpty() ? std::nullopt : std::optional(url));
  p.id = id;
  return p;
}

// Without a url the module is a local one. Its update time is fixed, so the row is the same in
// every run.
MitmModule module(qint64 id, OrderedMap<QString, QString> resources, std::optional<QString> url = std::nullopt) {
  MitmModule m;
  m.id = id;
  m.name = QStringLiteral("m%1").arg(id);
  m.url = std::move(url);
  m.resources = std::move(resources);
  m.lastUpdateTime = DateTime::fromMillisecondsSinceEpoch(1700000000000);
  return m;
}

TEST(BackupEntriesTest, NameEveryKeptFileOnceAndNeverAnUnsafeResource) {
  // Two resources are kept: b.png, once although modules 7 and 8 both name it, and d.bin. The
  // inline and web ones are left out, and so are names that hold a folder, are "." or "..", or are
  // empty. Module 9 has a url, so neither its text nor its resource is listed; provider 4 is left
  // out likewise.
  const QList<MitmModule> modules = {
      module(7, {{"inline:a", "x.txt"}, {"b.png", "b.png"}, {"sub", "sub/x.png"}, {"dot", "."}, {"up", ".."}, {"empty", ""}}),
      module(8, {{"b.png", "b.png"}, {"http://web/c.png", "c.png"}, {"d.bin", "d.bin"}}),
      module(9, {{"e.png", "e.png"}}, QStringLiteral("https://remote/module.txt")),
  };
  const QList<ClashProvider> providers = {provider(3), provider(4, QStringLiteral("https://remote/rules.yaml"))};
  // The comparison includes the order: profiles, scripts, rule providers, modules, then resources.
  EXPECT_EQ(BackupEntries::of({1, 2}, {5}, providers, modules),
            (QList<QString>{"profiles/1.yaml", "profiles/2.yaml", "scripts/5.js", "providers/rules/" + provider(3).fileName(),
                            "mitm/modules/7.txt", "mitm/modules/8.txt", "mitm/resources/b.png", "mitm/resources/d.bin"}));
}

class BackupArchiveTest : public BackupFixture {
 protected:
  // The live database with a profile whose file exists, one whose file is missing, a script,
  // a local and a remote rule provider, a local module with an attachment and a proxy group.
  void seed() {
    RestoreData rows;
    rows.profiles = {profile(1), profile(2)};
    rows.scripts = {script(5)};
    rows.clashProviders = {provider(3), provider(4, QStringLiteral("https://remote/rules.yaml"))};
    rows.mitmModules = {module(7, {{"b.png", "b.png"}})};
    // The group needs a profile, as the row write refuses a group of none.
    ProxyGroup group;
    group.profileId = 1;
    group.id = 30;
    group.name = QStringLiteral("g");
    rows.proxyGroups = {group};
    await(restore(db(), rows));
    // Profile 2 gets a row but no file, on purpose: its file must be missing from the archive
    // while its row is still restored.
    writeBytes(home() + "/profiles/1.yaml", "proxies: []\n");
    writeBytes(home() + "/scripts/5.js", "function main(c) { return c }\n");
    writeBytes(home() + "/providers/rules/" + provider(3).fileName(), "payload: [DOMAIN,a.test]\n");
    // Provider 4 is remote, so this file can be downloaded again; it exists here to show that it
    // stays out of the archive.
    writeBytes(home() + "/providers/rules/" + provider(4).fileName(), "downloaded cache, never archived\n");
    writeBytes(home() + "/mitm/modules/7.txt", "[Rule]\n");
    // The length is given because the bytes contain a zero; taken as a plain string they would end
    // after 4 of the 6.
    writeBytes(home() + "/mitm/resources/b.png", QByteArray("\x89PNG\0\1", 6));
  }

  QString writeArchive(const Json& config) {
    const QString snapshot = scratch("snapshot.sqlite");
    // VACUUM INTO writes a complete copy while the database stays open. It fails when the target
    // already holds data, so one test can call writeArchive() only once with the same scratch
    // folder.
    await(db().run([snapshot](SqliteConnection& c) { c.run(QStringLiteral("VACUUM INTO ?"), {sqlValue(snapshot)}); }));
    // Ids are enough for profiles and scripts, whose file names come from them. Providers and
    // modules are read as full rows, since their urls and resources decide what is kept.
    const auto lists = await(db().run([](SqliteConnection& c) {
      return std::make_tuple(ProfilesDao::ids(c), ScriptsDao::ids(c), ClashProvidersDao::query(c), MitmModulesDao::query(c));
    }));
    const QString archive = scratch("backup.zip");
    // The writer's steps one after another, as the backup's workers run them.
    const BackupParts parts = BackupParts::of(archive);
    // Each part is a file of its own beside the archive, so neither packing step needs the other.
    // Both must be finished before they are joined and may be deleted only after that.
    packBackupDatabase(parts.database, snapshot);
    packBackupFiles(parts.files,
                    BackupEntries::of(std::get<0>(lists), std::get<1>(lists), std::get<2>(lists), std::get<3>(lists)),
                    home());
    assembleBackupArchive(archive, config, parts.database, parts.files);
    QFile::remove(parts.database);
    QFile::remove(parts.files);
    return archive;
  }

  // Gives the reason the reader refused with. A read that succeeds is a test failure of its own,
  // and the value returned after it only completes the function; an exception of another type
  // passes through.
  BackupFailure failureOf(const QString& archive, BackupLimits limits = {}) {
    try {
      readBackupArchive(archive, scratch("staging"), limits);
    } catch (const BackupException& e) {
      return e.failure();
    }
    ADD_FAILURE() << "the archive was read";
    return BackupFailure::invalid;
  }
};

// The entries' Unix mode bits and modification times (seconds), by name.
struct EntryFacts {
  QHash<QString, quint32> modes;
  QHash<QString, qint64> mtimes;
};
EntryFacts zipEntryFacts(const QString& path) {
  EntryFacts facts;
  int code = 0;
  zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
  // An archive that does not open gives empty tables, so the checks on modes then compare with 0
  // and fail.
  if (!archive) return facts;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &opsys, &attributes);
    const QString name = QString::fromUtf8(stat.name);
    // The Unix mode sits in the upper 16 bits of the attributes, and only for an entry marked as
    // made on Unix; 0 stands for the others.
    facts.modes.insert(name, opsys == ZIP_OPSYS_UNIX ? attributes >> 16 : 0);
    facts.mtimes.insert(name, qint64(stat.mtime));
  }
  // Closes the archive without writing anything. The names were copied into the tables before, as
  // stat.name belongs to the archive.
  zip_discard(archive);
  return facts;
}

// Written now, and by the writer before it (fixtures/earlier_writer.zip: seed() with this
// config, every entry compressed at deflate's default level in one pass): both read back alike.
TEST_F(BackupArchiveTest, AWrittenArchiveReadsBackWithItsRowsAndFiles) {
  // Needed for the fixture case too: its files are compared with the ones seed() writes into the
  // home folder.
  seed();
  const Json config = {{"appSettingProps", {{"locale", "de"}}}, {"version", 1}};
  const struct {
    const char* name;
    QString archive;
  } cases[] = {
      {"written now", writeArchive(config)},
      {"earlier writer", QStringLiteral(OV_TEST_SOURCE_DIR "/fixtures/earlier_writer.zip")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The missing profile file and the remote provider's cache are left out without a word.
    EXPECT_EQ(zipEntryNames(c.archive),
              (QStringList{"config.json", "database.sqlite", "profiles/1.yaml", "scripts/5.js",
                           "providers/rules/" + provider(3).fileName(), "mitm/modules/7.txt", "mitm/resources/b.png"}));
    const EntryFacts facts = zipEntryFacts(c.archive);
    // The settings come from memory and have no file whose mode could be kept, so they get a fixed
    // 0644. For the profile only the file type is compared here, as its permissions depend on
    // where it was written.
    EXPECT_EQ(facts.modes.value("config.json"), quint32(S_IFREG | 0644));
    EXPECT_EQ(facts.modes.value("profiles/1.yaml") & S_IFMT, quint32(S_IFREG));

    // A staging folder for each case, so files unpacked by the first cannot satisfy the checks of
    // the second.
    const QString staging = scratch(QString::fromUtf8(c.name));
    const MigrationData data = readBackupArchive(c.archive, staging);
    EXPECT_EQ(data.configMap, config);
    // Two profiles although only one file was archived: the rows come from the database entry, not
    // from the files.
    EXPECT_EQ(data.profiles.size(), 2);
    ASSERT_EQ(data.scripts.size(), 1);
    EXPECT_EQ(data.scripts[0].label, "s5");
    EXPECT_EQ(data.clashProviders.size(), 2);
    EXPECT_EQ(data.mitmModules.size(), 1);
    ASSERT_EQ(data.proxyGroups.size(), 1);
    EXPECT_EQ(data.proxyGroups[0].name, "g");
    EXPECT_EQ(readBytes(staging + "/profiles/1.yaml"), readBytes(home() + "/profiles/1.yaml"));
    EXPECT_EQ(readBytes(staging + "/mitm/resources/b.png"), QByteArray("\x89PNG\0\1", 6));
  }
  // The data files keep their own mode and time (to the archive's two seconds).
  const EntryFacts now = zipEntryFacts(cases[0].archive);
  for (const QString entry : {QStringLiteral("profiles/1.yaml"), QStringLiteral("database.sqlite")}) {
    SCOPED_TRACE(entry.toStdString());
    // The archived database is the snapshot, so its mode and time are those of the snapshot file
    // and not of the live database.
    const QString file = entry == "database.sqlite" ? scratch("snapshot.sqlite") : home() + "/" + entry;
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(now.modes.value(entry), quint32(S_IFREG | (info.st_mode & 0777)));
    EXPECT_LE(std::abs(now.mtimes.value(entry) - qint64(info.st_mtime)), 2);
  }
  EXPECT_FALSE(QFileInfo::exists(cases[0].archive + ".database.part")) << "no part left beside the archive";
  EXPECT_FALSE(QFileInfo::exists(cases[0].archive + ".files.part"));
}

TEST_F(BackupArchiveTest, ArchivesWithoutADatabaseOrVersionReadTheSettingsAlone) {
  struct Case {
    const char* name;
    QByteArray config;
  };
  const Case cases[] = {
      {"settings only", R"({"version":1,"themeProps":{}})"},
      // No version: the legacy format, converted without reading any database.
      {"legacy", R"({"themeProps":{}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString archive = scratch(QString::fromUtf8(c.name) + ".zip");
    const QString staging = scratch(QString::fromUtf8(c.name) + "-staging");
    // The archive has a profile file but no database. The checks below expect no profile from it:
    // a file without its row creates nothing.
    makeZip(archive, {{"config.json", c.config}, {"profiles/1.yaml", "x"}});
    const MigrationData data = readBackupArchive(archive, staging);
    ASSERT_TRUE(data.configMap.has_value());
    EXPECT_TRUE(data.profiles.isEmpty() && data.rules.isEmpty() && data.scripts.isEmpty() &&
                data.clashProviders.isEmpty() && data.mitmModules.isEmpty() && data.proxyGroups.isEmpty() &&
                data.customProxies.isEmpty() && data.proxyDialers.isEmpty() && data.disabledRules.isEmpty());
  }
}

TEST_F(BackupArchiveTest, BrokenArchivesAreRefusedWithTheirReason) {
  seed();
  const QString good = writeArchive({{"version", 1}});
  const QByteArray goodBytes = readBytes(good);
  // As long as SQLite's header, with zeros elsewhere. The version takes bytes 60 to 63 with the
  // highest first, so 27 in byte 63 reads as 27. The header has no valid signature either, yet the
  // expected reason is the newer version, so that check has to win.
  QByteArray newerSchema(100, '\0');
  newerSchema[63] = 27;  // the header's user version, big-endian at offset 60

  struct Case {
    const char* name;
    std::function<void(const QString&)> make;
    BackupFailure failure;
    // Cases that name no limits run with the reader's defaults, so their refusal comes from the
    // content.
    BackupLimits limits{};
  };
  // In BackupLimits the first number bounds the unpacked bytes and the second the entries. In the
  // inflating case 1048576 equal bytes pack small but exceed the bound of 524288.
  const Case cases[] = {
      {"text file named .zip", [](const QString& p) { writeBytes(p, "just some notes\n"); }, BackupFailure::invalid},
      {"archive cut in half", [&](const QString& p) { writeBytes(p, goodBytes.left(goodBytes.size() / 2)); },
       BackupFailure::invalid},
      {"no config.json", [](const QString& p) { makeZip(p, {{"profiles/1.yaml", "x"}}); }, BackupFailure::invalid},
      {"config.json not JSON", [](const QString& p) { makeZip(p, {{"config.json", "{\"version\":"}}); },
       BackupFailure::invalid},
      {"config.json a list", [](const QString& p) { makeZip(p, {{"config.json", "[1]"}}); }, BackupFailure::invalid},
      {"version a string", [](const QString& p) { makeZip(p, {{"config.json", R"({"version":"1"})"}}); },
       BackupFailure::invalid},
      {"version from a newer app", [](const QString& p) { makeZip(p, {{"config.json", R"({"version":2})"}}); },
       BackupFailure::newerVersion},
      {"database shorter than its header",
       [](const QString& p) { makeZip(p, {{"config.json", R"({"version":1})"}, {"database.sqlite", "SQLite"}}); },
       BackupFailure::invalid},
      {"database of a newer schema",
       [&](const QString& p) { makeZip(p, {{"config.json", R"({"version":1})"}, {"database.sqlite", newerSchema}}); },
       BackupFailure::newerVersion},
      // A small archive that inflates past the bound.
      {"unpacks beyond the bound",
       [](const QString& p) { makeZip(p, {{"config.json", R"({"version":1})"}, {"big", QByteArray(1 << 20, 'a')}}); },
       BackupFailure::invalid, BackupLimits{512 * 1024, 100}},
      {"too many entries",
       [](const QString& p) {
         // Four entries against a bound of three, with far fewer bytes than the 1 MiB allowed, so
         // only the count can cause the refusal.
         makeZip(p, {{"config.json", R"({"version":1})"}, {"a", "1"}, {"b", "2"}, {"c", "3"}});
       },
       BackupFailure::invalid, BackupLimits{1 << 20, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString archive = scratch("broken.zip");
    c.make(archive);
    // Emptied each time, so what an earlier case unpacked before it was refused cannot affect the
    // next.
    QDir(scratch("staging")).removeRecursively();
    EXPECT_EQ(failureOf(archive, c.limits), c.failure);
  }
}

TEST_F(BackupArchiveTest, EntryNamesNeverLeaveTheStagingFolder) {
  const QString outside = scratch("outside");
  QDir().mkpath(outside);
  // Two levels below the folder that is listed afterwards, so names that climb still land where
  // the test sees them: "../evil.txt" would give in/evil.txt, and "sub/../../../z.txt" would give
  // z.txt directly in the listed folder.
  const QString staging = outside + "/in/staging";
  const QString archive = scratch("hostile.zip");
  makeZip(archive, {{"config.json", R"({"version":1})"},
                    {"../evil.txt", "x"},
                    {outside + "/absolute.txt", "x"},
                    {"a/../../x.txt", "x"},
                    {"..\\y.txt", "x"},
                    {"sub/../../../z.txt", "x"},
                    {"link", "../../../absolute.txt", true},
                    {"folder/", ""},
                    {"a\\b.txt", "kept"}});
  // Must not throw: entries that would leave the folder are skipped, and the rest of the archive
  // is still unpacked.
  readBackupArchive(archive, staging);
  // A backslash counts as a folder separator, so "a\b.txt" becomes a/b.txt, and "..\y.txt" is left
  // out like "../evil.txt". The link entry leaves no file either.
  EXPECT_EQ(filesBelow(outside), (QStringList{"in/staging/a/b.txt", "in/staging/config.json"}));
  EXPECT_EQ(readBytes(staging + "/a/b.txt"), "kept");
}

}  // namespace
}  // namespace ov::test
