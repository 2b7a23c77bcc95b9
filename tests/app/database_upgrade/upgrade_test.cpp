// Old database files, built from the SQL scripts in fixtures/, opened through the database and
// compared with the expected dump beside each script and with the schema of a new file.
// OV_UPDATE_FIXTURES=1 rewrites the expected dumps (review them before committing).

#include "app/database/db_fixture.h"

#include "app/database/schema.h"
#include "app/database/schema_upgrade.h"
#include "app/database/storage_notices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace ov::test {
namespace {

QString fixture(const QString& name) { return QStringLiteral(OV_TEST_SOURCE_DIR "/fixtures/") + name; }

// A missing file gives an empty string. `loadScript` rejects that, and in the fixture comparison
// it cannot match, because a dump has at least its version line.
QString readText(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// The connection is closed on return, so the test can then open the finished file through the
// database. The script has to set `user_version` itself, since that number decides which upgrade
// steps run.
void loadScript(const QString& databasePath, const QString& script) {
  SqliteConnection c(databasePath);
  const QString sql = readText(fixture(script));
  ASSERT_FALSE(sql.isEmpty()) << script.toStdString();
  c.exec(sql);
}

QStringList sortedColumns(SqliteConnection& c, const QString& table) {
  QStringList names;
  c.select(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY name"), {sqlValue(table)},
           [&](const SqlRow& row) { names << row.text(0); });
  return names;
}

// Tables by name, each with its columns (sorted by name) and rows (by rowid, columns by name),
// then the indexes. Values are in SQL literal form, so types show.
QString dump(SqliteConnection& c) {
  QStringList lines{QStringLiteral("user_version %1").arg(c.userVersion())};
  QStringList tables;
  // Names starting with `sqlite_` are reserved for SQLite's own tables, such as `sqlite_sequence`,
  // which are not part of the app's schema.
  c.select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                          "ORDER BY name"),
           {}, [&](const SqlRow& row) { tables << row.text(0); });
  for (const QString& table : tables) {
    lines << QStringLiteral("table ") + table;
    // `notnull` is quoted because it is also an SQL operator. `quote` makes a column without a
    // default print as NULL, while a default appears as a quoted literal.
    c.select(QStringLiteral("SELECT name, type, \"notnull\", quote(dflt_value), pk FROM pragma_table_info(?) "
                            "ORDER BY name"),
             {sqlValue(table)}, [&](const SqlRow& row) {
               lines << QStringLiteral("  column %1 %2 notnull=%3 default=%4 pk=%5")
                            .arg(row.text(0), row.text(1), row.text(2), row.text(3), row.text(4));
             });
    const QStringList columns = sortedColumns(c, table);
    QStringList quotedColumns;
    // `quote` keeps types apart: the integer 1 prints as 1 and the text as '1', so a value that
    // changed its type in an upgrade changes the dump.
    for (const QString& column : columns) quotedColumns << QStringLiteral("quote(\"%1\")").arg(column);
    c.select(QStringLiteral("SELECT %1 FROM \"%2\" ORDER BY rowid").arg(quotedColumns.join(", "), table), {},
             [&](const SqlRow& row) {
               QStringList cells;
               // The select list was built from `columns`, so position `i` in the row belongs to
               // the name at `i`.
               for (int i = 0; i < row.size(); ++i) cells << columns[i] + QLatin1Char('=') + row.text(i);
               lines << QStringLiteral("  row ") + cells.join(QLatin1Char(' '));
             });
  }
  // Indexes that SQLite makes for UNIQUE or PRIMARY KEY constraints have no SQL text and are left
  // out.
  c.select(QStringLiteral("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                          "ORDER BY name"),
           {}, [&](const SqlRow& row) { lines << QStringLiteral("index %1 on %2").arg(row.text(0), row.text(1)); });
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Per table: the columns with type, NOT NULL, default and key; the foreign keys. Column order is
// left out: an added column comes last in an upgraded file.
QStringList schemaFacts(SqliteConnection& c) {
  QStringList facts;
  QStringList tables;
  c.select(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"), {},
           [&](const SqlRow& row) { tables << row.text(0); });
  for (const QString& table : tables) {
    c.select(QStringLiteral("SELECT name, type, \"notnull\", quote(dflt_value), pk FROM pragma_table_info(?)"),
             {sqlValue(table)}, [&](const SqlRow& row) {
               facts << QStringLiteral("%1.%2 %3 %4 %5 %6")
                            .arg(table, row.text(0), row.text(1), row.text(2), row.text(3), row.text(4));
             });
    c.select(QStringLiteral("SELECT \"table\", \"from\", \"to\", on_delete FROM pragma_foreign_key_list(?)"),
             {sqlValue(table)}, [&](const SqlRow& row) {
               // The target column is NULL when a foreign key names only the table. Taking that as
               // `id` makes `REFERENCES t` and `REFERENCES t(id)` compare equal.
               facts << QStringLiteral("%1 fk %2 -> %3.%4 %5")
                            .arg(table, row.text(1), row.text(0), row.optionalText(2).value_or("id"), row.text(3));
             });
  }
  c.select(QStringLiteral("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"), {},
           [&](const SqlRow& row) { facts << QStringLiteral("index %1 on %2").arg(row.text(0), row.text(1)); });
  // The queries above have no ORDER BY. Sorting the finished lines makes two files comparable
  // whatever order their tables and columns were created in.
  facts.sort();
  return facts;
}

class UpgradeTest : public DatabaseTest {
 protected:
  // Nothing exists at this path yet, so the database creates the file with the current schema.
  // Upgraded files are measured against that result, with no second copy of the schema kept in the
  // tests.
  QStringList freshSchema() {
    const QString path = _dir.filePath(QStringLiteral("fresh.sqlite"));
    Database fresh([path] { return path; });
    return await(fresh.run([](SqliteConnection& c) { return schemaFacts(c); }));
  }
};

struct UpgradeCase {
  const char* script;
  int from;
};

class UpgradeFixtureTest : public UpgradeTest, public ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(UpgradeFixtureTest, UpgradesToTheCurrentSchemaWithTheExpectedRows) {
  const UpgradeCase param = GetParam();
  const QString script = QString::fromLatin1(param.script);
  loadScript(path(), script);
  {
    // A direct connection does not upgrade, so this checks the version the script really set. The
    // block closes it before the database opens the same file.
    SqliteConnection c(path());
    ASSERT_EQ(c.userVersion(), param.from);
  }
  // The first use of the database runs the upgrade, so the dump, the schema facts and the check
  // all describe the upgraded file.
  const auto [text, facts, violations] = on([](SqliteConnection& c) {
    qint64 broken = 0;
    // Returns one row for each row whose reference has no target, whether or not foreign keys are
    // enforced on this connection.
    c.select(QStringLiteral("PRAGMA foreign_key_check"), {}, [&](const SqlRow&) { ++broken; });
    return std::make_tuple(dump(c), schemaFacts(c), broken);
  });
  EXPECT_EQ(facts, freshSchema());
  EXPECT_EQ(violations, 0);
  // `v16.sql` leads to `v16.expected.txt`.
  const QString expectedPath = fixture(QFileInfo(script).completeBaseName() + QStringLiteral(".expected.txt"));
  // In update mode the new text is written first and then compared with itself. The block closes
  // `out`, so the bytes are on disk before they are read back.
  if (qEnvironmentVariableIntValue("OV_UPDATE_FIXTURES") == 1) {
    QFile out(expectedPath);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(text.toUtf8());
  }
  EXPECT_EQ(text.toStdString(), readText(expectedPath).toStdString());
}

// The script's base name becomes the test name. GoogleTest accepts only letters, digits and
// underscores there and needs each name to be unique, so new script names must follow that.
INSTANTIATE_TEST_SUITE_P(EveryOldVersion, UpgradeFixtureTest,
                         ::testing::Values(UpgradeCase{"v1.sql", 1}, UpgradeCase{"v2_profiles_only.sql", 2},
                                           UpgradeCase{"v16.sql", 16}, UpgradeCase{"v17.sql", 17},
                                           UpgradeCase{"v22.sql", 22}, UpgradeCase{"v24.sql", 24}),
                         [](const auto& info) { return QFileInfo(info.param.script).completeBaseName().toStdString(); });

// Collects storage notices for the length of a scope and then puts the previous sink back. The
// sink holds `this`, so the object has to stay where it was created.
class NoticeCapture {
 public:
  NoticeCapture() {
    _previous = setStorageNoticeSink([this](const QString& text, StorageNoticeLevel) { texts << text; });
  }
  ~NoticeCapture() { setStorageNoticeSink(_previous); }
  QStringList texts;

 private:
  StorageNoticeSink _previous;
};

TEST_F(UpgradeTest, DestructiveUpgradeKeepsACopyOfTheOldFileAndTellsTheUserOnce) {
  NoticeCapture notices;
  loadScript(path(), QStringLiteral("v16.sql"));
  const QString backup = path() + QStringLiteral(".v16.bak");
  // This first access triggers the upgrade and with it the backup; the checks below depend on it
  // having run.
  EXPECT_EQ(on([](SqliteConnection& c) { return c.userVersion(); }), 26);
  ASSERT_TRUE(QFile::exists(backup));
  {
    // Opened directly, not through the database, so the copy is not upgraded itself and still
    // shows version 16 with its rows.
    SqliteConnection old(backup);
    EXPECT_EQ(old.userVersion(), 16);
    EXPECT_EQ(old.selectInteger(QStringLiteral("SELECT count(*) FROM proxy_groups")), 1);
    EXPECT_EQ(old.selectInteger(QStringLiteral("SELECT count(*) FROM custom_proxies WHERE profile_id = 1")), 1);
  }
  EXPECT_EQ(on([](SqliteConnection& c) { return c.selectInteger(QStringLiteral("SELECT count(*) FROM proxy_groups")); }),
            0);
  // Turns the event loop once before counting, so that a notice posted to the loop has arrived as
  // well.
  QCoreApplication::processEvents();
  ASSERT_EQ(notices.texts.size(), 1);
  EXPECT_TRUE(notices.texts[0].endsWith(backup));
}

TEST_F(UpgradeTest, UpgradeThatDropsNothingMakesNoBackup) {
  NoticeCapture notices;
  loadScript(path(), QStringLiteral("v17.sql"));
  EXPECT_EQ(on([](SqliteConnection& c) { return c.userVersion(); }), 26);
  // Without this turn of the loop, a notice still waiting there would go unseen and the empty list
  // would prove nothing.
  QCoreApplication::processEvents();
  EXPECT_TRUE(notices.texts.isEmpty());
  EXPECT_EQ(QDir(_dir.path()).entryList({QStringLiteral("*.bak")}, QDir::Files), QStringList());
}

TEST_F(UpgradeTest, AFailingStepLeavesTheFileAtItsOldVersionAndContent) {
  // The two scripts start close to the current version and far from it, so the failure is tried on
  // a short and on a long run of steps.
  for (const QString& script : {QStringLiteral("v24.sql"), QStringLiteral("v1.sql")}) {
    SCOPED_TRACE(script.toStdString());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("database.sqlite"));
    loadScript(file, script);
    QString before;
    {
      SqliteConnection c(file);
      // Makes each update of a row in `profiles` abort, so the upgrade breaks inside a step. The
      // word `refused` is looked for later, to show that the error came from this trigger.
      c.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON profiles BEGIN SELECT RAISE(ABORT, 'refused'); "
                            "END"));
      before = dump(c);
    }
    {
      // The block ends the database before the file is opened again below for the comparison.
      Database database([file] { return file; });
      try {
        // The job is empty: opening the database is enough to start the upgrade. An exception of
        // another type is not caught here and fails the test too.
        await(database.run([](SqliteConnection&) {}));
        ADD_FAILURE() << "the upgrade did not fail";
      } catch (const SchemaUpgradeError& error) {
        EXPECT_NE(QString::fromUtf8(error.what()).indexOf(QStringLiteral("refused")), -1) << error.what();
      }
    }
    SqliteConnection c(file);
    // The dump begins with `user_version`, so equal text means that version, columns and rows are
    // all as they were before the attempt.
    EXPECT_EQ(dump(c).toStdString(), before.toStdString());
  }
}

TEST_F(UpgradeTest, ConsentIsTakenFromTheModuleFileAndNeverRecordedAsGiven) {
  loadScript(path(), QStringLiteral("v22.sql"));
  const QString modules = _dir.filePath(QStringLiteral("mitm"));
  ASSERT_TRUE(QDir().mkpath(modules));
  auto write = [&](const QString& name, const QByteArray& text) {
    QFile f(QDir(modules).filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  };
  write(QStringLiteral("90.txt"), "consent: no");
  write(QStringLiteral("91.txt"), "consent: no");
  write(QStringLiteral("92.txt"), "\xff\xfe not text");  // not UTF-8: no answer
  QStringList seenArguments;
  // The context is built by hand and `upgradeSchema` called directly, so the test decides where
  // module files are found and how their text is judged.
  SchemaUpgradeContext context{QString(), [modules] { return modules; },
                               [&](const QString& text, const QString& arguments) -> std::optional<bool> {
                                 seenArguments << arguments;
                                 return text.contains(QStringLiteral("consent: yes"));
                               }};
  SqliteConnection c(path());
  upgradeSchema(c, 22, context);
  QStringList rows;
  // `quote` keeps an unanswered consent, NULL, apart from a refused one, 0.
  c.select(QStringLiteral("SELECT id, enabled, asks_consent, quote(accepted) FROM mitm_modules ORDER BY id"), {},
           [&](const SqlRow& row) {
             rows << QStringLiteral("%1 %2 %3 %4").arg(row.text(0), row.text(1), row.text(2), row.text(3));
           });
  // 90 has scripts and 91 asks nothing: neither is accepted without the user; 92 is off; 93's
  // file is missing, so it asks, and its unwritten flag became an explicit "enabled".
  EXPECT_EQ(rows, (QStringList{"90 1 0 NULL", "91 1 0 NULL", "92 0 1 0", "93 1 1 NULL"}));
  // Only 90 and 91 reach the callback: 92 cannot be decoded and 93 has no file, so neither has a
  // text to judge.
  EXPECT_EQ(seenArguments, (QStringList{"{}", "{\"a\":\"1\"}"}));
  EXPECT_EQ(c.userVersion(), 26);
}

TEST_F(UpgradeTest, UpgradeStepsRunOnlyForOlderFiles) {
  // A file at 26 with a table shaped like none of the steps expect: nothing reads it.
  {
    SqliteConnection c(path());
    c.exec(QStringLiteral("CREATE TABLE profiles (id INTEGER PRIMARY KEY)"));
    c.setUserVersion(26);
    // The table has nothing but an `id`, so any step that ran would fail on it or change its
    // columns. Version 26 is current and must be left alone.
    upgradeSchemaIfOlder(c, {});
    EXPECT_EQ(sortedColumns(c, QStringLiteral("profiles")), QStringList{"id"});
    EXPECT_EQ(c.userVersion(), 26);
  }
  EXPECT_EQ(schemaBackupPath(QStringLiteral("/d/database.sqlite"), 3), QStringLiteral("/d/database.sqlite.v3.bak"));
}

}  // namespace
}  // namespace ov::test
