#pragma once

// The proxy_groups table: a group's id, profile, name, type, members, providers and order key
// have columns of their own; every other set field lives in the JSON object `definition`.

#include "app/database/sqlite.h"
#include "app/models/proxy_group.h"

#include <QList>

#include <functional>
#include <QSet>

namespace ov {

struct ProxyGroupsDao {
  // The profile's groups in list order; a damaged definition reads as default options.
  static QList<ProxyGroup> query(SqliteConnection& c, qint64 profileId);
  // The groups of every profile, in list order.
  static QList<ProxyGroup> queryAll(SqliteConnection& c);
  static QList<QString> names(SqliteConnection& c, std::optional<qint64> except = std::nullopt);
  static qint64 profileGroupsCount(SqliteConnection& c, qint64 profileId);
  // Upserts the whole group with the new key.
  static void order(SqliteConnection& c, qint64 profileId, const QString& orderKey, const ProxyGroup& group);
  static void delAll(SqliteConnection& c, const QSet<qint64>& groupIds);
  static void putAllWithBatch(SqliteConnection& c, const QList<ProxyGroup>& groups);
  static void setAllWithBatch(SqliteConnection& c, const QList<ProxyGroup>& groups);
  // Replaces the profile's groups; each keeps its own key (and its own profile id when set).
  static void setProfileGroupsWithBatch(SqliteConnection& c, qint64 profileId, const QList<ProxyGroup>& groups);

  // For each group: writes every column of `transform(group)` to the group's row, unless the
  // result equals the group. Run inside the caller's transaction.
  static void rewrite(SqliteConnection& c, const QList<ProxyGroup>& groups,
                      const std::function<ProxyGroup(const ProxyGroup&)>& transform);
  // Renames a proxy provider in the `use` lists of the listed profiles' groups, and in their
  // "use-position" entries; a group that does not use the old name is not written.
  static void renameUse(SqliteConnection& c, const QList<qint64>& profileIds, const QString& newName,
                        const QString& oldName);
  // The profiles with a group whose `use` list holds the provider name exactly.
  static QSet<qint64> profileIdsUsing(SqliteConnection& c, const QString& providerName);

  // The `definition` text of a group: its JSON form without the column keys and null values.
  static QString definitionOf(const ProxyGroup& group);
  // Reads a row's values back; the columns win over same-named keys inside `definition`.
  static ProxyGroup groupOf(qint64 id, qint64 profileId, const QString& name, const QString& type,
                            const std::optional<QList<QString>>& proxies, const std::optional<QList<QString>>& use,
                            const QString& definition, const std::optional<QString>& order);
};

}  // namespace ov
