#pragma once

// Writing whole lists into the database in one transaction, merged into what is stored or
// replacing it, followed by the purge of rows whose profile, rule or custom proxy is gone.

#include "app/database/sqlite.h"
#include "app/models/clash_provider.h"
#include "app/models/custom_proxy.h"
#include "app/models/mitm_module.h"
#include "app/models/profile.h"
#include "app/models/proxy_dialer.h"
#include "app/models/proxy_group.h"
#include "app/models/rule.h"
#include "app/models/script.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace ov {

class Database;

struct RestoreData {
  QList<Profile> profiles;
  QList<Rule> rules;
  QList<DisabledRule> disabledRules;
  QList<ProxyGroup> proxyGroups;
  QList<CustomProxy> customProxies;
  QList<ProxyDialer> proxyDialers;
  QList<Script> scripts;
  QList<ClashProvider> clashProviders;
  QList<MitmModule> mitmModules;
  bool isEmpty() const;
};

// Nothing is written when every list is empty (also when replacing). Otherwise, in one
// transaction with foreign keys deferred to the commit: the merging (`isOverride` false) or
// replacing writes of each table, then the orphan purge. A failure rolls everything back.
void restoreWithConnection(SqliteConnection& c, const RestoreData& data, bool isOverride);
QCoro::Task<void> restore(Database& database, RestoreData data, bool isOverride = false);

// Custom proxies, providers, scripts and MITM modules are never purged.
// Deletes rules of missing profiles (global rules stay), disabled rules of missing profiles or
// rules, proxy groups of missing profiles, dialers of missing profiles or proxies.
void purgeOrphans(SqliteConnection& c);

}  // namespace ov
