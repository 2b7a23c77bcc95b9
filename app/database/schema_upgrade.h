#pragma once

// Upgrades a database file written by an older app to the current schema (version 26).
//
// The steps run in one transaction, before foreign keys are switched on, and the file is then
// stamped 26 in the same transaction: a failure leaves the file at its old version and content.
// Every step looks a table up before reading it, so a file that lacks a table the step expects
// gets that table under its current definition instead of failing.
//
// Upgrades from below 17 drop the old proxy groups, proxy dialers, per-profile custom proxies
// and rules no list owns; before those run, the file is copied to "database.sqlite.v<from>.bak"
// beside it and the user is told through the storage notices.

#include "app/database/schema.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace ov {

class SqliteConnection;

// Whether a MITM module's text asks the user's consent; none when that cannot be told.
// Arguments: the module's text (its file in the modules folder) and its arguments as JSON text.
using MitmConsentProbe = std::function<std::optional<bool>(const QString& moduleText, const QString& arguments)>;

struct SchemaUpgradeContext {
  // The database file, for the backup; empty: no backup is made (an in-memory file).
  QString databasePath;
  // The MITM modules folder; resolved only when the file holds modules.
  std::function<QString()> mitmModulesDir;
  // No parser of module texts is wired yet: then every module counts as asking consent.
  MitmConsentProbe asksConsent;
};

// The backup made before the destructive steps: "<databasePath>.v<from>.bak".
QString schemaBackupPath(const QString& databasePath, int from);

// Whether upgrading from `from` drops stored data (groups, dialers, rules, custom proxies).
bool schemaUpgradeDropsData(int from);

// Runs the steps for a file at `from` (1..25) and stamps it 26, in one transaction. Throws on
// any failure, after which the file is unchanged. A backup, when one is due, is written first.
void upgradeSchema(SqliteConnection& connection, int from, const SchemaUpgradeContext& context);

// An upgrade that failed; the file was left at its old version. Its text names the version and
// the failure.
class SchemaUpgradeFailed : public SchemaUpgradeError {
 public:
  SchemaUpgradeFailed(int version, const QString& reason);
  const char* what() const noexcept override { return _text.c_str(); }

 private:
  std::string _text;
};

// Upgrades when the open file's user version is between 1 and 25; does nothing otherwise.
// The database opening calls this before its own set-up. Any failure is SchemaUpgradeFailed.
void upgradeSchemaIfOlder(SqliteConnection& connection, const SchemaUpgradeContext& context);

// The SQL names of the columns of `table`; empty when the table does not exist.
QSet<QString> columnsOf(SqliteConnection& connection, const QString& table);

}  // namespace ov
