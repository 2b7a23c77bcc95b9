#pragma once

// The custom_proxies table (a proxy's whole definition as JSON, its order key and the options
// its editor keeps on show) and proxy_dialers (which proxy dials through which target, per
// custom profile).

#include "app/database/sqlite.h"
#include "app/models/custom_proxy.h"
#include "app/models/proxy_dialer.h"

#include <QHash>
#include <QList>
#include <QSet>

namespace ov {

struct CustomProxiesDao {
  // Every decodable proxy in list order; unreadable rows skipped.
  static QList<CustomProxy> query(SqliteConnection& c);
  static void order(SqliteConnection& c, const QString& orderKey, const CustomProxy& proxy);
  static void put(SqliteConnection& c, const CustomProxy& proxy);
  // Their dialer rows go by cascade. Run in a transaction.
  static void delAll(SqliteConnection& c, const QSet<qint64>& proxyIds);
  static void putAllWithBatch(SqliteConnection& c, const QList<CustomProxy>& proxies);
  static void setAllWithBatch(SqliteConnection& c, const QList<CustomProxy>& proxies);
};

struct ProxyDialersDao {
  static QList<ProxyDialer> query(SqliteConnection& c, qint64 profileId);
  static QList<ProxyDialer> queryAll(SqliteConnection& c);
  // No target: the row is deleted.
  static void set(SqliteConnection& c, qint64 profileId, qint64 proxyId, const std::optional<QString>& target);
  static void setProfileDialersWithBatch(SqliteConnection& c, qint64 profileId,
                                         const QList<std::pair<qint64, QString>>& targets);
  static QHash<qint64, QSet<QString>> targetsNaming(SqliteConnection& c, const QSet<QString>& names);
  static qint64 renameTarget(SqliteConnection& c, qint64 profileId, const QString& newName, const QString& oldName);
  static void putAllWithBatch(SqliteConnection& c, const QList<ProxyDialer>& dialers);
  static void setAllWithBatch(SqliteConnection& c, const QList<ProxyDialer>& dialers);
};

}  // namespace ov
