/*
 * Loads the stored settings at start-up, converts old data and returns the settings to run with.
 * Migration::run reads the settings map once, then migrate settles the data format and upgrade
 * applies the numbered rewrites to its result. Both talk to storage only through MigrationStore,
 * which AppMigrationStore implements over the preferences and the database. Each writes its marker
 * last, after the data it vouches for, so an interrupted run is repeated at the next start.
 */
#include "app/database/settings_migration.h"

#include "app/database/database.h"
#include "app/database/preferences.h"
#include "app/database/restore.h"
#include "app/database/schema_upgrade.h"
#include "app/database/sqlite.h"
#include "app/database/table_ops.h"

#include <QSet>

#include <stdexcept>

namespace ov {

namespace {

// The done-marker of the format-0 conversion: which new identifier each old text identifier got.
// Written with the records in one transaction.
const QString kLegacyIdsTable = QStringLiteral("legacy_migration_ids");

}  // namespace

// The table exists only once a conversion has stored identifiers, so its absence is the normal
// case and gives an empty map; selecting from it unchecked would fail.
LegacyIdMap readLegacyIds(SqliteConnection& c) {
  LegacyIdMap ids;
  if (columnsOf(c, kLegacyIdsTable).isEmpty()) return ids;
  c.select(QStringLiteral("SELECT old_id, new_id FROM legacy_migration_ids"), {},
           [&](const SqlRow& row) { ids.insert(row.text(0), row.integer(1)); });
  return ids;
}

void restoreMigration(SqliteConnection& c, const MigrationData& data, const LegacyIdMap& ids) {
  // Records and identifier map must commit together: the map lets a repeated conversion reuse the
  // same new identifiers, and records stored without it would be added again under others.
  c.transaction([&] {
    RestoreData records;
    records.profiles = data.profiles;
    records.rules = data.rules;
    records.disabledRules = data.disabledRules;
    records.proxyGroups = data.proxyGroups;
    restoreWithConnection(c, records, false);
    // No data access of the scripts table exists yet: the upsert is written here.
    const QString upsert = upsertSql(QStringLiteral("scripts"),
                                     {QStringLiteral("id"), QStringLiteral("label"), QStringLiteral("last_update_time"),
                                      QStringLiteral("url"), QStringLiteral("order")},
                                     {QStringLiteral("id")});
    for (const Script& s : data.scripts) {
      // Whole seconds, rounded down also before 1970, where plain division would round towards
      // zero: 1500 ms gives 1, -1 ms gives -1 and -1500 ms gives -(2499 / 1000) = -2.
      const qint64 ms = s.lastUpdateTime.millisecondsSinceEpoch();
      c.run(upsert, {sqlValue(s.id), sqlValue(s.label), sqlValue(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000)),
                     sqlValue(s.url), sqlNull()});
    }
    // Thrown inside the transaction, so the records written above are undone as well.
    if (!data.clashProviders.isEmpty())
      throw std::runtime_error("Stored rule providers cannot be carried over by this version");
    // Leaves only the lambda: the records still commit, and no marker table is made.
    if (ids.isEmpty()) return;
    c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS legacy_migration_ids (old_id TEXT NOT NULL PRIMARY KEY, "
                          "new_id INTEGER NOT NULL)"));
    for (auto it = ids.constBegin(); it != ids.constEnd(); ++it)
      c.run(QStringLiteral("INSERT INTO legacy_migration_ids (old_id, new_id) VALUES (?, ?) ON CONFLICT (old_id) DO "
                           "UPDATE SET new_id = excluded.new_id"),
            {sqlValue(it.key()), sqlValue(it.value())});
  });
}

QCoro::Task<std::optional<Json>> AppMigrationStore::getConfigMap() { return _preferences.getConfigMap(); }
QCoro::Task<std::optional<Json>> AppMigrationStore::getClashConfigMap() { return _preferences.getClashConfigMap(); }
QCoro::Task<bool> AppMigrationStore::saveConfig(Config config) { return _preferences.saveConfig(std::move(config)); }
QCoro::Task<void> AppMigrationStore::clearClashConfig() { return _preferences.clearClashConfig(); }
QCoro::Task<int> AppMigrationStore::getVersion() { return _preferences.getVersion(); }
QCoro::Task<void> AppMigrationStore::setVersion() { return _preferences.setVersion(); }
QCoro::Task<int> AppMigrationStore::getUpgradeVersion() { return _preferences.getUpgradeVersion(); }
QCoro::Task<void> AppMigrationStore::setUpgradeVersion() { return _preferences.setUpgradeVersion(); }
QCoro::Task<bool> AppMigrationStore::isAvailable() { return _preferences.isInit(); }

QCoro::Task<LegacyIdMap> AppMigrationStore::legacyIds() {
  return _database.run([](SqliteConnection& c) { return readLegacyIds(c); });
}

QCoro::Task<void> AppMigrationStore::restore(MigrationData data, LegacyIdMap ids) {
  const bool empty = data.profiles.isEmpty() && data.scripts.isEmpty() && data.rules.isEmpty() &&
                     data.disabledRules.isEmpty() && data.proxyGroups.isEmpty() && data.clashProviders.isEmpty();
  // Identifiers without records are still written, since they mark the conversion as done. The
  // settings map in data plays no part here; migrate saves it through saveConfig.
  if (empty && ids.isEmpty()) co_return;
  // A named task: GCC 12 mis-compiles a moved capture inside the awaited expression.
  QCoro::Task<void> write = _database.run([data = std::move(data), ids = std::move(ids)](SqliteConnection& c) {
    restoreMigration(c, data, ids);
  });
  co_await std::move(write);
}

bool isV0Settings(const Json& map) {
  if (!map.is_object()) return false;
  const auto it = map.find("proxiesStyle");
  return it != map.end() && !it->is_null();
}

namespace {

// Whether the stored map holds a secret that was never protected: then the settings are saved
// at once, which stores it protected.
bool holdsUnprotectedSecret(const Json& map) {
  // The check looks under "davProps". An older map may hold the same settings under "dav", which
  // counts only when "davProps" is missing or null, and is wrapped under the newer key so that one
  // check serves both.
  if (Config::storesOlderPasswords(map)) return true;
  const auto dav = map.find("davProps");
  if (dav != map.end() && !dav->is_null()) return false;
  const auto old = map.find("dav");
  if (old == map.end() || !old->is_object()) return false;
  return Config::storesOlderPasswords(Json{{"davProps", *old}});
}

}  // namespace

Migration::Migration(MigrationStore& store, LegacyConversionTask convert)
    : _store(store), _convert(std::move(convert)) {}

QCoro::Task<Config> Migration::run() {
  const std::optional<Json> map = co_await _store.getConfigMap();
  Config config = co_await migrate(map);
  Config result = co_await upgrade(std::move(config), map.has_value());
  co_return result;
}

QCoro::Task<Config> Migration::migrate(std::optional<Json> map) {
  int version = co_await _store.getVersion();
  if (version > 1)
    throw std::logic_error(QStringLiteral("Local data version %1 is newer than 1.").arg(version).toStdString());
  if (version == 1) {
    std::optional<Config> config;
    if (!map) {
      config = Config::realFromJson(Json(nullptr));
    } else if (isV0Settings(*map)) {
      try {
        // A map can carry the format-0 key although the version says 1. Strict parsing decides: if
        // it succeeds the map is taken as current; if it throws, config stays empty and control
        // falls through to the conversion.
        config = Config::strictFromJson(*map);
      } catch (const std::exception&) {
        version = 0;  // read as format 0 below
      }
    } else {
      config = Config::realFromJson(*map);
    }
    if (config) {
      if (map && holdsUnprotectedSecret(*map)) {
        const bool saved = co_await _store.saveConfig(*config);
        if (!saved) throw std::logic_error("Failed to obfuscate the legacy WebDAV password");
      }
      co_return *config;
    }
  }

  MigrationData data;
  LegacyIdMap ids;
  bool removeClash = false;
  // Version 1 has either returned above or become 0, so this branch sees only negative versions
  // and takes the map as it is.
  if (version != 0) {
    data.configMap = map;
  } else {
    const std::optional<Json> clash = co_await _store.getClashConfigMap();
    if (map && isV0Settings(*map)) {
      Json copy = *map;
      if (clash) {
        copy["patchClashConfig"] = *clash;
        removeClash = true;
      }
      // Identifiers handed out by an earlier, interrupted run go back into the conversion, so its
      // records replace the stored ones instead of duplicating them.
      const LegacyIdMap known = co_await _store.legacyIds();
      LegacyConversion converted = co_await _convert(std::move(copy), known);
      data = std::move(converted.data);
      ids = std::move(converted.ids);
    } else if (!clash) {
      data.configMap = map;
    } else {
      Json copy = map ? *map : Json::object();
      // A "patchClashConfig" already in the map wins over the separate one, unlike in the format-0
      // branch above, where the separate one overwrites it.
      if (!copy.contains("patchClashConfig")) copy["patchClashConfig"] = *clash;
      data.configMap = std::move(copy);
      removeClash = true;
    }
  }
  const Config config = Config::realFromJson(data.configMap.value_or(Json(nullptr)));
  // The order matters: records, then settings, then the version. The old map is overwritten only
  // after its records are committed, and the separate Clash settings are cleared only once their
  // content is saved.
  co_await _store.restore(data, ids);
  const bool saved = co_await _store.saveConfig(config);
  if (saved) {
    if (removeClash) co_await _store.clearClashConfig();
    co_await _store.setVersion();
  } else {
    // With the preferences unavailable, the converted settings are used for this session and the
    // version stays unset, so the next start tries again. A failed save on working preferences is
    // an error.
    const bool available = co_await _store.isAvailable();
    if (available) throw std::logic_error("Failed to save migrated preferences");
  }
  co_return config;
}

QCoro::Task<Config> Migration::upgrade(Config config, bool hadStoredMap) {
  const int step = co_await _store.getUpgradeVersion();
  if (step >= 5) co_return config;
  Config result = config;
  // A stored step of 3 runs 4 and 5. Without a stored map there is nothing old to rewrite, yet the
  // marker is still set below, so later starts skip these steps.
  if (hadStoredMap)
    for (int s = step + 1; s <= 5; ++s) result = applySettingsUpgrade(s, std::move(result));
  if (!(result == config)) {
    const bool saved = co_await _store.saveConfig(result);
    if (!saved) co_return config;  // the steps run again at the next start
  }
  co_await _store.setUpgradeVersion();
  co_return result;
}

QList<QString> replacing(const QList<QString>& list, const QList<std::pair<QString, QList<QString>>>& replacements) {
  auto find = [&](const QString& entry) -> const QList<QString>* {
    for (const auto& [key, value] : replacements)
      if (key == entry) return &value;
    return nullptr;
  };
  bool any = false;
  for (const QString& entry : list) any = any || find(entry);
  if (!any) return list;
  // Holds the whole input, so a replacement listed further down keeps its own place. With 172.2*
  // standing for 172.20.* to 172.29.*, the list 172.2*, 172.20.* becomes 172.21.* to 172.29.*,
  // then 172.20.*. Entries that are not keys are copied as they are, repeats included.
  const QSet<QString> old(list.begin(), list.end());
  QSet<QString> added;
  QList<QString> out;
  for (const QString& entry : list) {
    const QList<QString>* replacement = find(entry);
    if (!replacement) {
      out << entry;
      continue;
    }
    for (const QString& r : *replacement) {
      if (old.contains(r) || added.contains(r)) continue;
      added.insert(r);
      out << r;
    }
  }
  return out;
}

Config applySettingsUpgrade(int step, Config config) {
  ThemeProps& theme = config.themeProps;
  switch (step) {
    case 1:
      theme.primaryColor = 0xFF5433EB;
      theme.primaryColors = {0xFF5433EB, 0xFFCB30E0, 0xFFFF2D55, 0xFFFF383C,
                             0xFFFF8D28, 0xFFFFCC00, 0xFF34C759, 0xFF8E8E93};
      theme.colorStyle = ColorStyle::vivid;
      break;
    case 2:
      // Only the standard mode moves; other choices stay.
      if (theme.liquidGlass == LiquidGlassMode::standard) theme.liquidGlass = LiquidGlassMode::ultra;
      break;
    case 3: {
      auto successor = [](qint64 colour) -> qint64 {
        switch (colour) {
          case 0xFFAF52DE: return 0xFFCB30E0;
          case 0xFFFF3B30: return 0xFFFF383C;
          case 0xFFFF9500: return 0xFFFF8D28;
          default: return colour;
        }
      };
      if (theme.primaryColor) theme.primaryColor = successor(*theme.primaryColor);
      QList<qint64> colours;
      for (qint64 colour : theme.primaryColors) {
        const qint64 next = successor(colour);
        // Two entries can meet in one colour: 0xFFFF3B30 and 0xFFFF383C both end as 0xFFFF383C,
        // which is kept once, at the first one's place.
        if (!colours.contains(next)) colours << next;
      }
      theme.primaryColors = colours;
      break;
    }
    case 4:
      theme.sidebarBlur = false;
      break;
    case 5: {
      QList<QString> hosts;
      // Ten patterns, 172.20.* to 172.29.*, take the place of 172.2*, which as a wildcard also
      // covers 172.2.* and 172.200.*.
      for (int i = 20; i <= 29; ++i) hosts << QStringLiteral("172.%1.*").arg(i);
      config.networkProps.bypassDomain = replacing(config.networkProps.bypassDomain, {{QStringLiteral("172.2*"), hosts}});
      // The misspelt host names give way to the correct ones at the same place; where the correct
      // name is already listed, the misspelt entry just disappears.
      config.patchClashConfig.dns.fakeIpFilter =
          replacing(config.patchClashConfig.dns.fakeIpFilter,
                    {{QStringLiteral("www.msftnsci.com"), {QStringLiteral("www.msftncsi.com")}},
                     {QStringLiteral("www.msftconnectest.com"), {QStringLiteral("www.msftconnecttest.com")}}});
      break;
    }
    default:
      break;
  }
  return config;
}

}  // namespace ov
