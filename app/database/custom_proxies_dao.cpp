/*
 * Stores custom proxies and their per-profile dialer targets, turning models into bound values on
 * the way in and rows into models on the way out. Row writes for each table share one upsert, so
 * single puts, batches and full replacements store a row the same way. Everything runs on the
 * caller's connection, and no transaction is opened here: a batch is all or nothing only inside
 * the caller's. Dialer rows depend on their proxies, so proxies are written first.
 */
#include "app/database/custom_proxies_dao.h"

#include "app/common/indexing.h"
#include "app/database/converters.h"
#include "app/database/table_ops.h"

namespace ov {

namespace {

// The statement text is built on the first call and reused. The bound values in `upsert` must
// follow this column order.
const QString& upsertProxy() {
  static const QString sql = upsertSql(QStringLiteral("custom_proxies"),
                                       {QStringLiteral("id"), QStringLiteral("definition"), QStringLiteral("order"),
                                        QStringLiteral("empty_options")},
                                       {QStringLiteral("id")});
  return sql;
}

const QString& upsertDialer() {
  static const QString sql = upsertSql(QStringLiteral("proxy_dialers"),
                                       {QStringLiteral("profile_id"), QStringLiteral("proxy_id"), QStringLiteral("target")},
                                       {QStringLiteral("profile_id"), QStringLiteral("proxy_id")});
  return sql;
}

// The key is passed apart from `p.order`, so a caller can store a new key without changing the
// proxy, while `put` stores the proxy's own.
void upsert(SqliteConnection& c, const CustomProxy& p, const std::optional<QString>& order) {
  OrderedSet<QString> names;
  for (ProxyField f : p.emptyOptions) names.insert(enumName(f));
  c.run(upsertProxy(), {sqlValue(p.id), sqlValue(JsonMapConverter::toSql(p.definition)), sqlValue(order),
                        sqlValue(StringSetConverter::toSql(names))});
}

// Column positions follow the select list in `query`; change both together.
CustomProxy proxyOfRow(const SqlRow& row) {
  CustomProxy p;
  p.id = row.integer(0);
  p.definition = JsonMapConverter::fromSql(row.text(1));
  p.order = row.optionalText(2);
  // A NULL column leaves the options empty. A stored name that matches no ProxyField is dropped,
  // and the next upsert of that proxy then stores the set without it.
  if (const auto names = NullKeeping<StringSetConverter>::fromSql(row.optionalText(3))) {
    for (const QString& name : *names)
      if (const auto field = enumFromName<ProxyField>(name.toStdString())) p.emptyOptions.insert(*field);
  }
  return p;
}

void putDialer(SqliteConnection& c, qint64 profileId, qint64 proxyId, const QString& target) {
  c.run(upsertDialer(), {sqlValue(profileId), sqlValue(proxyId), sqlValue(target)});
}

}  // namespace

QList<CustomProxy> CustomProxiesDao::query(SqliteConnection& c) {
  // SQLite sorts NULL first by default. The `IS NULL` term is 0 for a keyed row and 1 for an
  // unkeyed one, so keys b, NULL, a come back as a, b, NULL.
  return readableRows<CustomProxy>(
      c, QStringLiteral("custom_proxies"),
      QStringLiteral("SELECT \"id\", \"definition\", \"order\", \"empty_options\" FROM \"custom_proxies\" ORDER BY "
                     "\"order\" IS NULL, \"order\""),
      {}, proxyOfRow);
}

// This writes the whole row, not just the key, so `proxy` must hold the current definition and
// options or older ones are stored over them.
void CustomProxiesDao::order(SqliteConnection& c, const QString& orderKey, const CustomProxy& proxy) {
  upsert(c, proxy, orderKey);
}

void CustomProxiesDao::put(SqliteConnection& c, const CustomProxy& proxy) { upsert(c, proxy, proxy.order); }

void CustomProxiesDao::delAll(SqliteConnection& c, const QSet<qint64>& proxyIds) {
  QList<SqlValue> keys;
  for (qint64 id : proxyIds) keys.append(sqlValue(id));
  deleteInChunks(c, QStringLiteral("custom_proxies"), QStringLiteral("id"), keys);
}

void CustomProxiesDao::putAllWithBatch(SqliteConnection& c, const QList<CustomProxy>& proxies) {
  for (const CustomProxy& p : proxies) put(c, p);
}

void CustomProxiesDao::setAllWithBatch(SqliteConnection& c, const QList<CustomProxy>& proxies) {
  // Keys are made before the delete, so a failure here leaves the table untouched. They follow the
  // list's order, and the proxies' own keys are ignored.
  const QList<QString> keys = indexing().generateNKeys(int(proxies.size()));
  // Dialer rows go with their proxies by cascade, even where the same id is inserted again below,
  // so dialers to be kept must be written after this call.
  c.run(deleteAllSql(QStringLiteral("custom_proxies")));
  for (qsizetype i = 0; i < proxies.size(); ++i) upsert(c, proxies[i], keys[i]);
}

namespace {
// Both dialer queries share this column list, which `dialerOfRow` reads by position. It has no
// ORDER BY, so callers must not rely on a particular row order.
const QString kDialersSelect = QStringLiteral("SELECT \"profile_id\", \"proxy_id\", \"target\" FROM \"proxy_dialers\"");
ProxyDialer dialerOfRow(const SqlRow& row) { return ProxyDialer{row.integer(0), row.integer(1), row.text(2)}; }
}  // namespace

QList<ProxyDialer> ProxyDialersDao::query(SqliteConnection& c, qint64 profileId) {
  return readableRows<ProxyDialer>(c, QStringLiteral("proxy_dialers"),
                                   kDialersSelect + QStringLiteral(" WHERE \"profile_id\" = ?"), {sqlValue(profileId)},
                                   dialerOfRow);
}

QList<ProxyDialer> ProxyDialersDao::queryAll(SqliteConnection& c) {
  return readableRows<ProxyDialer>(c, QStringLiteral("proxy_dialers"), kDialersSelect, {}, dialerOfRow);
}

void ProxyDialersDao::set(SqliteConnection& c, qint64 profileId, qint64 proxyId, const std::optional<QString>& target) {
  // Only a missing target deletes the row; an empty string is stored as a target.
  if (target) {
    putDialer(c, profileId, proxyId, *target);
  } else {
    c.run(QStringLiteral("DELETE FROM \"proxy_dialers\" WHERE \"profile_id\" = ? AND \"proxy_id\" = ?"),
          {sqlValue(profileId), sqlValue(proxyId)});
  }
}

void ProxyDialersDao::setProfileDialersWithBatch(SqliteConnection& c, qint64 profileId,
                                                 const QList<std::pair<qint64, QString>>& targets) {
  // Clearing first removes entries that are absent from `targets`, so an empty list leaves the
  // profile with none. If a proxy id comes twice, the later target wins through the upsert.
  c.run(QStringLiteral("DELETE FROM \"proxy_dialers\" WHERE \"profile_id\" = ?"), {sqlValue(profileId)});
  for (const auto& [proxyId, target] : targets) putDialer(c, profileId, proxyId, target);
}

QHash<qint64, QSet<QString>> ProxyDialersDao::targetsNaming(SqliteConnection& c, const QSet<QString>& names) {
  QHash<qint64, QSet<QString>> out;
  if (names.isEmpty()) return out;
  // The names travel as one JSON array in a single bound parameter, so the SQL text stays the same
  // for any number of names and no name needs quoting.
  Json array = Json::array();
  for (const QString& n : names) array.push_back(toUtf8(n));
  // Several proxies of a profile may share a target, and DISTINCT returns that pair once. With
  // names A and B, rows (1, A), (1, A), (2, B) give 1: {A} and 2: {B}; a profile without a match
  // gets no entry.
  c.select(QStringLiteral("SELECT DISTINCT \"profile_id\", \"target\" FROM \"proxy_dialers\" WHERE \"target\" IN "
                          "(SELECT value FROM json_each(?))"),
           {sqlValue(jsonText(array))}, [&](const SqlRow& row) { out[row.integer(0)].insert(row.text(1)); });
  return out;
}

// Limited to one profile, because the same name in another profile may mean a different group or
// proxy there.
qint64 ProxyDialersDao::renameTarget(SqliteConnection& c, qint64 profileId, const QString& newName, const QString& oldName) {
  return c.run(QStringLiteral("UPDATE \"proxy_dialers\" SET \"target\" = ? WHERE \"profile_id\" = ? AND \"target\" = ?"),
               {sqlValue(newName), sqlValue(profileId), sqlValue(oldName)});
}

// Adds to or updates what is stored; rows not in `dialers` stay.
void ProxyDialersDao::putAllWithBatch(SqliteConnection& c, const QList<ProxyDialer>& dialers) {
  for (const ProxyDialer& d : dialers) putDialer(c, d.profileId, d.proxyId, d.target);
}

// Replaces the dialers of all profiles, not only of those that occur in `dialers`.
void ProxyDialersDao::setAllWithBatch(SqliteConnection& c, const QList<ProxyDialer>& dialers) {
  c.run(deleteAllSql(QStringLiteral("proxy_dialers")));
  putAllWithBatch(c, dialers);
}

}  // namespace ov
