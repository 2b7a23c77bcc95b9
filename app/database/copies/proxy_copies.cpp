#include "app/database/copies/proxy_copies.h"

#include "app/common/clock.h"
#include "app/common/indexing.h"
#include "app/database/copies/list_ops.h"
#include "app/database/custom_proxies_dao.h"
#include "app/database/profiles_dao.h"
#include "app/database/proxy_groups_dao.h"
#include "app/database/rules_dao.h"
#include "app/models/references.h"

#include <QSet>

namespace ov {

using copies::keyAt;
using copies::lastKey;
using copies::moved;

void recordIconUse(SqliteConnection& c, const QString& url) {
  // No data access of the icon records exists yet: the upsert is written here.
  c.run(QStringLiteral("INSERT INTO icon_records (url, last_accessed) VALUES (?, ?) ON CONFLICT (url) DO UPDATE SET "
                       "last_accessed = excluded.last_accessed"),
        {sqlValue(url), sqlValue(appClock().nowMillis() / 1000)});
}

std::optional<ProfileRewrite> renameProxyIn(SqliteConnection& c, qint64 profileId, const QString& newName,
                                            const QString& oldName, bool group) {
  const QList<ProxyGroup> groups = ProxyGroupsDao::query(c, profileId);
  if (!group)
    for (const ProxyGroup& g : groups)
      if (g.name == oldName || g.name == newName) return std::nullopt;
  RenameMap renames;
  renames.insert(oldName, newName);
  QList<ProxyGroup> changed;
  OrderedMap<QString, QList<QString>> membersBefore;
  for (const ProxyGroup& g : groups) {
    membersBefore.insert(g.name, g.proxies.value_or(QList<QString>()));
    ProxyGroup r = ProxyGroupReferences::renamedProxies(g, renames);
    if (!(r == g)) changed << r;
  }
  if (!changed.isEmpty()) ProxyGroupsDao::putAllWithBatch(c, changed);
  RulesDao::renameRuleTarget(c, profileId, newName, oldName);
  ProxyDialersDao::renameTarget(c, profileId, newName, oldName);
  return [renames, group, membersBefore](const Profile& p) {
    Profile r = p;
    r.overrides = ProfileOverridesReferences::renamedProxies(p.overrides, renames);
    return ProfileReferences::renamedPicks(r, renames, group, membersBefore);
  };
}

// Proxy groups

ProxyGroups::ProxyGroups(Database& database, Profiles& profiles, qint64 profileId)
    : ProxyGroups(profileId, profiles, databaseWriteRunner(database),
                  [&database, profileId]() -> QCoro::Task<QList<ProxyGroup>> { return database.readApart(
                        [profileId](SqliteConnection& c) { return ProxyGroupsDao::query(c, profileId); }); }) {}

ProxyGroups::ProxyGroups(qint64 profileId, Profiles& profiles, CopyWriteRunner run, Reader reader)
    : _profileId(profileId), _profiles(profiles), _run(std::move(run)) {
  settled(std::move(reader));
}

OptimisticCopy<QList<ProxyGroup>>::Write ProxyGroups::transactionOf(std::function<void(SqliteConnection&)> body) const {
  return [run = _run, body = std::move(body)]() { return run(body); };
}

bool ProxyGroups::put(ProxyGroup group) {
  const QList<ProxyGroup>& list = value();
  qsizetype at = -1;
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (list[i].id == group.id) {
      at = i;
    } else if (list[i].name == group.name) {
      return false;
    }
  }
  const std::optional<QString> oldName =
      at >= 0 && list[at].name != group.name ? std::optional<QString>(list[at].name) : std::nullopt;
  const std::optional<QString> icon = group.icon && !group.icon->isEmpty() ? group.icon : std::nullopt;
  QList<ProxyGroup> next;
  RenameMap renames;
  if (oldName) renames.insert(*oldName, group.name);
  for (const ProxyGroup& g : list) next << (oldName ? ProxyGroupReferences::renamedProxies(g, renames) : g);
  group.profileId = _profileId;
  if (at < 0) {
    group.order = indexing().generateKeyBetween(lastKey(list), std::nullopt);
    next << group;
  } else {
    next[at] = group;
  }
  auto write = [group, icon](SqliteConnection& c) {
    if (icon) recordIconUse(c, *icon);
    ProxyGroupsDao::putAllWithBatch(c, {group});
  };
  if (!oldName) {
    optimistic(std::move(next), transactionOf(write));
    return true;
  }
  const qint64 profileId = _profileId;
  const QString newName = group.name;
  const QString old = *oldName;
  Profiles& profiles = _profiles;
  optimistic(std::move(next), [&profiles, profileId, newName, old, write]() {
    return profiles.rewriteCustom([profileId, newName, old, write](SqliteConnection& c) {
      const std::optional<ProfileRewrite> rewrite = renameProxyIn(c, profileId, newName, old, true);
      write(c);
      ProfileRewrites out;
      if (rewrite) out.append({profileId, *rewrite});
      return out;
    });
  });
  return true;
}

void ProxyGroups::setAll(QList<ProxyGroup> groups) {
  const QList<QString> keys = indexing().generateNKeys(int(groups.size()));
  for (qsizetype i = 0; i < groups.size(); ++i) {
    groups[i].profileId = _profileId;
    groups[i].order = keys[i];
  }
  const qint64 profileId = _profileId;
  optimistic(groups, transactionOf([profileId, groups](SqliteConnection& c) {
               ProxyGroupsDao::setProfileGroupsWithBatch(c, profileId, groups);
             }));
}

void ProxyGroups::order(int oldIndex, int newIndex) {
  ProxyGroup before;
  QString key;
  std::optional<QList<ProxyGroup>> next = moved(value(), oldIndex, newIndex, before, key);
  if (!next) return;
  const qint64 profileId = _profileId;
  optimistic(std::move(*next), transactionOf([profileId, key, before](SqliteConnection& c) {
               ProxyGroupsDao::order(c, profileId, key, before);
             }));
}

void ProxyGroups::insertAfterEach(const QHash<qint64, ProxyGroup>& after) {
  QList<ProxyGroup> added;
  const qint64 profileId = _profileId;
  QList<ProxyGroup> next =
      copies::insertedAfterEach(value(), after, added, [profileId](ProxyGroup& g) { g.profileId = profileId; });
  if (added.isEmpty()) return;
  // Each copy keeps the key between its source and the next group; a batch put would renumber them.
  optimistic(std::move(next), transactionOf([added, profileId](SqliteConnection& c) {
    for (const ProxyGroup& g : added) ProxyGroupsDao::order(c, profileId, *g.order, g);
  }));
}

void ProxyGroups::delAll(const QList<qint64>& ids) {
  const QSet<qint64> gone(ids.begin(), ids.end());
  optimistic(copies::withoutIds(value(), gone),
             transactionOf([gone](SqliteConnection& c) { ProxyGroupsDao::delAll(c, gone); }));
}

// Custom proxies

CustomProxies::CustomProxies(Database& database, Profiles& profiles)
    : CustomProxies(profiles, databaseWriteRunner(database), [&database]() -> QCoro::Task<QList<CustomProxy>> { return database.readApart([](SqliteConnection& c) { return CustomProxiesDao::query(c); }); }) {}

CustomProxies::CustomProxies(Profiles& profiles, CopyWriteRunner run, Reader reader)
    : _profiles(profiles), _run(std::move(run)) {
  settled(std::move(reader));
}

OptimisticCopy<QList<CustomProxy>>::Write CustomProxies::transactionOf(
    std::function<void(SqliteConnection&)> body) const {
  return [run = _run, body = std::move(body)]() { return run(body); };
}

void CustomProxies::put(CustomProxy proxy) {
  const QList<CustomProxy>& list = value();
  qsizetype at = -1;
  for (qsizetype i = 0; i < list.size(); ++i)
    if (list[i].id == proxy.id) at = i;
  const QString newName = proxy.name();
  const std::optional<QString> oldName =
      at >= 0 && list[at].name() != newName ? std::optional<QString>(list[at].name()) : std::nullopt;
  QList<CustomProxy> next = list;
  if (at < 0) {
    proxy.order = indexing().generateKeyBetween(lastKey(list), std::nullopt);
    next << proxy;
  } else {
    next[at] = proxy;
  }
  if (!oldName) {
    optimistic(std::move(next), transactionOf([proxy](SqliteConnection& c) { CustomProxiesDao::put(c, proxy); }));
    return;
  }
  const QString old = *oldName;
  Profiles& profiles = _profiles;
  optimistic(std::move(next), [&profiles, proxy, newName, old]() {
    return profiles.rewriteCustom([proxy, newName, old](SqliteConnection& c) {
      ProfileRewrites out;
      for (qint64 id : ProfilesDao::customIds(c))
        if (const auto rewrite = renameProxyIn(c, id, newName, old, false)) out.append({id, *rewrite});
      CustomProxiesDao::put(c, proxy);
      return out;
    });
  });
}

void CustomProxies::putAll(QList<CustomProxy> proxies) {
  if (proxies.isEmpty()) return;
  const QList<CustomProxy>& list = value();
  const QList<QString> keys = indexing().generateNKeysBetween(lastKey(list), std::nullopt, int(proxies.size()));
  for (qsizetype i = 0; i < proxies.size(); ++i) proxies[i].order = keys[i];
  QList<CustomProxy> next = list;
  next.append(proxies);
  optimistic(std::move(next),
             transactionOf([proxies](SqliteConnection& c) { CustomProxiesDao::putAllWithBatch(c, proxies); }));
}

void CustomProxies::setAll(QList<CustomProxy> proxies) {
  const QList<QString> keys = indexing().generateNKeys(int(proxies.size()));
  QSet<qint64> kept;
  for (qsizetype i = 0; i < proxies.size(); ++i) {
    proxies[i].order = keys[i];
    kept.insert(proxies[i].id);
  }
  QSet<qint64> gone;
  for (const CustomProxy& p : value())
    if (!kept.contains(p.id)) gone.insert(p.id);
  optimistic(proxies, transactionOf([proxies, gone](SqliteConnection& c) {
               CustomProxiesDao::putAllWithBatch(c, proxies);
               if (!gone.isEmpty()) CustomProxiesDao::delAll(c, gone);
             }));
}

void CustomProxies::order(int oldIndex, int newIndex) {
  CustomProxy before;
  QString key;
  std::optional<QList<CustomProxy>> next = moved(value(), oldIndex, newIndex, before, key);
  if (!next) return;
  optimistic(std::move(*next),
             transactionOf([key, before](SqliteConnection& c) { CustomProxiesDao::order(c, key, before); }));
}

void CustomProxies::delAll(const QList<qint64>& ids) {
  const QSet<qint64> gone(ids.begin(), ids.end());
  optimistic(copies::withoutIds(value(), gone),
             transactionOf([gone](SqliteConnection& c) { CustomProxiesDao::delAll(c, gone); }));
}

// Dialers

ProxyDialers::ProxyDialers(Database& database, qint64 profileId)
    : ProxyDialers(profileId, databaseWriteRunner(database), [&database, profileId]() -> QCoro::Task<DialerTargets> { return database.run([profileId](SqliteConnection& c) {
          DialerTargets out;
          for (const ProxyDialer& d : ProxyDialersDao::query(c, profileId)) out.append({d.proxyId, d.target});
          return out;
        }); }) {}

ProxyDialers::ProxyDialers(qint64 profileId, CopyWriteRunner run, Reader reader)
    : _profileId(profileId), _run(std::move(run)) {
  settled(std::move(reader));
}

void ProxyDialers::set(qint64 proxyId, const std::optional<QString>& target) {
  DialerTargets next = value();
  qsizetype at = -1;
  for (qsizetype i = 0; i < next.size(); ++i)
    if (next[i].first == proxyId) at = i;
  if (!target) {
    if (at >= 0) next.removeAt(at);
  } else if (at >= 0) {
    next[at].second = *target;
  } else {
    next.append({proxyId, *target});
  }
  optimistic(std::move(next), [run = _run, profileId = _profileId, proxyId, target]() {
    return run([profileId, proxyId, target](SqliteConnection& c) { ProxyDialersDao::set(c, profileId, proxyId, target); });
  });
}

void ProxyDialers::setAll(DialerTargets targets) {
  optimistic(targets, [run = _run, profileId = _profileId, targets]() {
    return run([profileId, targets](SqliteConnection& c) {
      ProxyDialersDao::setProfileDialersWithBatch(c, profileId, targets);
    });
  });
}

}  // namespace ov
