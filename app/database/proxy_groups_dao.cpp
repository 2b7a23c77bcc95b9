/*
 * Stores proxy groups, split between plain columns and a JSON text in `definition` that holds the
 * remaining options. `definitionOf` makes that text by leaving out what has a column, and
 * `groupOf` lays the columns over it again before decoding. Inserts and replacements share
 * `upsert`, which refuses a group without a profile, while `rewrite` and `renameUse` update
 * existing rows directly. Methods that issue several statements open no transaction themselves.
 */
#include "app/database/proxy_groups_dao.h"

#include "app/common/converter.h"
#include "app/common/indexing.h"
#include "app/database/converters.h"
#include "app/database/table_ops.h"

namespace ov {

namespace {

// The JSON keys that have a column of their own. They must match the keys that `withColumns` sets
// in `groupOf`: a key missing here would be stored twice, and the column would win on reading.
const char* const kColumnKeys[] = {"profileId", "id", "name", "type", "proxies", "use", "order"};

const QString& upsertGroup() {
  // The eight columns stand in the order in which `upsert` binds its values.
  static const QString sql = upsertSql(
      QStringLiteral("proxy_groups"),
      {QStringLiteral("id"), QStringLiteral("profile_id"), QStringLiteral("name"), QStringLiteral("type"),
       QStringLiteral("proxies"), QStringLiteral("use"), QStringLiteral("definition"), QStringLiteral("order")},
      {QStringLiteral("id")});
  return sql;
}

void upsert(SqliteConnection& c, const ProxyGroup& g, std::optional<qint64> profileId,
            const std::optional<QString>& order) {
  // The group's own profile wins, and the argument only fills a gap. For the order key below it is
  // the reverse: the argument wins over the group's own key.
  const std::optional<qint64> owner = g.profileId ? g.profileId : profileId;
  if (!owner) throw std::invalid_argument("The proxy group " + g.name.toStdString() + " belongs to no profile");
  c.run(upsertGroup(), {sqlValue(g.id), sqlValue(*owner), sqlValue(g.name), sqlValue(enumWire(g.type)),
                        sqlValue(NullKeeping<StringListConverter>::toSql(g.proxies)),
                        sqlValue(NullKeeping<StringListConverter>::toSql(g.use)),
                        sqlValue(ProxyGroupsDao::definitionOf(g)), sqlValue(order ? order : g.order)});
}

// `groupOfRow` and `renameUse` read these columns by position; `use` is 5 and `definition` is 6.
const QString kSelect = QStringLiteral(
    "SELECT \"id\", \"profile_id\", \"name\", \"type\", \"proxies\", \"use\", \"definition\", \"order\" FROM "
    "\"proxy_groups\"");

ProxyGroup groupOfRow(const SqlRow& row) {
  return ProxyGroupsDao::groupOf(row.integer(0), row.integer(1), row.text(2), row.text(3),
                                 NullKeeping<StringListConverter>::fromSql(row.optionalText(4)),
                                 NullKeeping<StringListConverter>::fromSql(row.optionalText(5)), row.text(6),
                                 row.optionalText(7));
}

}  // namespace

QString ProxyGroupsDao::definitionOf(const ProxyGroup& group) {
  const Json full = ov::toJson(group);
  Json definition = Json::object();
  for (auto it = full.begin(); it != full.end(); ++it) {
    // Unset options are left out of the text instead of being stored as null. A group whose only
    // set option outside the columns is `use-position` yields an object with that single member.
    if (it.value().is_null()) continue;
    bool column = false;
    for (const char* key : kColumnKeys) column = column || it.key() == key;
    if (!column) definition[it.key()] = it.value();
  }
  return jsonText(definition);
}

ProxyGroup ProxyGroupsDao::groupOf(qint64 id, qint64 profileId, const QString& name, const QString& type,
                                   const std::optional<QList<QString>>& proxies,
                                   const std::optional<QList<QString>>& use, const QString& definition,
                                   const std::optional<QString>& order) {
  const QString label = QStringLiteral("proxy group options");
  // A definition that does not parse is replaced by an empty object, so the group still comes back
  // with its name, type, lists and order from the columns.
  const Json options = decodeOrRestoreDefault(
      label,
      [&] {
        Json j = parseJsonText(definition);
        // Valid JSON of another shape, such as a list, is turned into an error so that it takes
        // the same fallback as broken text.
        if (!j.is_object()) throw JsonReadError(QString(), QStringLiteral("expected a JSON object"));
        return j;
      },
      [] { return Json::object(); });
  // Column values overwrite members of the same name in the definition. An absent list or order is
  // set to null explicitly, so a stray member cannot show through.
  const auto withColumns = [&](Json j) {
    j["profileId"] = profileId;
    j["id"] = id;
    j["name"] = toUtf8(name);
    j["type"] = toUtf8(type);
    j["proxies"] = proxies ? JsonCodec<QList<QString>>::write(*proxies) : Json();
    j["use"] = use ? JsonCodec<QList<QString>>::write(*use) : Json();
    j["order"] = order ? Json(toUtf8(*order)) : Json();
    return j;
  };
  // The columns are added inside the callback, so each candidate object that is tried carries them
  // and salvage works on the options alone.
  return decodeSalvaging(label, options, [&](const Json& j) { return ov::fromJson<ProxyGroup>(withColumns(j)); });
}

QList<ProxyGroup> ProxyGroupsDao::query(SqliteConnection& c, qint64 profileId) {
  QList<ProxyGroup> out;
  // Groups without an order key come last. The keys are strings, unlike the integer positions of
  // profiles.
  c.select(kSelect + QStringLiteral(" WHERE \"profile_id\" = ? ORDER BY \"order\" IS NULL, \"order\""),
           {sqlValue(profileId)}, [&](const SqlRow& row) { out.append(groupOfRow(row)); });
  return out;
}

QList<ProxyGroup> ProxyGroupsDao::queryAll(SqliteConnection& c) {
  QList<ProxyGroup> out;
  // Sorted by key alone, so groups of different profiles can be interleaved.
  c.select(kSelect + QStringLiteral(" ORDER BY \"order\" IS NULL, \"order\""), {},
           [&](const SqlRow& row) { out.append(groupOfRow(row)); });
  return out;
}

// `except` is a profile id, not a group id. A name used in that profile is still returned when
// another profile has it too.
QList<QString> ProxyGroupsDao::names(SqliteConnection& c, std::optional<qint64> except) {
  QList<QString> out;
  const auto collect = [&](const SqlRow& row) { out.append(row.text(0)); };
  if (except)
    c.select(QStringLiteral("SELECT DISTINCT \"name\" FROM \"proxy_groups\" WHERE \"profile_id\" != ?"),
             {sqlValue(*except)}, collect);
  else
    c.select(QStringLiteral("SELECT DISTINCT \"name\" FROM \"proxy_groups\""), {}, collect);
  return out;
}

qint64 ProxyGroupsDao::profileGroupsCount(SqliteConnection& c, qint64 profileId) {
  return c.selectInteger(QStringLiteral("SELECT COUNT(*) FROM \"proxy_groups\" WHERE \"profile_id\" = ?"),
                         {sqlValue(profileId)})
      .value_or(0);
}

void ProxyGroupsDao::order(SqliteConnection& c, qint64 profileId, const QString& orderKey, const ProxyGroup& group) {
  // Writes the whole group, not just its key, so the caller must pass its current state; a group
  // not yet stored is inserted.
  upsert(c, group, profileId, orderKey);
}

void ProxyGroupsDao::delAll(SqliteConnection& c, const QSet<qint64>& groupIds) {
  QList<SqlValue> keys;
  for (qint64 id : groupIds) keys.append(sqlValue(id));
  deleteInChunks(c, QStringLiteral("proxy_groups"), QStringLiteral("id"), keys);
}

void ProxyGroupsDao::putAllWithBatch(SqliteConnection& c, const QList<ProxyGroup>& groups) {
  // The keys are generated together for the whole list and replace each group's own key by list
  // position. No fallback profile is passed below, so each group has to name its own.
  const QList<QString> keys = indexing().generateNKeys(int(groups.size()));
  for (qsizetype i = 0; i < groups.size(); ++i) upsert(c, groups[i], std::nullopt, keys[i]);
}

void ProxyGroupsDao::setAllWithBatch(SqliteConnection& c, const QList<ProxyGroup>& groups) {
  // The table is emptied before the groups are checked. A group without a profile then throws, and
  // only a surrounding transaction brings the old rows back.
  c.run(deleteAllSql(QStringLiteral("proxy_groups")));
  putAllWithBatch(c, groups);
}

void ProxyGroupsDao::setProfileGroupsWithBatch(SqliteConnection& c, qint64 profileId, const QList<ProxyGroup>& groups) {
  c.run(QStringLiteral("DELETE FROM \"proxy_groups\" WHERE \"profile_id\" = ?"), {sqlValue(profileId)});
  // Unlike `putAllWithBatch`, this keeps the groups' own order keys, and groups that name no
  // profile get `profileId`.
  for (const ProxyGroup& g : groups) upsert(c, g, profileId, std::nullopt);
}

void ProxyGroupsDao::rewrite(SqliteConnection& c, const QList<ProxyGroup>& groups,
                             const std::function<ProxyGroup(const ProxyGroup&)>& transform) {
  for (const ProxyGroup& group : groups) {
    const ProxyGroup changed = transform(group);
    // Groups that the transform leaves equal cost no statement.
    if (changed == group) continue;
    if (!changed.profileId)
      throw std::invalid_argument("The proxy group " + changed.name.toStdString() + " belongs to no profile");
    // The row is found by the id from before the transform, so the id itself may change: turning 7
    // into 9 sets 9 where the id is 7. Being a plain UPDATE, it inserts nothing when the row is
    // gone.
    c.run(QStringLiteral("UPDATE \"proxy_groups\" SET \"id\" = ?, \"profile_id\" = ?, \"name\" = ?, \"type\" = ?, "
                         "\"proxies\" = ?, \"use\" = ?, \"definition\" = ?, \"order\" = ? WHERE \"id\" = ?"),
          {sqlValue(changed.id), sqlValue(*changed.profileId), sqlValue(changed.name), sqlValue(enumWire(changed.type)),
           sqlValue(NullKeeping<StringListConverter>::toSql(changed.proxies)),
           sqlValue(NullKeeping<StringListConverter>::toSql(changed.use)), sqlValue(definitionOf(changed)),
           sqlValue(changed.order), sqlValue(group.id)});
  }
}

void ProxyGroupsDao::renameUse(SqliteConnection& c, const QList<qint64>& profileIds, const QString& newName,
                               const QString& oldName) {
  if (profileIds.isEmpty()) return;
  struct Change {
    qint64 id;
    QList<QString> use;
    std::optional<QString> definition;
  };
  // Changes are collected first and written after the select has ended, so no row is modified
  // while the query is still stepping over the table.
  QList<Change> changes;
  // The ids travel as one JSON array parameter, which keeps the statement the same for any number
  // of profiles.
  c.select(kSelect + QStringLiteral(" WHERE \"profile_id\" IN (SELECT value FROM json_each(?)) AND \"use\" IS NOT NULL"),
           {jsonArrayValue(profileIds)}, [&](const SqlRow& row) {
             QList<QString> use = StringListConverter::fromSql(row.text(5));
             // Checked on the list alone, so rows that do not use the name skip the full decoding
             // below.
             if (!use.contains(oldName)) return;
             const ProxyGroup group = groupOfRow(row);
             // Names are replaced in place: renaming "a" to "c" turns ["a", "b"] into ["c", "b"].
             for (QString& name : use)
               if (name == oldName) name = newName;
             Change change{row.integer(0), std::move(use), std::nullopt};
             // The positions in the definition are keyed by the same names, so they have to follow
             // the rename or they would no longer match `use`.
             if (group.usePosition && group.usePosition->contains(oldName)) {
               // The stored text is edited instead of being rebuilt from the decoded group, so its
               // other members stay as they were. A definition that cannot be parsed does not get
               // here, because its group decodes without positions.
               Json definition = parseJsonText(row.text(6));
               UsePositions renamed;
               // The map is rebuilt because a key changes; each position value is carried over.
               for (const auto& [name, position] : *group.usePosition) renamed.insert(name == oldName ? newName : name, position);
               definition["use-position"] = JsonCodec<UsePositions>::write(renamed);
               change.definition = jsonText(definition);
             }
             changes.append(std::move(change));
           });
  for (const Change& change : changes) {
    // The definition is written only when its positions changed; otherwise the stored text is left
    // untouched.
    if (change.definition)
      c.run(QStringLiteral("UPDATE \"proxy_groups\" SET \"use\" = ?, \"definition\" = ? WHERE \"id\" = ?"),
            {sqlValue(StringListConverter::toSql(change.use)), sqlValue(*change.definition), sqlValue(change.id)});
    else
      c.run(QStringLiteral("UPDATE \"proxy_groups\" SET \"use\" = ? WHERE \"id\" = ?"),
            {sqlValue(StringListConverter::toSql(change.use)), sqlValue(change.id)});
  }
}

QSet<qint64> ProxyGroupsDao::profileIdsUsing(SqliteConnection& c, const QString& providerName) {
  QSet<qint64> out;
  c.select(QStringLiteral("SELECT \"profile_id\", \"use\" FROM \"proxy_groups\" WHERE \"use\" IS NOT NULL"), {},
           [&](const SqlRow& row) {
             // The list is decoded and compared by whole name, so "a" does not match a group that
             // uses "ab". A profile with several matching groups appears once in the set.
             if (StringListConverter::fromSql(row.text(1)).contains(providerName)) out.insert(row.integer(0));
           });
  return out;
}

}  // namespace ov
