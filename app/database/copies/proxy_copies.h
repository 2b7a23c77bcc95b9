#pragma once

// The copies the custom profile editor keeps about groups and proxies: one custom profile's
// proxy groups, the custom proxies shared by all custom profiles, and one profile's dialer
// targets. A new name for a group or a custom proxy is carried through the custom profiles
// that use it (members, default picks, empty fallbacks, rule targets, dialer targets,
// overrides and picks) in one transaction, as one step of the profiles copy's chain.

#include "app/database/copies/optimistic_copy.h"
#include "app/database/copies/profiles_copy.h"
#include "app/models/custom_proxy.h"
#include "app/models/proxy_group.h"

#include <QHash>
#include <QList>

#include <optional>

namespace ov {

// The database part of renaming one name inside one custom profile, inside the caller's
// transaction: its groups' members, defaults and fallbacks, its rule and dialer targets. Gives
// the rewrite of the profile's overrides and picks, or none when the name is a proxy's
// (`group` false) and the profile has a group of the old or the new name.
std::optional<ProfileRewrite> renameProxyIn(SqliteConnection& c, qint64 profileId, const QString& newName,
                                            const QString& oldName, bool group);

// Records an icon address as used now.
void recordIconUse(SqliteConnection& c, const QString& url);

class ProxyGroups final : public OptimisticCopy<QList<ProxyGroup>> {
 public:
  ProxyGroups(Database& database, Profiles& profiles, qint64 profileId);
  ProxyGroups(qint64 profileId, Profiles& profiles, CopyWriteRunner run, Reader reader);

  // False, with nothing changed, when another group of the profile has the name.
  bool put(ProxyGroup group);
  void setAll(QList<ProxyGroup> groups);
  void order(int oldIndex, int newIndex);
  void insertAfterEach(const QHash<qint64, ProxyGroup>& after);
  void delAll(const QList<qint64>& ids);

 private:
  Write transactionOf(std::function<void(SqliteConnection&)> body) const;
  qint64 _profileId;
  Profiles& _profiles;
  CopyWriteRunner _run;
};

class CustomProxies final : public OptimisticCopy<QList<CustomProxy>> {
 public:
  CustomProxies(Database& database, Profiles& profiles);
  CustomProxies(Profiles& profiles, CopyWriteRunner run, Reader reader);

  void put(CustomProxy proxy);
  void putAll(QList<CustomProxy> proxies);
  void setAll(QList<CustomProxy> proxies);
  void order(int oldIndex, int newIndex);
  void delAll(const QList<qint64>& ids);

 private:
  Write transactionOf(std::function<void(SqliteConnection&)> body) const;
  Profiles& _profiles;
  CopyWriteRunner _run;
};

// Custom proxy id to the name it dials through, in the order read.
using DialerTargets = QList<std::pair<qint64, QString>>;

class ProxyDialers final : public OptimisticCopy<DialerTargets> {
 public:
  ProxyDialers(Database& database, qint64 profileId);
  ProxyDialers(qint64 profileId, CopyWriteRunner run, Reader reader);
  // No target removes the entry; a new entry goes last.
  void set(qint64 proxyId, const std::optional<QString>& target);
  void setAll(DialerTargets targets);

 private:
  qint64 _profileId;
  CopyWriteRunner _run;
};

}  // namespace ov
