/*
 * Brings a database file of an older schema version up to kSchemaVersion in place.
 * upgradeSchemaIfOlder reads the file's user version and hands it to upgradeSchema, which first
 * writes a copy of the file when the steps would drop data, then runs Upgrade and stamps the new
 * version in one transaction. The steps run in ascending order, picked by the version the file
 * started at, and most also look at the tables and columns really present before changing them.
 * Table and column definitions come mostly from allSchemaEntities, so an early step may already
 * create a table in its current form and later steps must cope with that.
 */
#include "app/database/schema_upgrade.h"

#include "app/common/indexing.h"
#include "app/common/json.h"
#include "app/database/database.h"
#include "app/database/schema.h"
#include "app/database/sqlite.h"
#include "app/database/storage_notices.h"
#include "app/models/rule.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMap>
#include <QStringList>

#include <QStringDecoder>

#include <string>
#include <utility>

namespace ov {

namespace {

// Makes names such as order, an SQL keyword, usable as identifiers. A quote inside the name is not
// doubled, so pass plain schema names.
QString quoted(const QString& name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// The reference points into the static list of allSchemaEntities, so callers may keep it. An
// unknown name is a programming error and throws instead of returning something empty.
const SchemaEntity& entity(const QString& name) {
  for (const auto& e : allSchemaEntities())
    if (e.name == name) return e;
  throw std::logic_error("No schema entity " + name.toStdString());
}

// The column definitions of a table's CREATE statement, in order: name to its text after the
// name ("TEXT NOT NULL DEFAULT ''"). Table constraints (PRIMARY KEY (...)) are left out.
QList<std::pair<QString, QString>> columnDefinitions(const QString& table) {
  const QString& sql = entity(table).sql;
  const qsizetype open = sql.indexOf(QLatin1Char('('));
  QList<std::pair<QString, QString>> out;
  // Counts the parentheses open inside one definition. In CHECK ("src" IN (0, 1)) the comma sits
  // at depth 2, so it does not end the column.
  int depth = 0;
  qsizetype start = open + 1;
  auto take = [&](qsizetype end) {
    const QString part = sql.mid(start, end - start).trimmed();
    // Columns start with a quoted name and constraints with a keyword, which tells them apart. The
    // part "url" TEXT NULL gives the pair url and TEXT NULL.
    if (part.startsWith(QLatin1Char('"'))) {
      const qsizetype close = part.indexOf(QLatin1Char('"'), 1);
      out.append({part.mid(1, close - 1), part.mid(close + 1).trimmed()});
    }
  };
  for (qsizetype i = open + 1; i < sql.size(); ++i) {
    const QChar ch = sql[i];
    if (ch == QLatin1Char('(')) {
      ++depth;
    } else if (ch == QLatin1Char(')')) {
      // A closing parenthesis at depth 0 ends the column list. The last part has no comma after
      // it, so it is taken here.
      if (depth == 0) {
        take(i);
        break;
      }
      --depth;
    } else if (ch == QLatin1Char(',') && depth == 0) {
      take(i);
      start = i + 1;
    }
  }
  return out;
}

QStringList currentColumns(const QString& table) {
  QStringList names;
  for (const auto& [name, definition] : columnDefinitions(table)) names << name;
  return names;
}

// Holds references to the connection and the context, so both must outlive it. It neither opens
// the overall transaction nor stamps the version: upgradeSchema does both around run().
class Upgrade {
 public:
  Upgrade(SqliteConnection& c, int from, const SchemaUpgradeContext& context) : c(c), from(from), context(context) {}

  // Every test uses the starting version, which does not change on the way: a file at 18 skips
  // everything down to the group options and runs the steps for 19 to 26. Keep new steps in
  // ascending order, since later ones read tables and columns that earlier ones make.
  void run() {
    if (from < 2) {
      createTableIfMissing(QStringLiteral("icon_records"));
      c.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS last_accessed_url ON icon_records (last_accessed, url)"));
      migrateV1Rules();
    }
    if (from < 3) addColumnIfMissing(QStringLiteral("profiles"), QStringLiteral("match_target"));
    if (from < 4) addColumnIfMissing(QStringLiteral("scripts"), QStringLiteral("url"));
    if (from < 5) addColumnIfMissing(QStringLiteral("scripts"), QStringLiteral("order"));
    if (from < 6) createTableIfMissing(QStringLiteral("clash_providers"));
    // Brings an existing table to the current definition, keeping the values of columns both have.
    // On a file below 6 that had no such table, the step above has just made it and this copies no
    // rows.
    if (from < 8) rebuild(QStringLiteral("clash_providers"), {}, {});
    if (from < 10) createTableIfMissing(QStringLiteral("custom_proxies"));
    if (from < 17) {
      // Must precede migrateToCustomProfiles, which selects profiles by extend_type and would fail
      // on a table that still calls the column overwrite_type.
      renameOverwriteType();
      dropProfileCustomProxies();
      migrateToCustomProfiles();
      createTableIfMissing(QStringLiteral("icon_sets"));
      // Matters for a file that already had icon_sets without this column; a table made by the
      // line above has it, and the call then does nothing.
      addColumnIfMissing(QStringLiteral("icon_sets"), QStringLiteral("last_update_time"));
      addColumnIfMissing(QStringLiteral("profiles"), QStringLiteral("overrides"));
    }
    if (from < 18) moveGroupOptionsToDefinition();
    if (from < 19) addColumnIfMissing(QStringLiteral("profiles"), QStringLiteral("age_secret_key"));
    if (from < 20) addColumnIfMissing(QStringLiteral("custom_proxies"), QStringLiteral("empty_options"));
    if (from < 21) createTableIfMissing(QStringLiteral("ip_qualities"));
    if (from < 22) createTableIfMissing(QStringLiteral("mitm_modules"));
    if (from < 23) rebuildMitmModules();
    if (from < 24) mergeExtendModes();
    if (from < 25) {
      // Both columns must exist before matchTargetToExit writes to them.
      addColumnIfMissing(QStringLiteral("rules"), QStringLiteral("custom_exit"));
      addColumnIfMissing(QStringLiteral("profiles"), QStringLiteral("exit_targets"));
      matchTargetToExit();
    }
    if (from < 26) {
      addColumnIfMissing(QStringLiteral("mitm_modules"), QStringLiteral("asks_consent"));
      addColumnIfMissing(QStringLiteral("mitm_modules"), QStringLiteral("accepted"));
      recordMitmConsent();
    }
    // Whatever an old file never had (a table some step does not name, an index) exists after
    // the upgrade, as on a new file.
    for (const auto& e : allSchemaEntities()) {
      // Works on a copy of the shared text. The table statements already say IF NOT EXISTS; the
      // index ones do not and would fail on an index an earlier step has made.
      QString sql = e.sql;
      sql.replace(QStringLiteral("CREATE INDEX "), QStringLiteral("CREATE INDEX IF NOT EXISTS "));
      c.exec(sql);
    }
  }

 private:
  // Asked of the database each time, not cached, because the steps keep changing the tables.
  QSet<QString> cols(const QString& table) { return columnsOf(c, table); }
  bool exists(const QString& table) { return !cols(table).isEmpty(); }

  bool createTableIfMissing(const QString& table) {
    if (exists(table)) return false;
    c.exec(entity(table).sql);
    return true;
  }

  // Does nothing when the column is there, so a step may name a column that a freshly created
  // table already has. SQLite refuses to add a NOT NULL column without a non-null default, so a
  // column added this way must be nullable or have one, as custom_exit has with DEFAULT 0. It
  // lands at the end of the table, so its position can differ from a new file: address columns by
  // name.
  void addColumnIfMissing(const QString& table, const QString& column) {
    // A missing table is created whole, so its columns are all there.
    if (createTableIfMissing(table)) return;
    if (cols(table).contains(column)) return;
    for (const auto& [name, definition] : columnDefinitions(table)) {
      if (name != column) continue;
      c.exec(QStringLiteral("ALTER TABLE ") + quoted(table) + QStringLiteral(" ADD COLUMN ") + quoted(name) +
             QLatin1Char(' ') + definition);
      return;
    }
    // Reached only when the current definition has no such column, which means the step itself
    // names it wrongly.
    throw std::logic_error("No column " + column.toStdString() + " in " + table.toStdString());
  }

  // Copies the rows into a new table under the current definition, filling each column from its
  // expression, else from the old column of that name; columns listed as new (and columns the
  // old table lacks) take their default. The old indexes and triggers are made again.
  void rebuild(const QString& table, const QHash<QString, QString>& expressions, const QSet<QString>& newColumns) {
    const QSet<QString> old = cols(table);
    if (old.isEmpty()) {
      c.exec(entity(table).sql);
      return;
    }
    const QString tmp = QStringLiteral("tmp_for_copy_") + table;
    QString create = entity(table).sql;
    // Only the first occurrence is replaced, which is the table's own name right after IF NOT
    // EXISTS.
    create.replace(create.indexOf(quoted(table)), quoted(table).size(), quoted(tmp));
    c.transaction([&] {
      QStringList statements;
      // Read before the old table goes, because DROP TABLE takes its indexes and triggers with it.
      // Indexes SQLite makes itself for a PRIMARY KEY have NULL sql and come back with the new
      // table.
      c.select(QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name = ? AND type IN ('index', 'trigger') "
                              "AND sql IS NOT NULL ORDER BY rowid"),
               {sqlValue(table)}, [&](const SqlRow& row) { statements << row.text(0); });
      // The CREATE below says IF NOT EXISTS, so a table left under this name would be kept and its
      // rows mixed with the copied ones.
      c.exec(QStringLiteral("DROP TABLE IF EXISTS ") + quoted(tmp));
      c.exec(create);
      QStringList targets;
      QStringList sources;
      for (const QString& column : currentColumns(table)) {
        // This test comes first, so a column listed as new is not copied even when the old table
        // has it or an expression is given. A column in neither list needs a default or must allow
        // NULL, or the INSERT fails. Old columns that the current definition lacks are not visited
        // here, and their values are lost.
        if (newColumns.contains(column)) continue;
        if (expressions.contains(column)) {
          targets << quoted(column);
          sources << expressions.value(column);
        } else if (old.contains(column)) {
          targets << quoted(column);
          sources << quoted(column);
        }
      }
      c.exec(QStringLiteral("INSERT INTO ") + quoted(tmp) + QStringLiteral(" (") + targets.join(QStringLiteral(", ")) +
             QStringLiteral(") SELECT ") + sources.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") +
             quoted(table));
      // The copy takes the name only after the old table is gone; renaming the old one aside would
      // make SQLite redirect other tables' REFERENCES to it. With foreign keys enforced, DROP
      // TABLE would first delete the rows and cascade into child tables, so enforcement has to
      // stay off during the steps: prepareWriter turns it on only after its version check.
      c.exec(QStringLiteral("DROP TABLE ") + quoted(table));
      c.exec(QStringLiteral("ALTER TABLE ") + quoted(tmp) + QStringLiteral(" RENAME TO ") + quoted(table));
      for (const QString& statement : statements) c.exec(statement);
    });
  }

  // Turns a rule kept as one line of text in the value column into separate columns. The presence
  // of value marks an unconverted table, so dropping it at the end completes the step.
  void migrateV1Rules() {
    if (cols(QStringLiteral("rules")).contains(QStringLiteral("value"))) {
      c.exec(QStringLiteral("ALTER TABLE rules ADD COLUMN rule_action TEXT NOT NULL DEFAULT \"\""));
      c.exec(QStringLiteral("ALTER TABLE rules ADD COLUMN content TEXT"));
      c.exec(QStringLiteral("ALTER TABLE rules ADD COLUMN rule_target TEXT"));
      c.exec(QStringLiteral("ALTER TABLE rules ADD COLUMN rule_provider TEXT"));
      c.exec(QStringLiteral("ALTER TABLE rules ADD COLUMN sub_rule TEXT"));
      c.exec(QStringLiteral("ALTER TABLE rules ADD COLUMN no_resolve INTEGER NOT NULL DEFAULT 0"));
      c.exec(QStringLiteral("ALTER TABLE rules ADD COLUMN src INTEGER NOT NULL DEFAULT 0"));
      // All lines are read before the first UPDATE, so the table is not changed while the SELECT
      // is still walking it. A NULL line is parsed as empty text.
      QList<std::pair<qint64, QString>> lines;
      c.select(QStringLiteral("SELECT id, value FROM rules"), {},
               [&](const SqlRow& row) { lines.append({row.integer(0), row.optionalText(1).value_or(QString())}); });
      for (const auto& [id, line] : lines) {
        const Rule rule = Rule::parse(line, id);
        c.run(QStringLiteral("UPDATE rules SET rule_action = ?, content = ?, rule_target = ?, rule_provider = ?, "
                             "sub_rule = ?, no_resolve = ?, src = ? WHERE id = ?"),
              {sqlValue(enumName(rule.ruleAction)), sqlValue(rule.content), sqlValue(rule.ruleTarget),
               sqlValue(rule.ruleProvider), sqlValue(rule.subRule), sqlValue(rule.noResolve), sqlValue(rule.src),
               sqlValue(id)});
      }
      c.exec(QStringLiteral("ALTER TABLE rules DROP COLUMN value"));
    }
    if (!exists(QStringLiteral("profile_rule_mapping"))) return;
    QList<qint64> ids;
    c.select(QStringLiteral("SELECT id FROM profile_rule_mapping ORDER BY scene ASC, \"order\" DESC, id DESC"), {},
             [&](const SqlRow& row) { ids << row.integer(0); });
    // Replaces the old order values by index keys. Rows are sorted by falling old order within a
    // scene and the i-th row gets the i-th key, so old orders 1, 2 and 3 of one scene, if it sorts
    // first, take keys[2], keys[1] and keys[0].
    const QList<QString> keys = indexing().generateNKeys(int(ids.size()));
    for (qsizetype i = 0; i < ids.size(); ++i)
      c.run(QStringLiteral("UPDATE profile_rule_mapping SET \"order\" = ? WHERE id = ?"),
            {sqlValue(keys[i]), sqlValue(ids[i])});
  }

  void renameOverwriteType() {
    if (cols(QStringLiteral("profiles")).contains(QStringLiteral("overwrite_type")))
      c.exec(QStringLiteral("ALTER TABLE profiles RENAME COLUMN overwrite_type TO extend_type"));
  }

  // Removes the proxies that belong to one profile and keeps those without a profile id. The
  // rebuild then loses the profile_id column, as the current definition has none; a table without
  // that column is left alone.
  void dropProfileCustomProxies() {
    const QSet<QString> old = cols(QStringLiteral("custom_proxies"));
    if (!old.contains(QStringLiteral("profile_id"))) return;
    c.exec(QStringLiteral("DELETE FROM custom_proxies WHERE profile_id IS NOT NULL"));
    // rebuild runs the saved index statements again, and one that names profile_id would fail on
    // the new table.
    c.exec(QStringLiteral("DROP INDEX IF EXISTS idx_custom_proxies_profile_order"));
    QSet<QString> added;
    // Listed as new only when it is absent; otherwise rebuild would skip it and drop the values
    // already stored.
    if (!old.contains(QStringLiteral("empty_options"))) added.insert(QStringLiteral("empty_options"));
    rebuild(QStringLiteral("custom_proxies"), {}, added);
  }

  // Moves each rule's owner from profile_rule_mapping into the rule row itself, and the
  // switch-offs into disabled_rules. Everything needed is read into memory first, then the tables
  // are dropped, made again and filled, so a read added later must come before the drops.
  void migrateToCustomProfiles() {
    const QSet<QString> profileColumns = cols(QStringLiteral("profiles"));
    if (!profileColumns.isEmpty() && !profileColumns.contains(QStringLiteral("type"))) {
      QSet<QString> added;
      // type is kept out of this set because rebuild checks the new columns before the
      // expressions: listed here, it would get no value, and the INSERT would fail on its NOT
      // NULL.
      for (const QString& column : currentColumns(QStringLiteral("profiles")))
        if (!profileColumns.contains(column) && column != QStringLiteral("type")) added.insert(column);
      rebuild(QStringLiteral("profiles"), {{QStringLiteral("type"), QStringLiteral("CASE WHEN url = '' THEN 'file' ELSE 'url' END")}},
              added);
    }
    createTableIfMissing(QStringLiteral("profiles"));
    // Has to be read before the UPDATE below, which turns these modes into 'standard' and so
    // erases the difference.
    QSet<qint64> oldMode;
    c.select(QStringLiteral("SELECT id FROM profiles WHERE extend_type NOT IN ('standard', 'script')"), {},
             [&](const SqlRow& row) { oldMode.insert(row.integer(0)); });
    // The same ids again in table order, since a QSet has none; it fixes the order in which the
    // switch-offs are entered.
    QList<qint64> oldModeInOrder;
    c.select(QStringLiteral("SELECT id FROM profiles WHERE extend_type NOT IN ('standard', 'script') ORDER BY rowid"),
             {}, [&](const SqlRow& row) { oldModeInOrder << row.integer(0); });
    c.run(QStringLiteral("UPDATE profiles SET extend_type = 'standard', match_target = NULL "
                         "WHERE extend_type NOT IN ('standard', 'script')"));
    // Without the mapping table there are no owners to move, and the existing rules stay as they
    // are.
    if (!exists(QStringLiteral("profile_rule_mapping"))) return;

    QSet<qint64> profiles;
    c.select(QStringLiteral("SELECT id FROM profiles"), {}, [&](const SqlRow& row) { profiles.insert(row.integer(0)); });

    struct OldRule {
      qint64 id;
      // Must stay in the column order of the INSERT further down, where these seven values go
      // between profile_id and order.
      QList<SqlValue> values;  // rule_action .. src
    };
    QList<OldRule> rules;
    if (exists(QStringLiteral("rules"))) {
      c.select(QStringLiteral("SELECT id, rule_action, content, rule_target, rule_provider, sub_rule, no_resolve, src "
                              "FROM rules"),
               {}, [&](const SqlRow& row) {
                 OldRule rule{row.integer(0), {}};
                 rule.values << sqlValue(row.text(1)) << sqlValue(row.optionalText(2)) << sqlValue(row.optionalText(3))
                             << sqlValue(row.optionalText(4)) << sqlValue(row.optionalText(5))
                             << sqlValue(row.integer(6)) << sqlValue(row.integer(7));
                 rules << rule;
               });
    }

    struct Owner {
      // Unset means the rule is global.
      std::optional<qint64> profile;
      std::optional<QString> order;
    };
    QHash<qint64, Owner> owners;
    QList<std::pair<qint64, qint64>> disabled;  // (profile, rule) in the order entered
    QSet<std::pair<qint64, qint64>> disabledSeen;
    auto disable = [&](qint64 profile, qint64 rule) {
      if (disabledSeen.contains({profile, rule})) return;
      disabledSeen.insert({profile, rule});
      disabled.append({profile, rule});
    };
    // profile_id IS NOT NULL is 0 for global rows, so they come first, and the first fitting row
    // wins the rule. A rule 7 mapped both globally and as added to profile 2 stays global; one
    // added to two profiles goes to the one whose row has the lower order.
    c.select(QStringLiteral("SELECT profile_id, rule_id, scene, \"order\" FROM profile_rule_mapping "
                            "ORDER BY profile_id IS NOT NULL, \"order\""),
             {}, [&](const SqlRow& row) {
               const std::optional<qint64> profile = row.optionalInteger(0);
               const qint64 rule = row.integer(1);
               const std::optional<QString> scene = row.optionalText(2);
               const std::optional<QString> order = row.optionalText(3);
               // A row whose profile no longer exists is passed over, so it can neither own a rule
               // nor switch one off.
               if (profile && !profiles.contains(*profile)) return;
               if (!profile && !scene) {
                 if (!owners.contains(rule)) owners.insert(rule, Owner{std::nullopt, order});
               } else if (profile && scene == QStringLiteral("added") && !oldMode.contains(*profile)) {
                 if (!owners.contains(rule)) owners.insert(rule, Owner{profile, order});
               } else if (profile && scene == QStringLiteral("disabled")) {
                 disable(*profile, rule);
               }
             });
    // queryAddedRules gives a profile every global rule it has not switched off. Entering a
    // switch-off for each global rule keeps them out of the profiles that were just set to
    // 'standard'.
    for (const OldRule& rule : rules) {
      const auto owner = owners.constFind(rule.id);
      if (owner == owners.constEnd() || owner->profile) continue;
      for (qint64 profile : oldModeInOrder) disable(profile, rule.id);
    }

    // The mapping and the rules are in memory by now; the rows of proxy_dialers and proxy_groups
    // are not, and end here. This is one of the losses schemaUpgradeDropsData stands for.
    for (const char* table : {"profile_rule_mapping", "rules", "proxy_dialers", "proxy_groups"})
      c.exec(QStringLiteral("DROP TABLE IF EXISTS ") + QString::fromLatin1(table));
    for (const char* table : {"rules", "disabled_rules", "proxy_groups", "proxy_dialers"})
      createTableIfMissing(QString::fromLatin1(table));
    for (const char* index : {"idx_rule_target", "idx_rules_profile_order", "idx_proxy_groups_profile_order"}) {
      QString sql = entity(QString::fromLatin1(index)).sql;
      sql.replace(QStringLiteral("CREATE INDEX "), QStringLiteral("CREATE INDEX IF NOT EXISTS "));
      c.exec(sql);
    }

    // Only rules really written back may have switch-offs; a row for any other id would refer to
    // no rule.
    QSet<qint64> inserted;
    for (const OldRule& rule : rules) {
      const auto owner = owners.constFind(rule.id);
      if (owner == owners.constEnd()) continue;
      // Ten values for ten columns: id, profile, the seven kept ones, order. The id stays the
      // same, which lets the remembered switch-offs still match.
      QList<SqlValue> values{sqlValue(rule.id), sqlValue(owner->profile)};
      values << rule.values << sqlValue(owner->order);
      c.run(QStringLiteral("INSERT INTO rules (id, profile_id, rule_action, content, rule_target, rule_provider, "
                           "sub_rule, no_resolve, src, \"order\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            values);
      inserted.insert(rule.id);
    }
    for (const auto& [profile, rule] : disabled) {
      if (!inserted.contains(rule)) continue;
      c.run(QStringLiteral("INSERT OR IGNORE INTO disabled_rules (profile_id, rule_id) VALUES (?, ?)"),
            {sqlValue(profile), sqlValue(rule)});
    }
  }

  // Gathers the option columns of each group into one JSON text. A group with interval 300 and
  // lazy 1 gets interval as 300 and lazy as true. A table that already has definition, such as one
  // migrateToCustomProfiles has just made, needs nothing.
  void moveGroupOptionsToDefinition() {
    const QSet<QString> old = cols(QStringLiteral("proxy_groups"));
    if (old.isEmpty() || old.contains(QStringLiteral("definition"))) return;
    // Each pair is the old column and its key in the JSON, such as max_failed_times and
    // max-failed-times.
    static const QList<std::pair<QString, std::string>> valueKeys = {
        {"url", "url"},
        {"interval", "interval"},
        {"timeout", "timeout"},
        {"max_failed_times", "max-failed-times"},
        {"filter", "filter"},
        {"exclude_filter", "exclude-filter"},
        {"exclude_type", "exclude-type"},
        {"expected_status", "expected-status"},
        {"tolerance", "tolerance"},
        {"strategy", "strategy"},
        {"hash_key", "hash-key"},
        {"default_selected", "default-selected"},
        {"empty_fallback", "empty-fallback"},
        {"icon", "icon"}};
    static const QList<std::pair<QString, std::string>> flagKeys = {{"lazy", "lazy"},
                                                                    {"disable_u_d_p", "disable-udp"},
                                                                    {"include_all", "include-all"},
                                                                    {"include_all_proxies", "include-all-proxies"},
                                                                    {"include_all_providers", "include-all-providers"},
                                                                    {"hidden", "hidden"}};
    // The option columns come from the fixed lists above, never from the file.
    QStringList present;
    for (const auto& list : {valueKeys, flagKeys})
      for (const auto& [column, key] : list)
        if (old.contains(column)) present << column;
    QString select = QStringLiteral("SELECT id");
    // SQLite stores a type per value, not per column, so each option is read as a type and a
    // value.
    for (const QString& column : present)
      select += QStringLiteral(", typeof(") + quoted(column) + QStringLiteral("), ") + quoted(column);
    select += QStringLiteral(" FROM proxy_groups");
    QList<std::pair<qint64, QString>> definitions;
    c.select(select, {}, [&](const SqlRow& row) {
      QHash<QString, std::pair<QString, int>> cells;  // column to (type, value column)
      // Column 0 is the id, then two per option: option 2 has its type at column 5 and its value
      // at column 6.
      for (qsizetype i = 0; i < present.size(); ++i)
        cells.insert(present[i], {row.text(int(1 + 2 * i)), int(2 + 2 * i)});
      Json object = Json::object();
      for (const auto& [column, key] : valueKeys) {
        const auto cell = cells.constFind(column);
        // A missing column or a NULL leaves the key out, which keeps "not set" apart from 0 or
        // empty text.
        if (cell == cells.constEnd() || cell->first == QStringLiteral("null")) continue;
        if (cell->first == QStringLiteral("integer")) {
          object[key] = row.integer(cell->second);
        } else if (cell->first == QStringLiteral("real")) {
          object[key] = row.text(cell->second).toDouble();
        } else {
          object[key] = toUtf8(row.text(cell->second));
        }
      }
      for (const auto& [column, key] : flagKeys) {
        const auto cell = cells.constFind(column);
        // A flag not stored as an integer is left out; a stored 0 is written as false.
        if (cell == cells.constEnd() || cell->first != QStringLiteral("integer")) continue;
        object[key] = row.integer(cell->second) != 0;
      }
      // Groups without options are not listed and keep the column's default of '{}'.
      if (!object.empty()) definitions.append({row.integer(0), fromUtf8(object.dump())});
    });
    // Comes after the reading, since the current definition lacks the option columns and the
    // rebuild drops them. definition starts at its default and is then filled row by row.
    rebuild(QStringLiteral("proxy_groups"), {}, {QStringLiteral("definition")});
    for (const auto& [id, definition] : definitions)
      c.run(QStringLiteral("UPDATE proxy_groups SET definition = ? WHERE id = ?"), {sqlValue(definition), sqlValue(id)});
  }

  void rebuildMitmModules() {
    const QSet<QString> old = cols(QStringLiteral("mitm_modules"));
    QHash<QString, QString> expressions;
    // An old row without a flag is taken as it was shown: enabled.
    if (old.contains(QStringLiteral("enabled"))) expressions.insert(QStringLiteral("enabled"), QStringLiteral("coalesce(enabled, 1)"));
    // Naming both columns as new resets them to their defaults, 0 and NULL, even if the old table
    // has them. recordMitmConsent sets them later, as a file that gets here is also below 26.
    rebuild(QStringLiteral("mitm_modules"), expressions, {QStringLiteral("asks_consent"), QStringLiteral("accepted")});
  }

  // The order of the statements matters. The first needs the old extend_type, the second clears
  // script ids that are unused or name no script, and the third derives the mode from what is
  // left. A 'script' profile whose script 4 is gone becomes 'standard' but keeps its switch-offs
  // of the global rules.
  void mergeExtendModes() {
    for (const char* table : {"profiles", "rules", "disabled_rules", "scripts"}) createTableIfMissing(QString::fromLatin1(table));
    c.run(QStringLiteral("INSERT OR IGNORE INTO disabled_rules (profile_id, rule_id) SELECT profiles.id, rules.id FROM "
                         "profiles, rules WHERE rules.profile_id IS NULL AND profiles.extend_type = 'script'"));
    c.run(QStringLiteral("UPDATE profiles SET script_id = NULL WHERE extend_type != 'script' OR script_id NOT IN "
                         "(SELECT id FROM scripts)"));
    c.run(QStringLiteral("UPDATE profiles SET extend_type = CASE WHEN script_id IS NULL THEN 'standard' ELSE 'script' END"));
  }

  // Moves match_target into exit_targets for profiles that are not custom: ' Proxy ' becomes
  // {"MATCH":"Proxy"}, while blank or NULL gives no entry. The last statement clears match_target
  // in every profile, custom ones included, so it has to follow the copy.
  void matchTargetToExit() {
    c.run(QStringLiteral("UPDATE rules SET custom_exit = 1 WHERE upper(trim(rule_target)) = 'MATCH' AND rule_action != "
                         "'SUB_RULE' AND (profile_id IS NULL OR profile_id IN (SELECT id FROM profiles WHERE type != "
                         "'custom'))"));
    c.run(QStringLiteral("UPDATE profiles SET exit_targets = json_object('MATCH', trim(match_target)) WHERE "
                         "trim(coalesce(match_target, '')) != '' AND type != 'custom'"));
    c.run(QStringLiteral("UPDATE profiles SET match_target = NULL"));
  }

  // An empty result means no answer: no callback, no folder, an unreadable file or an exception.
  // Exceptions stop here so that one module's file cannot undo the whole upgrade.
  std::optional<bool> fileAsksConsent(const QString& folder, qint64 id, const QString& arguments) {
    if (!context.asksConsent || folder.isEmpty()) return std::nullopt;
    try {
      // The name is built from the integer id, so it never leaves the folder.
      QFile file(QDir(folder).filePath(QString::number(id) + QStringLiteral(".txt")));
      if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
      const QByteArray bytes = file.readAll();
      QStringDecoder decoder(QStringDecoder::Utf8);
      const QString text = decoder(bytes);
      // The decoder replaces invalid bytes, so the callback would judge a text that differs from
      // the file.
      if (decoder.hasError()) return std::nullopt;
      return context.asksConsent(text, arguments);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }

  // Consent is recorded only as the user gave it: a module the upgrade meets is never marked
  // accepted. A disabled module is declined; an enabled one keeps what the file held (unset when
  // the column is new), so the app asks before running it.
  void recordMitmConsent() {
    struct Row {
      qint64 id;
      QString arguments;
      bool enabled;
    };
    QList<Row> rows;
    c.select(QStringLiteral("SELECT id, arguments, enabled FROM mitm_modules ORDER BY rowid"), {},
             [&](const SqlRow& row) {
               rows.append({row.integer(0), row.optionalText(1).value_or(QStringLiteral("{}")), row.integer(2) != 0});
             });
    if (rows.isEmpty()) return;
    QString folder;
    if (context.mitmModulesDir && context.asksConsent) {
      try {
        folder = context.mitmModulesDir();
      } catch (const std::exception&) {
        folder.clear();  // no answer for any module: each counts as asking consent
      }
    }
    for (const Row& row : rows) {
      // No answer counts as asking for consent.
      const bool asks = fileAsksConsent(folder, row.id, row.arguments).value_or(true);
      // enabled is bound twice, once for its own column and once for the CASE. Disabled gives
      // accepted 0; enabled keeps a 1 and turns a 0 into NULL.
      c.run(QStringLiteral("UPDATE mitm_modules SET asks_consent = ?, enabled = ?, accepted = CASE WHEN ? = 0 THEN 0 "
                           "ELSE CASE WHEN accepted = 1 THEN 1 ELSE NULL END END WHERE id = ?"),
            {sqlValue(asks), sqlValue(row.enabled), sqlValue(row.enabled), sqlValue(row.id)});
    }
  }

  SqliteConnection& c;
  const int from;
  const SchemaUpgradeContext& context;
};

}  // namespace

QSet<QString> columnsOf(SqliteConnection& connection, const QString& table) {
  QSet<QString> names;
  connection.select(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {sqlValue(table)},
                    [&](const SqlRow& row) { names.insert(row.text(0)); });
  return names;
}

// The name depends on the version alone: data.db at version 9 gives data.db.v9.bak, so a repeated
// attempt replaces its own copy.
QString schemaBackupPath(const QString& databasePath, int from) {
  return databasePath + QStringLiteral(".v") + QString::number(from) + QStringLiteral(".bak");
}

// Below 17 the steps delete custom proxies tied to a profile and drop the group and dialer tables,
// so upgradeSchema keeps a copy of the file.
bool schemaUpgradeDropsData(int from) { return from < 17; }

// Version 0 is a new file, whose schema prepareWriter creates, and a current or newer one needs no
// steps. The copy is written before the transaction because VACUUM cannot run inside one; if it
// throws, no step has run yet.
void upgradeSchema(SqliteConnection& connection, int from, const SchemaUpgradeContext& context) {
  if (from < 1 || from >= kSchemaVersion) return;
  QString backup;
  if (schemaUpgradeDropsData(from) && !context.databasePath.isEmpty()) {
    backup = schemaBackupPath(context.databasePath, from);
    // A backup left by an earlier attempt holds the same old file; VACUUM INTO needs a free name.
    QFile::remove(backup);
    // A consistent copy, including what the write-ahead journal holds.
    connection.run(QStringLiteral("VACUUM INTO ?"), {sqlValue(backup)});
  }
  // The steps and the stamp commit together, so the file does not carry the new version with old
  // tables, or the reverse.
  connection.transaction([&] {
    Upgrade(connection, from, context).run();
    connection.setUserVersion(kSchemaVersion);
  });
  // Announced only after the commit; a failed upgrade throws before this point.
  if (!backup.isEmpty()) {
    detail::databaseWarning(QStringLiteral("Database upgraded from version ") + QString::number(from) +
                            QStringLiteral("; old file kept at ") + backup);
    raiseStorageNotice(upgradeBackupNotice(backup), StorageNoticeLevel::warning);
  }
}

void upgradeSchemaIfOlder(SqliteConnection& connection, const SchemaUpgradeContext& context) {
  const int version = connection.userVersion();
  if (version < 1 || version >= kSchemaVersion) return;
  // SQLite cannot switch to or from WAL inside a transaction, so this is done before upgradeSchema
  // opens one.
  connection.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
  connection.exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
  try {
    upgradeSchema(connection, version, context);
  } catch (const std::exception& error) {
    // Whatever std::exception a step throws reaches the caller as one type, with the version the
    // file had at the start.
    throw SchemaUpgradeFailed(version, QString::fromUtf8(error.what()));
  }
}

// A handler for SchemaUpgradeError catches this too. It keeps its own text because the base's
// message says the build does not support the upgrade. The reason is filled in last, so a %1
// inside it is not replaced.
SchemaUpgradeFailed::SchemaUpgradeFailed(int version, const QString& reason)
    : SchemaUpgradeError(version),
      _text(QStringLiteral("The database file could not be upgraded from schema version %1: %2")
                .arg(version)
                .arg(reason)
                .toStdString()) {}

}  // namespace ov
