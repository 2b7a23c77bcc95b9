#include "app/database/proxy_groups_dao.h"

#include "app/common/converter.h"
#include "app/common/indexing.h"
#include "app/database/converters.h"
#include "app/database/table_ops.h"

namespace ov {

namespace {

const char* const kColumnKeys[] = {"profileId", "id", "name", "type", "proxies", "use", "order"};

const QString& upsertGroup() {
  static const QString sql = upsertSql(
      QStringLiteral("proxy_groups"),
      {QStringLiteral("id"), QStringLiteral("profile_id"), QStringLiteral("name"), QStringLiteral("type"),
       QStringLiteral("proxies"), QStringLiteral("use"), QStringLiteral("definition"), QStringLiteral("order")},
      {QStringLiteral("id")});
  return sql;
}

void upsert(SqliteConnection& c, const ProxyGroup& g, std::optional<qint64> profileId,
            const std::optional<QString>& order) {
  const std::optional<qint64> owner = g.profileId ? g.profileId : profileId;
  if (!owner) throw std::invalid_argument("The proxy group " + g.name.toStdString() + " belongs to no profile");
  c.run(upsertGroup(), {sqlValue(g.id), sqlValue(*owner), sqlValue(g.name), sqlValue(enumWire(g.type)),
                        sqlValue(NullKeeping<StringListConverter>::toSql(g.proxies)),
                        sqlValue(NullKeeping<StringListConverter>::toSql(g.use)),
                        sqlValue(ProxyGroupsDao::definitionOf(g)), sqlValue(order ? order : g.order)});
}

const QString kSelect = QStringLiteral(
    "SELECT \"id\", \"profile_id\", \"name\", \"type\", \"proxies\", \"use\", \"definition\", \"order\" FROM "
    "\"proxy_groups\"");

}  // namespace

QString ProxyGroupsDao::definitionOf(const ProxyGroup& group) {
  const Json full = ov::toJson(group);
  Json definition = Json::object();
  for (auto it = full.begin(); it != full.end(); ++it) {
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
  const Json options = decodeOrRestoreDefault(
      label,
      [&] {
        Json j = parseJsonText(definition);
        if (!j.is_object()) throw JsonReadError(QString(), QStringLiteral("expected a JSON object"));
        return j;
      },
      [] { return Json::object(); });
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
  return decodeSalvaging(label, options, [&](const Json& j) { return ov::fromJson<ProxyGroup>(withColumns(j)); });
}

QList<ProxyGroup> ProxyGroupsDao::query(SqliteConnection& c, qint64 profileId) {
  QList<ProxyGroup> out;
  c.select(kSelect + QStringLiteral(" WHERE \"profile_id\" = ? ORDER BY \"order\" IS NULL, \"order\""),
           {sqlValue(profileId)}, [&](const SqlRow& row) {
             out.append(groupOf(row.integer(0), row.integer(1), row.text(2), row.text(3),
                                NullKeeping<StringListConverter>::fromSql(row.optionalText(4)),
                                NullKeeping<StringListConverter>::fromSql(row.optionalText(5)), row.text(6),
                                row.optionalText(7)));
           });
  return out;
}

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
  upsert(c, group, profileId, orderKey);
}

void ProxyGroupsDao::delAll(SqliteConnection& c, const QSet<qint64>& groupIds) {
  QList<SqlValue> keys;
  for (qint64 id : groupIds) keys.append(sqlValue(id));
  deleteInChunks(c, QStringLiteral("proxy_groups"), QStringLiteral("id"), keys);
}

void ProxyGroupsDao::putAllWithBatch(SqliteConnection& c, const QList<ProxyGroup>& groups) {
  const QList<QString> keys = indexing().generateNKeys(int(groups.size()));
  for (qsizetype i = 0; i < groups.size(); ++i) upsert(c, groups[i], std::nullopt, keys[i]);
}

void ProxyGroupsDao::setAllWithBatch(SqliteConnection& c, const QList<ProxyGroup>& groups) {
  c.run(QStringLiteral("DELETE FROM \"proxy_groups\""));
  putAllWithBatch(c, groups);
}

void ProxyGroupsDao::setProfileGroupsWithBatch(SqliteConnection& c, qint64 profileId, const QList<ProxyGroup>& groups) {
  c.run(QStringLiteral("DELETE FROM \"proxy_groups\" WHERE \"profile_id\" = ?"), {sqlValue(profileId)});
  for (const ProxyGroup& g : groups) upsert(c, g, profileId, std::nullopt);
}

}  // namespace ov
