#pragma once

// Brings the stored settings from any earlier form to the current one at start-up, under two
// markers of the preferences file: the local data format "version" (now 1; format 0 kept the
// user's records inside the settings document) and the settings-upgrade step "upgradeVersion"
// (now 5; small rewrites of settings whose defaults or meaning changed).
//
// The move out of format 0 is idempotent: the records and the identifier map of the conversion
// are written in one transaction, and a later run after a crash before "version" was stored
// reuses that map, so the records are replaced, never duplicated.

#include "app/common/json.h"
#include "app/database/legacy_migration.h"
#include "app/models/config.h"
#include "app/models/state_inputs.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace ov {

class Database;
class Preferences;
class SqliteConnection;

// What the migration reads and writes.
class MigrationStore {
 public:
  virtual ~MigrationStore() = default;
  virtual QCoro::Task<std::optional<Json>> getConfigMap() = 0;
  virtual QCoro::Task<std::optional<Json>> getClashConfigMap() = 0;
  virtual QCoro::Task<bool> saveConfig(Config config) = 0;
  virtual QCoro::Task<void> clearClashConfig() = 0;
  virtual QCoro::Task<int> getVersion() = 0;
  virtual QCoro::Task<void> setVersion() = 0;
  virtual QCoro::Task<int> getUpgradeVersion() = 0;
  virtual QCoro::Task<void> setUpgradeVersion() = 0;
  virtual QCoro::Task<bool> isAvailable() = 0;
  // The identifier map stored by an earlier conversion; empty when there was none.
  virtual QCoro::Task<LegacyIdMap> legacyIds() = 0;
  // Inserts or updates the profiles, scripts, rules, disabled rules and proxy groups (never
  // clears) and stores `ids` as the done-marker, all in one transaction.
  virtual QCoro::Task<void> restore(MigrationData data, LegacyIdMap ids) = 0;
};

// Forwards to the preferences and the database.
class AppMigrationStore final : public MigrationStore {
 public:
  AppMigrationStore(Preferences& preferences, Database& database) : _preferences(preferences), _database(database) {}
  QCoro::Task<std::optional<Json>> getConfigMap() override;
  QCoro::Task<std::optional<Json>> getClashConfigMap() override;
  QCoro::Task<bool> saveConfig(Config config) override;
  QCoro::Task<void> clearClashConfig() override;
  QCoro::Task<int> getVersion() override;
  QCoro::Task<void> setVersion() override;
  QCoro::Task<int> getUpgradeVersion() override;
  QCoro::Task<void> setUpgradeVersion() override;
  QCoro::Task<bool> isAvailable() override;
  QCoro::Task<LegacyIdMap> legacyIds() override;
  QCoro::Task<void> restore(MigrationData data, LegacyIdMap ids) override;

 private:
  Preferences& _preferences;
  Database& _database;
};

// The database side of AppMigrationStore, on the writer connection.
LegacyIdMap readLegacyIds(SqliteConnection& connection);
void restoreMigration(SqliteConnection& connection, const MigrationData& data, const LegacyIdMap& ids);

class Migration {
 public:
  using LegacyConversionTask = std::function<QCoro::Task<LegacyConversion>(Json map, LegacyIdMap known)>;

  Migration(MigrationStore& store, LegacyConversionTask convert);

  // The settings to start with; fails when the stored data is of a newer format, when a secret
  // cannot be stored protected, when format-0 data cannot be converted, or when the converted
  // settings cannot be saved.
  QCoro::Task<Config> run();

 private:
  QCoro::Task<Config> migrate(std::optional<Json> map);
  QCoro::Task<Config> upgrade(Config config, bool hadStoredMap);

  MigrationStore& _store;
  LegacyConversionTask _convert;
};

// The settings-upgrade steps 1 to 5, each applied to the result of the one before.
Config applySettingsUpgrade(int step, Config config);

// The list with each entry that is a key of `replacements` replaced, at its place, by those of
// its replacements that are neither in the list nor added before; the list itself when no entry
// is a key.
QList<QString> replacing(const QList<QString>& list, const QList<std::pair<QString, QList<QString>>>& replacements);

// Whether a stored settings map is of format 0.
bool isV0Settings(const Json& map);

}  // namespace ov
