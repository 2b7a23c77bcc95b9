/*
 * Stores profiles as rows and rebuilds them. Writes go through `put`, which binds the list from
 * `valuesOf` to one upsert keyed by id; full reads go through `readableRows`, with `profileOfRow`
 * decoding by column position. The column lists and these two functions therefore have to change
 * together. The batch methods run many statements without opening a transaction, so the caller
 * supplies one.
 */
#include "app/database/profiles_dao.h"

#include "app/database/converters.h"
#include "app/database/table_ops.h"
#include "app/models/protected_password.h"

namespace ov {

namespace {

// Every column but `match_target`, which is legacy: never written, left as it is on update.
const QStringList kWriteColumns = {
    QStringLiteral("id"), QStringLiteral("type"), QStringLiteral("label"), QStringLiteral("current_group_name"),
    QStringLiteral("url"), QStringLiteral("age_secret_key"), QStringLiteral("last_update_date"),
    QStringLiteral("extend_type"), QStringLiteral("script_id"), QStringLiteral("exit_targets"),
    QStringLiteral("auto_update_duration_millis"), QStringLiteral("subscription_info"),
    QStringLiteral("auto_update"), QStringLiteral("selected_map"), QStringLiteral("unfold_set"),
    QStringLiteral("order"), QStringLiteral("overrides")};

// The statement text is built on first use and then reused for each upsert.
const QString& upsert() {
  static const QString sql = upsertSql(QStringLiteral("profiles"), kWriteColumns, {QStringLiteral("id")});
  return sql;
}

// The position of a column here is the index `profileOfRow` reads, so a new column goes at the end
// or shifts the indexes there. `extend_type` is written but not read back, since `script_id`
// already tells the two cases apart.
const QString kSelect = QStringLiteral(
    "SELECT \"id\", \"type\", \"label\", \"current_group_name\", \"url\", \"age_secret_key\", "
    "\"last_update_date\", \"script_id\", \"exit_targets\", \"auto_update_duration_millis\", "
    "\"subscription_info\", \"auto_update\", \"selected_map\", \"unfold_set\", \"order\", \"overrides\" "
    "FROM \"profiles\"");

// The sealed text that the profile record itself stores; NULL for no key.
SqlValue sealedKey(const Profile& profile) {
  // With neither an opened nor a locked key there is nothing to seal, so the profile is not
  // serialised at all.
  if (profile.ageSecretKey.isEmpty() && profile.lockedAgeSecretKey.isEmpty()) return sqlNull();
  // Seals (or throws rather than store the key in the clear); a key that did not open here is
  // written back as the sealed text it was read as.
  const Json json = profile.toJson();
  const auto it = json.find("protectedAgeSecretKey");
  if (it == json.end() || !it->is_string() || it->get<std::string>().empty()) return sqlNull();
  return fromUtf8(it->get_ref<const std::string&>());
}

Profile profileOfRow(const SqlRow& row) {
  Profile p;
  p.id = row.integer(0);
  p.type = enumColumn<ProfileType>(row, 1);
  p.label = row.text(2);
  p.currentGroupName = row.optionalText(3);
  p.url = row.text(4);
  // The column text is wrapped in a one-member object so that the stored-secret reader can be used
  // on it. The outcome fills both the plain and the locked field, and `sealedKey` relies on the
  // locked one to write an unopened key back.
  if (const auto sealed = row.optionalText(5)) {
    const StoredPassword key =
        readStoredSecret(Json{{"protectedAgeSecretKey", toUtf8(*sealed)}}, "protectedAgeSecretKey", "ageSecretKey");
    p.ageSecretKey = key.password;
    p.lockedAgeSecretKey = key.locked;
  }
  // The column holds whole seconds, so 1700000000 becomes 1700000000000 ms. NULL leaves the date
  // unset.
  if (const auto seconds = row.optionalInteger(6))
    p.lastUpdateDate = DateTime::fromMillisecondsSinceEpoch(*seconds * 1000, false);
  p.scriptId = row.optionalInteger(7);
  // NULL reads as an empty map here, and `overrides` falls back to its default in the same way.
  p.exitTargets = NullKeeping<StringMapConverter>::fromSql(row.optionalText(8)).value_or(OrderedMap<QString, QString>());
  p.autoUpdateDuration = Duration(std::chrono::milliseconds(row.integer(9)));
  p.subscriptionInfo = SubscriptionInfoConverter::fromSql(row.optionalText(10));
  p.autoUpdate = row.boolean(11);
  p.selectedMap = StringMapConverter::fromSql(row.text(12));
  p.unfoldSet = StringSetConverter::fromSql(row.text(13));
  p.order = row.optionalInteger(14);
  p.overrides = ProfileOverridesConverter::fromSql(row.optionalText(15)).value_or(ProfileOverrides());
  return p;
}

// `order`, when given, wins over the profile's own; when both are absent the column becomes NULL
// and the row sorts last.
QList<SqlValue> valuesOf(const Profile& p, std::optional<qint64> order) {
  std::optional<qint64> seconds;
  if (p.lastUpdateDate) {
    const qint64 ms = p.lastUpdateDate->millisecondsSinceEpoch();
    // Plain division would round negative times toward zero. With this formula -1 ms gives -1 s,
    // -1000 ms gives -1 s and -1001 ms gives -2 s, while 1999 ms gives 1 s.
    seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);  // whole seconds, toward the past
  }
  // The values follow `kWriteColumns` one for one. The eighth, `extend_type`, is derived from
  // whether a script id is set.
  return {sqlValue(p.id),
          sqlValue(enumName(p.type)),
          sqlValue(p.label),
          sqlValue(p.currentGroupName),
          sqlValue(p.url),
          sealedKey(p),
          sqlValue(seconds),
          sqlValue(p.scriptId ? QStringLiteral("script") : QStringLiteral("standard")),
          sqlValue(p.scriptId),
          sqlValue(StringMapConverter::toSql(p.exitTargets)),
          sqlValue(qint64(p.autoUpdateDuration.inMicroseconds() / 1000)),
          sqlValue(SubscriptionInfoConverter::toSql(p.subscriptionInfo)),
          sqlValue(p.autoUpdate),
          sqlValue(StringMapConverter::toSql(p.selectedMap)),
          sqlValue(StringSetConverter::toSql(p.unfoldSet)),
          sqlValue(order ? order : p.order),
          sqlValue(ProfileOverridesConverter::toSql(p.overrides))};
}

QList<qint64> integers(SqliteConnection& c, const QString& sql) {
  QList<qint64> out;
  c.select(sql, {}, [&](const SqlRow& row) { out.append(row.integer(0)); });
  return out;
}

}  // namespace

QList<Profile> ProfilesDao::query(SqliteConnection& c) {
  // `"order" IS NULL` is 0 or 1, which puts rows without an order last; the id settles ties.
  // `compare` has to keep the same rule.
  return readableRows<Profile>(c, QStringLiteral("profiles"),
                               kSelect + QStringLiteral(" ORDER BY \"order\" IS NULL, \"order\", \"id\""), {},
                               profileOfRow);
}

std::optional<Profile> ProfilesDao::get(SqliteConnection& c, qint64 id) {
  const auto rows = readableRows<Profile>(c, QStringLiteral("profiles"), kSelect + QStringLiteral(" WHERE \"id\" = ?"),
                                          {sqlValue(id)}, profileOfRow);
  if (rows.isEmpty()) return std::nullopt;
  return rows.first();
}

QList<qint64> ProfilesDao::ids(SqliteConnection& c) { return integers(c, QStringLiteral("SELECT \"id\" FROM \"profiles\"")); }

QList<qint64> ProfilesDao::customIds(SqliteConnection& c) {
  // The literal has to equal the type name that `valuesOf` writes for such profiles.
  return integers(c, QStringLiteral("SELECT \"id\" FROM \"profiles\" WHERE \"type\" = 'custom'"));
}

int ProfilesDao::compare(const Profile& a, const Profile& b) {
  // Orders 2 and 5 give -1. Equal orders, or none on either side, fall through to the ids, and a
  // profile with an order comes before one without.
  if (a.order && b.order && *a.order != *b.order) return *a.order < *b.order ? -1 : 1;
  if (a.order.has_value() != b.order.has_value()) return a.order ? -1 : 1;
  return a.id < b.id ? -1 : (a.id > b.id ? 1 : 0);
}

void ProfilesDao::put(SqliteConnection& c, const Profile& profile, std::optional<qint64> order) {
  c.run(upsert(), valuesOf(profile, order));
}

void ProfilesDao::putAllWithBatch(SqliteConnection& c, const QList<Profile>& profiles) {
  // Sealing a key can throw midway, with earlier profiles already written; the caller's
  // transaction undoes them.
  for (const Profile& p : profiles) put(c, p);
}

// Upserts first and then deletes what is left over, instead of emptying the table, because
// surviving rows must keep their `match_target`. With ids 1, 2, 3 stored and the list [3, 1], row
// 3 gets order 0, row 1 gets order 1 and row 2 is deleted. An empty list removes every row.
void ProfilesDao::setAllWithBatch(SqliteConnection& c, const QList<Profile>& profiles) {
  QSet<qint64> kept;
  for (qsizetype i = 0; i < profiles.size(); ++i) {
    put(c, profiles[i], qint64(i));
    kept.insert(profiles[i].id);
  }
  QList<SqlValue> stale;
  for (qint64 id : ids(c))
    if (!kept.contains(id)) stale.append(sqlValue(id));
  deleteInChunks(c, QStringLiteral("profiles"), QStringLiteral("id"), stale);
}

}  // namespace ov
